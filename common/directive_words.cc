#include "common/directive_words.h"

#include <cstdint>

namespace quill {
namespace {

// The first `n` bytes of a key as one number, a byte each, the first
// lowest, in upper case: clearing bit 5 makes a and A alike, and leaves no
// other byte on A.
template <std::size_t n>
constexpr std::uint32_t packed_key(const char* written) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    packed |= std::uint32_t{static_cast<unsigned char>(written[i] & ~0x20)} << (8 * i);
  }
  return packed;
}
template <std::size_t n>
constexpr std::uint32_t packed_key(const char (&key)[n]) {
  return packed_key<n - 1>(&key[0]);
}

}  // namespace

DirectiveKey directive_key(std::string_view written) {
  switch (written.size()) {
    case 2:
      switch (packed_key<2>(written.data())) {
        case packed_key("FR"): return DirectiveKey::kFrom;
        case packed_key("TO"): return DirectiveKey::kTo;
        default: return DirectiveKey::kNone;
      }
    case 3:
      switch (packed_key<3>(written.data())) {
        case packed_key("CNF"): return DirectiveKey::kConference;
        case packed_key("LCX"): return DirectiveKey::kLineCount;
        case packed_key("LLX"): return DirectiveKey::kLineLength;
        case packed_key("REF"): return DirectiveKey::kReference;
        case packed_key("SUB"): return DirectiveKey::kSubject;
        default: return DirectiveKey::kNone;
      }
    case 4:
      switch (packed_key<4>(written.data())) {
        case packed_key("CONF"): return DirectiveKey::kConference;
        case packed_key("FROM"): return DirectiveKey::kFrom;
        case packed_key("SUBJ"): return DirectiveKey::kSubject;
        default: return DirectiveKey::kNone;
      }
    case 7:
      return packed_key<4>(written.data()) == packed_key("SUBJ") &&
                     packed_key<3>(written.data() + 4) == packed_key("ECT")
                 ? DirectiveKey::kSubject
                 : DirectiveKey::kNone;
    default: return DirectiveKey::kNone;
  }
}

std::size_t key_separator(std::string_view word) {
  const std::size_t colon = word.find(':');
  return colon != std::string_view::npos ? colon : word.find('=');
}

bool looks_like_directive(std::string_view word) {
  const std::size_t separator = key_separator(word);
  if (separator == 0 || separator == std::string_view::npos) return false;
  for (std::size_t i = 0; i < separator; ++i) {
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
