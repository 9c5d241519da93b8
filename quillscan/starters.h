// quillscan --reply LIST: a reply started (quillscan/reply_starter.h) for
// each message LIST chooses of a board's download packet, appended to a
// reply text, which is made when it is missing and never cut.
//
// LIST is items separated by commas: a message number ("345"), a
// conference and a number where one number is in several conferences
// ("1:345", the conference by its number or its name), or "personal",
// every message to the packet's user. The starters follow in the order of
// the list, each message once, in the text's own line ends (LF for a new
// text), after a line end where the text does not end in one. A reply text
// of "-" is standard output.
#ifndef QUILL_QUILLSCAN_STARTERS_H_
#define QUILL_QUILLSCAN_STARTERS_H_

#include <string>
#include <string_view>

#include "common/command_line.h"
#include "common/console.h"
#include "common/packet_input.h"

namespace quill {

struct StarterRun {
  Console& console;
  const InputFile& file;  // the download packet
  const FileNames& names;
  std::string_view list;
  bool utf8 = true;  // starters written in UTF-8, else as the packet's bytes
  std::string_view program;
  // A list that names nothing the packet has; the run then ends with the
  // usage error, and nothing is written.
  std::string usage_problem;
};

// Chooses the messages, and appends their starters to the reply text
// names.output_path. A packet without a CONTROL.DAT stops the run with
// "File not found", a reply text that is the packet itself with "File
// already open", before anything is written. What a starter could not
// write as it is, is told as a warning on standard error.
void append_starters(StarterRun& run);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_STARTERS_H_
