#include "common/directive_words.h"

#include "common/text.h"

namespace quill {

DirectiveKey directive_key(std::string_view written) {
  if (written.size() == 7)
    return equal_ignoring_case(written, "SUBJECT") ? DirectiveKey::kSubject : DirectiveKey::kNone;
  if (written.size() < 2 || written.size() > 4) return DirectiveKey::kNone;
  char k[4];
  for (std::size_t i = 0; i < written.size(); ++i) k[i] = upper_ascii(written[i]);
  switch (written.size()) {
    case 2:
      if (k[0] == 'F' && k[1] == 'R') return DirectiveKey::kFrom;
      if (k[0] == 'T' && k[1] == 'O') return DirectiveKey::kTo;
      return DirectiveKey::kNone;
    case 3:
      if (k[0] == 'C' && k[1] == 'N' && k[2] == 'F') return DirectiveKey::kConference;
      if (k[0] == 'L' && k[1] == 'C' && k[2] == 'X') return DirectiveKey::kLineCount;
      if (k[0] == 'L' && k[1] == 'L' && k[2] == 'X') return DirectiveKey::kLineLength;
      if (k[0] == 'R' && k[1] == 'E' && k[2] == 'F') return DirectiveKey::kReference;
      if (k[0] == 'S' && k[1] == 'U' && k[2] == 'B') return DirectiveKey::kSubject;
      return DirectiveKey::kNone;
    default:
      if (k[0] == 'C' && k[1] == 'O' && k[2] == 'N' && k[3] == 'F') return DirectiveKey::kConference;
      if (k[0] == 'F' && k[1] == 'R' && k[2] == 'O' && k[3] == 'M') return DirectiveKey::kFrom;
      if (k[0] == 'S' && k[1] == 'U' && k[2] == 'B' && k[3] == 'J') return DirectiveKey::kSubject;
      return DirectiveKey::kNone;
  }
}

std::size_t key_separator(std::string_view word) {
  const std::size_t colon = word.find(':');
  return colon != std::string_view::npos ? colon : word.find('=');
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
