#include "quillpack/warnings.h"

#include "common/cp437.h"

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

std::string quoted(const Warnings& warnings, std::string_view value) {
  const bool utf8 = warnings.console->shows_cp437_as_utf8;
  std::string shown = "'";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('.');
    } else if (byte >= 0x80 && utf8) {
      shown.append(cp437_byte_as_utf8(byte));
    } else {
      shown.push_back(c);
    }
  }
  shown.push_back('\'');
  return shown;
}

}  // namespace quill
