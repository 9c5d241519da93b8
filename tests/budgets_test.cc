/*
 * Checks the reading of a table of workloads and their budgets, the verdict on a measured figure,
 * and the rounding that turns a figure into a budget. Bad tables are expected to throw, with a
 * message that names the source and the line.
 */
#include "bench/budgets.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace bench {
namespace {

TEST(BudgetsTest, ReadsRowsAndPassesOverComments) {
  const std::vector<Budget> budgets =
      parse_budgets("# what it is\n\npack-A   6.499\n  # indented\n\tscan-C\t1.014\r\n", "budgets");
  ASSERT_EQ(2u, budgets.size());
  EXPECT_EQ("pack-A", budgets[0].workload);
  EXPECT_EQ(6.499, budgets[0].per_byte);
  EXPECT_EQ(3, budgets[0].line);
  EXPECT_EQ("scan-C", budgets[1].workload);
  EXPECT_EQ(1.014, budgets[1].per_byte);
  EXPECT_EQ(5, budgets[1].line);
}

TEST(BudgetsTest, RefusesLinesThatAreNoBudget) {
  static const struct {
    const char* label;
    const char* text;
    const char* problem;
  } cases[] = {
      {"name alone", "pack-A\n", "budgets, line 1: not a workload and its budget"},
      {"a word too many", "pack-A 6.5 pack-B1\n", "budgets, line 1: not a workload and its budget"},
      {"not a number", "pack-A 6.5x\n", "budgets, line 1: the budget '6.5x' is no positive number"},
      {"zero", "pack-A 0\n", "budgets, line 1: the budget '0' is no positive number"},
      {"negative", "pack-A -1\n", "budgets, line 1: the budget '-1' is no positive number"},
      {"not finite", "pack-A inf\n", "budgets, line 1: the budget 'inf' is no positive number"},
      {"given twice", "pack-A 6.5\n# again\npack-A 6.4\n", "budgets, line 3: pack-A has a budget already"},
  };
  for (const auto& c : cases) {
    try {
      parse_budgets(c.text, "budgets");
      // Reached only when parse_budgets did not throw, which would otherwise let the row pass
      // unnoticed.
      ADD_FAILURE() << c.label << ": taken";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(c.problem), e.what()) << c.label;
    }
  }
}

// Against a budget of 2.0 the limits are 2.02 and 1.94, and both still count as within.
TEST(BudgetsTest, StandingAgainstTheBudget) {
  static const struct {
    const char* label;
    double figure;
    Standing want;
  } cases[] = {
      {"at the budget", 2.000, Standing::kWithin},           {"1 % over", 2.020, Standing::kWithin},
      {"just past 1 % over", 2.0201, Standing::kOver},       {"3 % under", 1.940, Standing::kWithin},
      {"just past 3 % under", 1.9399, Standing::kWellUnder},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, standing(c.figure, 2.0)) << c.label;
}

TEST(BudgetsTest, FigureAsBudgetIsRoundedUpToThreeDecimals) {
  // Rounding up keeps the budget from falling below its figure: 6.4991 becomes 6.5, where rounding
  // to the nearest would give 6.499.
  EXPECT_EQ(6.5, as_budget(6.4991));
  EXPECT_EQ(6.499, as_budget(6.499));  // a whole thousandth stays
  EXPECT_EQ(0.215, as_budget(0.2143));
}

}  // namespace
}  // namespace bench
