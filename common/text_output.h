// Text files written line by line: bytes go out unchanged, a line end is
// CR LF, and nothing is added when the file is closed. The column
// (text_column) counts the bytes of 0x20 and above since the last CR, modulo
// 256, for tab stops.
#ifndef QUILL_COMMON_TEXT_OUTPUT_H_
#define QUILL_COMMON_TEXT_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/print_items.h"

namespace quill {

struct TextOutputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::string pending;  // written bytes not yet handed to the platform
  // The column at the start of pending. The column at its end is worked out
  // from the last line end only when a tab stop needs it, so that writing
  // costs nothing per byte.
  std::uint8_t start_column = 0;
};

void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name);
// Hands everything written so far to the file.
void flush_text_output(TextOutputFile& file);
// Flushes and closes; a failure to flush still closes the file.
void close_text_output(TextOutputFile& file);
// The column after the last byte written.
std::uint8_t text_column(const TextOutputFile& file);

void print_items(TextOutputFile& file, PrintItems items);
void print_line(TextOutputFile& file, PrintItems items = {});

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_OUTPUT_H_
