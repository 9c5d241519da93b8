// Header directives: the words of a header line (after its "#") or of the
// command line after the two names, read as KEY:value or KEY=value.
//
//   CONF/CNF  conference: the number of the value's first word, in both
//             the number field and (as decimal digits) the text field
//   FROM/FR   sender, in upper case          TO   addressee, in upper case
//   SUBJ/SUB  subject, as written            REF  message replied to, one "#" dropped
//   LCX       lines per message              LLX  characters per input line
//
// "PVT" as the very first word marks the message private. Plain words after
// a directive belong to its value; other words and unknown keys are ignored.
#ifndef QUILL_QUILLPACK_DIRECTIVES_H_
#define QUILL_QUILLPACK_DIRECTIVES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/packet.h"

namespace quill {

struct LineLimits {
  std::int16_t max_lines = 95;
  std::int16_t max_line_length = 150;
};

// Sets the header fields and limits that the directives in `text` name.
// A number out of the 16-bit range stops the run with "Overflow".
void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits);

}  // namespace quill

#endif  // QUILL_QUILLPACK_DIRECTIVES_H_
