// When a word of a reply text's header line reads as a directive: the rule
// the writer parses header lines by, and the one anything that writes a
// header line for it (a reply starter) must keep to.
//
// A word's key is its bytes before its first ":", or, when it has no ":",
// before its first "="; the word is a directive when that key, in any case,
// is one of these (long forms folded):
//
//   CONF, CNF          kConference      LCX   kLineCount
//   FROM, FR           kFrom            LLX   kLineLength
//   SUBJECT, SUBJ, SUB kSubject         REF   kReference
//   TO                 kTo
//
// Words are separated by blanks (0x20) alone. "PVT" as the very first word
// of a header line makes the message private.
#ifndef QUILL_COMMON_DIRECTIVE_WORDS_H_
#define QUILL_COMMON_DIRECTIVE_WORDS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quill {

enum class DirectiveKey : std::uint8_t {
  kNone,
  kConference,
  kFrom,
  kLineCount,
  kLineLength,
  kReference,
  kSubject,
  kTo
};

// The key a written key stands for, or kNone.
DirectiveKey directive_key(std::string_view written_key);

// The same for a key read from memory with 8 bytes to read at `written`
// (a header line in a buffer of its own): its bytes packed first.
inline constexpr std::size_t kLongestKey = 7;  // SUBJECT
// The `size` bytes at `written` as one number, the first lowest, in upper
// case: clearing bit 5 makes a and A alike, and leaves no other byte on A.
inline std::uint64_t packed_key(const char* written, std::size_t size) {
  std::uint64_t bytes;
  std::memcpy(&bytes, written, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  const std::uint64_t kept = size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  return bytes & kept & 0xDFDFDFDFDFDFDFDFu;
}
DirectiveKey directive_key_of_packed(std::size_t size, std::uint64_t key);
inline DirectiveKey directive_key_in(const char* written, std::size_t size) {
  return size > kLongestKey ? DirectiveKey::kNone : directive_key_of_packed(size, packed_key(written, size));
}

// Where a word's key ends: its first ":", else its first "="; npos when it
// has neither.
std::size_t key_separator(std::string_view word);

// The directive a word reads as, or kNone.
inline DirectiveKey word_directive(std::string_view word) {
  const std::size_t separator = key_separator(word);
  return separator == std::string_view::npos ? DirectiveKey::kNone : directive_key(word.substr(0, separator));
}

// Whether a word that is no directive is written like one, as a mistyped
// key would be ("CNOF:3", "TOO:Bob"): a key of letters only, then its
// separator and something after it. A key followed by nothing ("Fwd:",
// "Re:") or by "//" (a link, "http://x") is plain text. Such a word joins
// the value before it all the same; the writer tells it.
bool looks_like_directive(std::string_view word);

// A directive's name as people know it ("CONF", "SUBJ").
std::string_view directive_name(DirectiveKey key);

}  // namespace quill

#endif  // QUILL_COMMON_DIRECTIVE_WORDS_H_
