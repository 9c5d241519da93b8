// What the writer tells when it changes or leaves out something of the
// reply text but goes on: one line on standard error for each,
//   quillpack: FILE, line N: warning: WHAT
// with FILE as the console names the text and N its line; a warning about
// the command line's directives names neither, one about the text as a
// whole no line. Nothing in the packet or on the console changes for a
// warning. They are told whatever the console shows (-q), unless turned
// off (-w).
#ifndef QUILL_QUILLPACK_WARNINGS_H_
#define QUILL_QUILLPACK_WARNINGS_H_

#include <string>
#include <string_view>

#include "common/console.h"

namespace quill {

struct Warnings {
  Console* console = nullptr;
  bool told = true;
  std::string_view program;  // "quillpack"
  std::string_view file;     // empty: the command line
};

// Tells `what` about line `line` of the file (0: about the file as a
// whole). The console is written out first, so that on a terminal the
// lines stand in the order they happened.
void warn(const Warnings& warnings, long line, std::string_view what);

// A value of the packet as a warning shows it (quoted_value in
// common/cp437.h), in UTF-8 where the console shows it.
std::string quoted(const Warnings& warnings, std::string_view value);

}  // namespace quill

#endif  // QUILL_QUILLPACK_WARNINGS_H_
