/*
 * Builds each warning as one string and passes it to the platform's error output in one call.
 */
#include "quillpack/warnings.h"

#include "common/cp437.h"

namespace quill {

void warn(const Warnings& warnings, long line, std::string_view what) {
  if (!warnings.told) return;
  flush_console(*warnings.console);
  std::string text(warnings.program);
  text += ": ";
  // Without a file name, a line number above 0 is dropped too.
  if (!warnings.file.empty()) {
    text += warnings.file;
    if (line > 0) text += ", line " + std::to_string(line);
    text += ": ";
  }
  text += "warning: ";
  text += what;
  text += '\n';
  warnings.console->platform->write_errors(text);
}

std::string quoted(const Warnings& warnings, std::string_view value) {
  // Under -b this flag is off even in a UTF-8 locale.
  return quoted_value(value, warnings.console->shows_cp437_as_utf8);
}

}  // namespace quill
