// Header directives: the words of a header line (after its "#") or of the
// command line after the two names, read as KEY:value or KEY=value.
//
//   CONF/CNF  conference: the number of the value's first word, in both
//             the number field and (as decimal digits) the text field
//   FROM/FR   sender, in upper case          TO   addressee, in upper case
//   SUBJECT/SUBJ/SUB  subject, as written    REF  message replied to, one "#" dropped
//   LCX       lines per message              LLX  characters per input line
//
// "PVT" as the very first word marks the message private. Plain words after
// a directive belong to its value, a word with an unknown key among them;
// the words before the first directive are ignored.
#ifndef QUILL_QUILLPACK_DIRECTIVES_H_
#define QUILL_QUILLPACK_DIRECTIVES_H_

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/packet.h"

namespace quill {

struct LineLimits {
  std::int16_t max_lines = 95;
  std::int16_t max_line_length = 150;
};

// The fields whose value a directive can give longer than the field holds.
enum class TextField { kTo, kFrom, kSubject, kReference };
inline constexpr TextField kTextFields[] = {TextField::kTo, TextField::kFrom, TextField::kSubject,
                                            TextField::kReference};
constexpr FieldSpot spot_of(TextField field) {
  switch (field) {
    case TextField::kTo: return header::kTo;
    case TextField::kFrom: return header::kFrom;
    case TextField::kSubject: return header::kSubject;
    case TextField::kReference: return header::kReference;
  }
  return header::kTo;
}

// What the directives of a text gave beyond what the header holds, for the
// writer to tell: each text field set, with its whole value where the field
// cut it; each word written like a directive (looks_like_directive in
// common/directive_words.h) that joined a value, as written; and, where it
// is asked for, the CONF value as typed, which a board may read as a
// conference's name.
// A field's bit is `bit(field)`.
struct DirectiveNotes {
  struct UnknownKey {
    std::string word;            // "FOO:bar"
    std::string_view directive;  // the one whose value it joined: "TO"
  };
  unsigned set = 0;                           // the fields set
  unsigned cut = 0;                           // those whose last value the field cut
  std::string whole[std::size(kTextFields)];  // the value of each field cut, whole
  std::vector<UnknownKey> unknown_keys;
  // With `keeps_conference`, the last CONF value, words joined by single
  // blanks; empty when there is none. It lies in the text parsed, or in
  // `conference_storage`, and holds while both do.
  bool keeps_conference = false;
  std::string_view conference;
  std::string conference_storage;
  // The conference fields the last CONF made, and the first word of its
  // value they were made from, when it is short: most texts write to one
  // conference, and its header lines then take the fields as they are.
  struct ConferenceMade {
    std::uint8_t size = 0;  // of `word`; 0: none made yet
    char word[4];
    char text[7];    // header::kConferenceText
    char number[2];  // header::kConferenceNumber
  } conference_made;

  static constexpr unsigned bit(TextField field) { return 1u << static_cast<unsigned>(field); }
  bool was_set(TextField field) const { return (set & bit(field)) != 0; }
  // The whole value of a field that was cut; empty for any other.
  std::string_view whole_value(TextField field) const {
    return (cut & bit(field)) != 0 ? std::string_view(whole[static_cast<std::size_t>(field)])
                                   : std::string_view();
  }
};

// Sets both conference fields from one number: the 16-bit field, and the
// text field in decimal digits, so that boards reading either agree, and
// readers that take the text as a number can always parse it. A number of
// 32768 to 65535 (a board's) is stored as its 16 bits.
void set_conference(MessageHeader& header, long number);

// Sets the header fields and limits that the directives in `text` name,
// and `notes` to what it gave beyond them.
// The fields in upper case take a-z in upper case; with `cp437_capitals`
// (a text converted from UTF-8, in code page 437 now), also the other
// letters that have capitals there. A number out of the 16-bit range stops
// the run with "Overflow".
void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits, DirectiveNotes& notes,
                      bool cp437_capitals = false);
inline void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits) {
  DirectiveNotes notes;
  parse_directives(text, header, limits, notes);
}

}  // namespace quill

#endif  // QUILL_QUILLPACK_DIRECTIVES_H_
