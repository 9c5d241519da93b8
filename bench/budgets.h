// The instruction budgets of bench/budgets, and the rule `make bench-check`
// holds each workload's figure to.
#ifndef QUILL_BENCH_BUDGETS_H_
#define QUILL_BENCH_BUDGETS_H_

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A workload and the instructions per input byte it may take.
struct Budget {
  std::string workload;
  double per_byte = 0;
  int line = 0;  // where the budgets text gives it
};

// The rows of a budgets text, in its order. A line that is empty or starts
// with '#' says nothing; every other holds a workload's name and its budget,
// a positive number, and nothing else. Any other line, or a workload given
// twice, throws, naming `source` and the line.
std::vector<Budget> parse_budgets(std::string_view text, const std::string& source);

enum class Standing {
  kWithin,
  kOver,       // more than 1 % over the budget: the check fails
  kWellUnder,  // more than 3 % under it: the budget may be lowered
};
Standing standing(double figure, double budget);

// A figure as its budget is written: rounded up to 3 decimals.
double as_budget(double figure);

}  // namespace bench

#endif  // QUILL_BENCH_BUDGETS_H_
