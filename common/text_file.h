// Text files: lines in, lines out.
//
// Reading: a line ends at CR (an LF right after it is taken with it) or at
// the end of the input. An LF alone is data, and so is a CR right after an LF
// ("a" LF CR "b" is one line). NULs are dropped. The first 0x1A ends the
// file for good. A line longer than a text can hold stops the run with "Out
// of string space".
//
// Writing: bytes go out unchanged, a line end is CR LF, and nothing is added
// when the file is closed. The column (text_column) counts the bytes of 0x20
// and above since the last CR, modulo 256, for tab stops.
#ifndef QUILL_COMMON_TEXT_FILE_H_
#define QUILL_COMMON_TEXT_FILE_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace quill {

inline constexpr std::string_view kLineEnd = "\r\n";

struct TextInputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::unique_ptr<char[]> buffer;
  std::size_t position = 0;  // next byte to look at in buffer
  std::size_t filled = 0;    // bytes in buffer
  // No NUL and no 0x1A from position up to here: lines in that stretch are
  // taken whole, without looking at their bytes one by one.
  std::size_t plain_until = 0;
  bool ended = false;  // the physical end or a 0x1A has been reached
};

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name);
void close_text_input(TextInputFile& file);

// at_end_of_text when no byte other than 0x1A is at hand in the buffer.
bool text_input_ended(TextInputFile& file);

// True when no byte is left (consumes nothing). The writer asks before
// every line; while a byte other than 0x1A is at hand the answer needs no call.
inline bool at_end_of_text(TextInputFile& file) {
  if (file.position < file.filled && file.buffer[file.position] != '\x1a') return false;
  return text_input_ended(file);
}
// The next line, without its line end. At the end of the file the run stops
// with "Input past end of file". The line is seen where it lies in the
// buffer when it can be, otherwise it is put together in `storage`; either
// way it stays valid only until the file is used again.
std::string_view read_text_line_view(TextInputFile& file, std::string& storage);
// The same, copied into `line`.
void read_text_line(TextInputFile& file, std::string& line);

// One item of a printed line: a text, or a tab stop.
struct PrintItem {
  PrintItem(std::string_view t) : text(t) {}  // NOLINT: texts print as themselves
  PrintItem(const char* t) : text(t) {}       // NOLINT
  PrintItem(const std::string& t) : text(t) {}  // NOLINT
  static PrintItem tab(int n) {
    PrintItem item("");
    item.tab_column = n;
    return item;
  }
  std::string_view text;
  int tab_column = 0;  // > 0: pad so that the next byte lands in this column (from 1)
};

inline PrintItem tab_to_column(int n) { return PrintItem::tab(n); }

using PrintItems = std::initializer_list<PrintItem>;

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

#endif  // QUILL_COMMON_TEXT_FILE_H_
