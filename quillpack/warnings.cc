#include "quillpack/warnings.h"

namespace quill {

void warn(Warnings& warnings, long line, std::string_view what) {
  if (!warnings.told) return;
  flush_console(*warnings.console);
  std::string text(warnings.program);
  text += ": ";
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

std::string quoted(std::string_view value) {
  std::string shown = "'";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    shown.push_back(byte < 0x20 || byte == 0x7F ? '.' : c);
  }
  shown.push_back('\'');
  return shown;
}

}  // namespace quill
