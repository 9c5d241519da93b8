/*
 * Byte-text helpers that check lengths before cutting or joining and fold the case of ASCII
 * letters alone.
 */
#include "common/text.h"

#include <charconv>

namespace quill {

std::string_view text_left(std::string_view s, int n, Site site) {
  // Tested before the cast: -1 would become a huge size_t, and substr would return all of s.
  if (n < 0) stop_run(Failure::kIllegalFunctionCall, site);
  return s.substr(0, static_cast<std::size_t>(n));
}

void text_append(std::string& text, std::string_view more, Failure failure, Site site) {
  // Exactly 32767 bytes still fit; on a stop, text is left unchanged.
  if (text.size() + more.size() > static_cast<std::size_t>(kMaxTextLength)) stop_run(failure, site);
  text.append(more);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

std::string upper_ascii(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) c = upper_ascii(c);
  return upper;
}

std::string decimal_text(int n) {
  char digits[16];
  // to_chars writes no NUL, so ptr marks the end.
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace quill
