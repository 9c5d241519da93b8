#include "quillpack/directives.h"

#include <algorithm>

#include "common/command_line.h"
#include "common/cp437.h"
#include "common/number.h"
#include "common/text.h"

namespace quill {
namespace {

enum class Key { kNone, kConference, kFrom, kLineCount, kLineLength, kReference, kSubject, kTo };

// A word of the text, read as a directive where it is one.
struct Token {
  std::string_view word;  // empty: no more words
  Key key = Key::kNone;   // kNone: a plain word
  std::string_view rest;  // what follows the separator
  // A plain word that looks like a directive: letters, then a separator.
  bool looks_like_directive = false;
};

// The key a written key stands for, long forms folded (CONF and CNF, FROM
// and FR, SUBJ and SUB, and SUBJECT, as people write it), in any case.
Key key_of(std::string_view written) {
  if (written.size() == 7) return equal_ignoring_case(written, "SUBJECT") ? Key::kSubject : Key::kNone;
  char k[4];
  if (written.size() < 2 || written.size() > 4) return Key::kNone;
  for (std::size_t i = 0; i < written.size(); ++i) k[i] = upper_ascii(written[i]);
  switch (written.size()) {
    case 2:
      if (k[0] == 'F' && k[1] == 'R') return Key::kFrom;
      if (k[0] == 'T' && k[1] == 'O') return Key::kTo;
      return Key::kNone;
    case 3:
      if (k[0] == 'C' && k[1] == 'N' && k[2] == 'F') return Key::kConference;
      if (k[0] == 'L' && k[1] == 'C' && k[2] == 'X') return Key::kLineCount;
      if (k[0] == 'L' && k[1] == 'L' && k[2] == 'X') return Key::kLineLength;
      if (k[0] == 'R' && k[1] == 'E' && k[2] == 'F') return Key::kReference;
      if (k[0] == 'S' && k[1] == 'U' && k[2] == 'B') return Key::kSubject;
      return Key::kNone;
    default:
      if (k[0] == 'C' && k[1] == 'O' && k[2] == 'N' && k[3] == 'F') return Key::kConference;
      if (k[0] == 'F' && k[1] == 'R' && k[2] == 'O' && k[3] == 'M') return Key::kFrom;
      if (k[0] == 'S' && k[1] == 'U' && k[2] == 'B' && k[3] == 'J') return Key::kSubject;
      return Key::kNone;
  }
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A directive as people know it.
std::string_view name_of(Key key) {
  switch (key) {
    case Key::kConference: return "CONF";
    case Key::kFrom: return "FROM";
    case Key::kLineCount: return "LCX";
    case Key::kLineLength: return "LLX";
    case Key::kReference: return "REF";
    case Key::kSubject: return "SUBJ";
    case Key::kTo: return "TO";
    case Key::kNone: break;
  }
  return "";
}

Token next_token(std::string_view& text) {
  Token token;
  token.word = take_word(text);
  // The first ":" decides; "=" only when there is no ":" at all.
  std::size_t separator = std::string_view::npos;
  for (std::size_t i = 0; i < token.word.size(); ++i) {
    if (token.word[i] == ':') {
      separator = i;
      break;
    }
    if (token.word[i] == '=' && separator == std::string_view::npos) separator = i;
  }
  if (separator == std::string_view::npos) return token;
  token.key = key_of(token.word.substr(0, separator));
  if (token.key != Key::kNone) {
    token.rest = token.word.substr(separator + 1);
  } else {
    token.looks_like_directive =
        separator > 0 && std::all_of(token.word.begin(), token.word.begin() + separator, is_letter);
  }
  return token;
}

// The value of a directive: its rest and the words after it up to the next
// directive, joined by single blanks; `token` is left holding the token that
// ended it. Where the text has single blanks between them the value is seen
// where it lies; otherwise it is put together in `storage`.
std::string_view collect_value(Key key, std::string_view rest, std::string_view& text, Token& token,
                               std::string& storage, DirectiveNotes& notes) {
  std::string_view value = rest;
  bool stored = false;
  for (;;) {
    token = next_token(text);
    if (token.word.empty() || token.key != Key::kNone) return stored ? std::string_view(storage) : value;
    if (token.looks_like_directive) notes.unknown_keys.push_back({std::string(token.word), name_of(key)});
    if (!stored && value.empty()) {
      value = token.word;
    } else if (!stored && token.word.data() == value.data() + value.size() + 1) {
      value = std::string_view(value.data(), value.size() + 1 + token.word.size());
    } else {
      if (!stored) storage.assign(value);
      stored = true;
      if (!storage.empty()) storage.push_back(' ');
      storage.append(token.word);
    }
  }
}

std::int16_t number_of(std::string_view text, Site site) {
  return round_to_int16(parse_number(text, site), site);
}

// How the fields that are in upper case take their letters: a-z, and in a
// line converted from UTF-8 the other letters code page 437 has capitals
// for, as the user wrote them.
enum class Upper { kNo, kAscii, kCp437 };

char upper_by(Upper upper, char c) { return upper == Upper::kCp437 ? upper_cp437(c) : upper_ascii(c); }

// A text field set by the fixed-field rule, in upper case where the field
// is; its whole value noted when the field cuts it.
void set_text_field(MessageHeader& header, TextField which, std::string_view value, Upper upper,
                    DirectiveNotes& notes) {
  const FieldSpot spot = spot_of(which);
  set_field(header, spot, value);
  if (upper != Upper::kNo) {
    // The blank fill after the value has nothing to change.
    const std::span<char> field = field_of(header.block, spot);
    for (char& c : field.first(std::min(field.size(), value.size()))) c = upper_by(upper, c);
  }
  DirectiveNotes::Value& noted = notes[which];
  noted.set = true;
  if (value.size() <= static_cast<std::size_t>(spot.width)) {
    noted.whole.clear();
  } else {
    noted.whole = std::string(value);
    if (upper != Upper::kNo) {
      for (char& c : noted.whole) c = upper_by(upper, c);
    }
  }
}

}  // namespace

FieldSpot spot_of(TextField field) {
  switch (field) {
    case TextField::kTo: return header::kTo;
    case TextField::kFrom: return header::kFrom;
    case TextField::kSubject: return header::kSubject;
    case TextField::kReference: return header::kReference;
  }
  return header::kTo;
}

void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits, DirectiveNotes& notes,
                      bool cp437_capitals) {
  const Upper upper = cp437_capitals ? Upper::kCp437 : Upper::kAscii;
  std::string storage;
  Token token = next_token(text);
  if (equal_ignoring_case(token.word, "PVT")) {
    set_field(header, header::kStatus, "*");
    token = next_token(text);
  }
  while (!token.word.empty()) {
    if (token.key == Key::kNone) {
      token = next_token(text);
      continue;
    }
    const Key key = token.key;
    const std::string_view value = collect_value(key, token.rest, text, token, storage, notes);
    switch (key) {
      case Key::kConference: {
        // Both fields from one number, so that boards reading either agree,
        // and readers that take the text as a number can always parse it.
        std::string_view words = value;
        const std::int16_t number = number_of(take_word(words), Site::kConferenceDirective);
        encode_int16(field_of(header.block, header::kConferenceNumber), number);
        set_field(header, header::kConferenceText, decimal_text(number));
        break;
      }
      case Key::kFrom: set_text_field(header, TextField::kFrom, value, upper, notes); break;
      case Key::kLineCount: limits.max_lines = number_of(value, Site::kLineCountDirective); break;
      case Key::kLineLength: limits.max_line_length = number_of(value, Site::kLineLengthDirective); break;
      case Key::kReference:
        set_text_field(header, TextField::kReference,
                       !value.empty() && value.front() == '#' ? value.substr(1) : value, Upper::kNo, notes);
        break;
      case Key::kSubject: set_text_field(header, TextField::kSubject, value, Upper::kNo, notes); break;
      case Key::kTo: set_text_field(header, TextField::kTo, value, upper, notes); break;
      case Key::kNone: break;
    }
  }
}

}  // namespace quill
