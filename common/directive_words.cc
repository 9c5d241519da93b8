/*
 * Recognises directives by comparing integers rather than strings. A written key is copied to a
 * padded buffer, packed into one number and matched, within its length, against constants packed
 * at compile time. The check for mistyped keys runs the same lookup to rule out real directives.
 */
#include "common/directive_words.h"

#include <cstdint>
#include <cstring>

namespace quill {
namespace {

// A key as it is packed (packed_key in the header), from the key itself.
template <std::size_t n>
constexpr std::uint64_t packed(const char (&key)[n]) {
  std::uint64_t bytes = 0;
  // Stopping at i + 1 < n leaves out the literal's closing NUL, so "FR" gives 0x46 | 0x52 << 8 =
  // 0x5246.
  for (std::size_t i = 0; i + 1 < n; ++i)
    bytes |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
  return bytes;
}

}  // namespace

// The length is matched first because the number alone is ambiguous: packed_key turns a blank into
// 0, so "TO " packs like "TO" and only its size of 3 keeps it from matching.
DirectiveKey directive_key_of_packed(std::size_t size, std::uint64_t key) {
  switch (size) {
    case 2:
      switch (key) {
        case packed("FR"): return DirectiveKey::kFrom;
        case packed("TO"): return DirectiveKey::kTo;
        default: return DirectiveKey::kNone;
      }
    case 3:
      switch (key) {
        case packed("CNF"): return DirectiveKey::kConference;
        case packed("LCX"): return DirectiveKey::kLineCount;
        case packed("LLX"): return DirectiveKey::kLineLength;
        case packed("REF"): return DirectiveKey::kReference;
        case packed("SUB"): return DirectiveKey::kSubject;
        default: return DirectiveKey::kNone;
      }
    case 4:
      switch (key) {
        case packed("CONF"): return DirectiveKey::kConference;
        case packed("FROM"): return DirectiveKey::kFrom;
        case packed("SUBJ"): return DirectiveKey::kSubject;
        default: return DirectiveKey::kNone;
      }
    case 7: return key == packed("SUBJECT") ? DirectiveKey::kSubject : DirectiveKey::kNone;
    default: return DirectiveKey::kNone;
  }
}

DirectiveKey directive_key(std::string_view written) {
  if (written.size() > kLongestKey) return DirectiveKey::kNone;
  // packed_key loads 8 bytes whatever the size, so a short view needs this full buffer; the length
  // check above keeps the copy inside it.
  char padded[8] = {};
  std::memcpy(padded, written.data(), written.size());
  return directive_key_of_packed(written.size(), packed_key(padded, written.size()));
}

std::size_t key_separator(std::string_view word) {
  // A colon wins even behind an equals sign: "TO=a:b" splits at 4, and its key "TO=a" is no
  // directive.
  const std::size_t colon = word.find(':');
  return colon != std::string_view::npos ? colon : word.find('=');
}

bool looks_like_directive(std::string_view word) {
  const std::size_t separator = key_separator(word);
  if (separator == 0 || separator == std::string_view::npos) return false;
  for (std::size_t i = 0; i < separator; ++i) {
    // The cast wraps what lies below 'a' to a large value, so one comparison covers both ends: '3'
    // gives 0x33 - 0x61, which becomes 210.
    if (static_cast<unsigned char>((word[i] | 0x20) - 'a') >= 26) return false;
  }
  const std::string_view value = word.substr(separator + 1);
  return !value.empty() && !value.starts_with("//") &&
         directive_key(word.substr(0, separator)) == DirectiveKey::kNone;
}

std::string_view directive_name(DirectiveKey key) {
  switch (key) {
    case DirectiveKey::kConference: return "CONF";
    case DirectiveKey::kFrom: return "FROM";
    case DirectiveKey::kLineCount: return "LCX";
    case DirectiveKey::kLineLength: return "LLX";
    case DirectiveKey::kReference: return "REF";
    case DirectiveKey::kSubject: return "SUBJ";
    case DirectiveKey::kTo: return "TO";
    case DirectiveKey::kNone: break;
  }
  return "";
}

}  // namespace quill
