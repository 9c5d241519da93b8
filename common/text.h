// Byte texts: raw bytes (any value 0x00-0xFF), at most kMaxTextLength of
// them, held in std::string and seen through std::string_view. A misuse (a
// negative length, a result too long) stops the run; nothing is repaired
// silently.
#ifndef QUILL_COMMON_TEXT_H_
#define QUILL_COMMON_TEXT_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/stop.h"

namespace quill {

inline constexpr int kMaxTextLength = 32767;

inline int text_length(std::string_view s) { return static_cast<int>(s.size()); }

// The first n bytes of s (all of s when it is shorter). A negative n stops
// the run with "Illegal function call" at `site`.
std::string_view text_left(std::string_view s, int n, Site site);

// Appends `more` to `text` in place; a result longer than a text can hold
// stops the run with `failure` at `site`.
void text_append(std::string& text, std::string_view more, Failure failure, Site site);

// a-z to A-Z; every other byte, 0x80-0xFF included, unchanged.
std::string upper_ascii(std::string_view s);
inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// Whether `a` and `b` are the same but for the case of ASCII letters.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The decimal digits of n, with "-" in front when it is negative: 2 -> "2".
std::string decimal_text(int n);

// The first word of `text` (a run of bytes other than the blank), removed
// from `text` together with the one blank after it. Empty, with `text`
// unchanged, when there is no word.
inline std::string_view take_word(std::string_view& text) {
  // Words are short: plain loops over the bytes beat search calls.
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end && *at == ' ') ++at;
  if (at == end) return {};
  const char* const word = at;
  while (at < end && *at != ' ') ++at;
  const char* const rest = at == end ? end : at + 1;
  text = std::string_view(rest, static_cast<std::size_t>(end - rest));
  return std::string_view(word, static_cast<std::size_t>(at - word));
}

// `size` bytes from `from` to `to`, which do not overlap; up to 32 of them,
// as many as a field's value mostly holds, in two copies of a fixed size
// that may overlap each other, without a call.
[[gnu::always_inline]] inline void copy_few_bytes(char* to, const char* from, std::size_t size) {
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_H_
