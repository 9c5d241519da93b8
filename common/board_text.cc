#include "common/board_text.h"

#include "common/cp437.h"

namespace quill {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr std::size_t kLongestShownValue = 40;

}  // namespace

std::string_view board_text(std::string_view file) { return file.substr(0, file.find(kBoardTextEnd)); }

std::string_view board_line(std::string_view raw) {
  std::size_t end = raw.size();
  // A line that ends CR CR LF, as some file copies leave it, loses both CRs.
  while (end > 0 && (is_blank(raw[end - 1]) || raw[end - 1] == '\r')) --end;
  return raw.substr(0, end);
}

bool take_board_line(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const std::size_t lf = text.find('\n');
  line = board_line(text.substr(0, lf));
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  return true;
}

std::string_view without_blanks(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && is_blank(s[begin])) ++begin;
  while (end > begin && is_blank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

std::optional<std::int64_t> decimal_value(std::string_view text) {
  text = without_blanks(text);
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checked before it grows: a line may hold any number of digits.
    if (value <= (kLargestLineNumber - (c - '0')) / 10) {
      value = value * 10 + (c - '0');
    } else {
      value = kLargestLineNumber;
    }
  }
  return negative ? -value : value;
}

void add_problem(std::vector<std::string>& problems, std::string problem) {
  if (problems.size() < kMostProblemsKept) {
    problems.push_back(std::move(problem));
  } else if (problems.size() == kMostProblemsKept) {
    // A hostile file could hold a problem on every line: what is kept stays small.
    problems.push_back("more problems than these " + std::to_string(kMostProblemsKept) + " are not told");
  }
}

std::string shown_value(std::string_view value) {
  if (value.size() <= kLongestShownValue) return quoted_value(value, false);
  return quoted_value(value.substr(0, kLongestShownValue), false) + "...";
}

}  // namespace quill
