// Text files read line by line.
//
// The first CR or LF of a text decides how its lines end, once:
//   - a CR first (a DOS text): a line ends at CR, an LF right after it
//     taken with it. An LF alone is data, and so is a CR right after an LF
//     ("a" LF CR "b" is one line).
//   - an LF first (a Unix text): a line ends at LF, at CR LF (both taken),
//     and at a CR followed by any other byte.
// The end of the input ends the last line. NULs are dropped. The first
// 0x1A ends the file for good. A line longer than a text can hold stops
// the run with "Out of string space".
#ifndef QUILL_COMMON_TEXT_INPUT_H_
#define QUILL_COMMON_TEXT_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace quill {

enum class LineEnds { kUndecided, kDos, kUnix };

// The reading state; the functions below are its interface.
struct TextInputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::unique_ptr<char[]> buffer;
  std::size_t position = 0;  // next byte to look at in buffer
  std::size_t filled = 0;    // bytes in buffer
  bool ended = false;        // the physical end or a 0x1A has been reached
  LineEnds line_ends = LineEnds::kUndecided;
  // Where the CRs, LFs, NULs and 0x1As of the buffer are, one bit a byte,
  // found by one scan of each part of the buffer that lines are read from.
  std::unique_ptr<std::uint64_t[]> line_bytes;
  std::size_t mapped = 0;  // bytes of the buffer mapped, from the start or a skip
  // Lines are counted as they are read, and lines skipped unread are
  // counted when a number is asked for, by reading that part again.
  bool can_read_again = false;      // a file with a length: read at offsets
  std::uint64_t buffer_offset = 0;  // of buffer[0] in the file
  std::uint64_t line_offset = 0;    // of the line read last, or being read
  long line_number = 0;             // of that line, unless lines were skipped
  bool skipped = false;             // since skipped_offset, lines are uncounted
  std::uint64_t skipped_offset = 0;
  std::uint64_t skipped_end = 0;  // where the last stretch passed over ends
  long lines_before_skip = 0;
};

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name);
void close_text_input(TextInputFile& file);

// Whether `name` names the file being read (under any name or link).
bool names_same_file(const TextInputFile& file, std::string_view name);

// True when no byte is left (consumes nothing).
bool at_end_of_text(TextInputFile& file);

// The next line, without its line end. At the end of the file the run stops
// with "Input past end of file". The line is seen where it lies in the
// buffer when it can be, otherwise it is put together in `storage`; either
// way it stays valid only until the file is used again.
std::string_view read_text_line(TextInputFile& file, std::string& storage);

// The next line that starts with `first`, as read_text_line gives it; the
// lines before it are read and dropped. Nothing at the end of the file.
std::optional<std::string_view> read_line_starting_with(TextInputFile& file, char first,
                                                        std::string& storage);

// The number of the line read last (or being read), counting from 1; 0
// before the first. Lines read_line_starting_with dropped count as read.
// May read the file again; a failure to do so gives 0.
long text_line_number(TextInputFile& file);

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_INPUT_H_
