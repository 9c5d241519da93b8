// Byte texts: std::string holding raw bytes (any value 0x00-0xFF), at most
// kMaxTextLength of them. Positions count from 1. A misuse (a negative
// length, a start before 1, a result too long) stops the run with
// "Illegal function call"; nothing is repaired silently.
#ifndef QUILL_COMMON_TEXT_H_
#define QUILL_COMMON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/stop.h"

namespace quill {

inline constexpr int kMaxTextLength = 32767;

inline int text_length(std::string_view s) { return static_cast<int>(s.size()); }

std::string text_left(std::string_view s, int n, Site site = Site::kTextLeft);
std::string text_right(std::string_view s, int n);
std::string text_mid(std::string_view s, int start, int n);

// Position of p in s at or after start, 0 when absent.
int text_find(int start, std::string_view s, std::string_view p);
inline int text_find(std::string_view s, std::string_view p) { return text_find(1, s, p); }

inline bool text_equal(std::string_view a, std::string_view b) { return a == b; }
std::string text_concat(std::string_view a, std::string_view b);
// Appends `more` to `text` in place; a result longer than a text can hold
// stops the run with `failure` at `site`.
void text_append(std::string& text, std::string_view more, Failure failure, Site site);

// a-z to A-Z; every other byte, 0x80-0xFF included, unchanged.
std::string upper_ascii(std::string_view s);
inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string byte_text(int code);
std::string blanks(int n);

// A sign position (blank or "-") and the decimal digits: 2 -> " 2".
std::string int_to_text(int n);
// The same without the blank for a number that is not negative: 2 -> "2",
// -5 -> "-5".
std::string decimal_text(int n);

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_H_
