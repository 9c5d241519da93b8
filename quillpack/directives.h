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

struct Token {
  std::string_view word;   // empty: no more words
  bool is_directive = false;
  std::string_view key;    // upper case, long forms folded: CNF FR LCX LLX REF SUB TO
  std::string_view rest;   // what follows the separator
};

// Reads the next word of `text` as a token.
Token next_token(std::string_view& text);

// The value of a directive: its rest and the plain words after it, joined by
// single blanks. `token` is left holding the token that ended the value.
std::string collect_value(std::string_view rest, std::string_view& text, Token& token);

// Sets the header fields and limits that the directives in `text` name.
// A number out of the 16-bit range stops the run with "Overflow".
void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits);

}  // namespace quill

#endif  // QUILL_QUILLPACK_DIRECTIVES_H_
