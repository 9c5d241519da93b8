// Text files written line by line: bytes go out unchanged, a line end is
// CR LF, and nothing is added when the file is closed. The column counts
// the bytes of 0x20 and above since the last CR, modulo 256, for tab stops.
#ifndef QUILL_COMMON_TEXT_OUTPUT_H_
#define QUILL_COMMON_TEXT_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/platform.h"
#include "common/print_items.h"

namespace quill {

// The writing state; the functions below are its interface.
struct TextOutputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::unique_ptr<char[]> buffer;  // written bytes not yet handed to the platform
  std::size_t used = 0;
  std::uint8_t column = 0;
};

void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name);
// Hands everything written so far to the file.
void flush_text_output(TextOutputFile& file);
// Flushes and closes; a failure to flush still closes the file.
void close_text_output(TextOutputFile& file);

void print_items(TextOutputFile& file, PrintItems items);
void print_line(TextOutputFile& file, PrintItems items = {});
// The same for a line of one text, as its bytes lie.
void print_text_line(TextOutputFile& file, std::string_view text);

// Straight writing, for a caller that lays out whole lines in the buffer
// itself: at least `need` free bytes after the `held` bytes that follow what
// is written, where a line under way waits until it is known to be whole.
// When the buffer lacks the room, what is written goes to the file and the
// held bytes move to the front. `held` + `need` must fit in the buffer
// (64 KiB).
std::span<char> text_output_window(TextOutputFile& file, std::size_t held, std::size_t need);
// Counts the next `count` bytes of the buffer as written; they end with a
// line end.
void mark_lines_written(TextOutputFile& file, std::size_t count);

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_OUTPUT_H_
