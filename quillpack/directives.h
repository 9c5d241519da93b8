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
FieldSpot spot_of(TextField field);

// What the directives of a text gave beyond what the header holds, for the
// writer to tell: each text field set, with its whole value where the field
// cut it; and each word with a key that is no directive's but joined a
// value, as written.
struct DirectiveNotes {
  struct Value {
    bool set = false;
    std::string whole;  // empty unless the field cut the value
  };
  struct UnknownKey {
    std::string word;            // "FOO:bar"
    std::string_view directive;  // the one whose value it joined: "TO"
  };
  Value values[std::size(kTextFields)];
  std::vector<UnknownKey> unknown_keys;

  Value& operator[](TextField field) { return values[static_cast<std::size_t>(field)]; }
  const Value& operator[](TextField field) const { return values[static_cast<std::size_t>(field)]; }
};

// Sets the header fields and limits that the directives in `text` name.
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
