#include "bench/budgets.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// A count does not move from run to run; the 1 % takes in what another
// machine's C library or compiler may add. Below a budget rounded up to
// 3 decimals a figure can sit a little, so only well under is news.
constexpr double kOverBy = 0.01;
constexpr double kWellUnderBy = 0.03;

bool says_nothing(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

std::vector<Budget> parse_budgets(std::string_view text, const std::string& source) {
  std::vector<Budget> budgets;
  std::set<std::string> seen;
  std::istringstream lines{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (says_nothing(line)) continue;
    auto fail = [&](const std::string& what) {
      throw std::runtime_error(source + ", line " + std::to_string(number) + ": " + what);
    };
    std::istringstream words(line);
    Budget budget;
    std::string figure;
    std::string rest;
    if (!(words >> budget.workload >> figure) || (words >> rest)) fail("not a workload and its budget");
    char* end = nullptr;
    budget.per_byte = std::strtod(figure.c_str(), &end);
    if (*end != '\0' || !std::isfinite(budget.per_byte) || budget.per_byte <= 0) {
      fail("the budget '" + figure + "' is no positive number");
    }
    if (!seen.insert(budget.workload).second) fail(budget.workload + " has a budget already");
    budget.line = number;
    budgets.push_back(std::move(budget));
  }
  return budgets;
}

Standing standing(double figure, double budget) {
  if (figure > budget * (1 + kOverBy)) return Standing::kOver;
  if (figure < budget * (1 - kWellUnderBy)) return Standing::kWellUnder;
  return Standing::kWithin;
}

double as_budget(double figure) {
  // The nudge keeps a figure that is a whole thousandth from going up one.
  return std::ceil(figure * 1000 - 1e-6) / 1000;
}

}  // namespace bench
