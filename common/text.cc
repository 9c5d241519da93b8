#include "common/text.h"

#include "common/stop.h"

namespace quill {

std::string text_left(std::string_view s, int n, Site site) {
  if (n < 0) stop_run(Failure::kIllegalFunctionCall, site);
  return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

std::string text_right(std::string_view s, int n) {
  if (n < 0) stop_run(Failure::kIllegalFunctionCall, Site::kTextRight);
  if (static_cast<std::size_t>(n) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - static_cast<std::size_t>(n)));
}

std::string text_mid(std::string_view s, int start, int n) {
  if (n < 0 || start < 1) stop_run(Failure::kIllegalFunctionCall, Site::kTextMid);
  if (static_cast<std::size_t>(start) > s.size()) return std::string();
  return std::string(s.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

int text_find(int start, std::string_view s, std::string_view p) {
  if (start < 1) stop_run(Failure::kIllegalFunctionCall, Site::kTextFind);
  if (s.empty()) return 0;
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (p.empty()) return from < s.size() ? start : 0;
  if (from >= s.size()) return 0;
  const std::size_t at = s.find(p, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string text_concat(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kTextConcat);
  }
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b);
  return joined;
}

void text_append(std::string& text, std::string_view more, Failure failure, Site site) {
  if (text.size() + more.size() > static_cast<std::size_t>(kMaxTextLength)) stop_run(failure, site);
  text.append(more);
}

std::string upper_ascii(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) c = upper_ascii(c);
  return upper;
}

std::string byte_text(int code) {
  if (code < 0 || code > 255) stop_run(Failure::kIllegalFunctionCall, Site::kByteText);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

std::string blanks(int n) {
  if (n < 0) stop_run(Failure::kIllegalFunctionCall, Site::kBlanks);
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string int_to_text(int n) {
  // Built from the magnitude as unsigned so that the most negative value needs
  // no special case.
  unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  char digits[16];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text(1, n < 0 ? '-' : ' ');
  while (length > 0) text.push_back(digits[--length]);
  return text;
}

std::string decimal_text(int n) {
  std::string text = int_to_text(n);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace quill
