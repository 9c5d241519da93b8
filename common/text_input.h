// Text files read line by line, by the line rule of line_rule.h: CR LF
// and lone CRs end the lines of a DOS text, and LFs those of a Unix text as
// well; NULs are dropped; the first 0x1A ends the file for good. A line
// longer than a text can hold stops the run with "Out of string space". A
// byte-order mark (EF BB BF, which some editors put before UTF-8) at the
// very start is no part of the text.
#ifndef QUILL_COMMON_TEXT_INPUT_H_
#define QUILL_COMMON_TEXT_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/line_rule.h"
#include "common/platform.h"

namespace quill {

// The reading state; the functions below are its interface.
struct TextInputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::unique_ptr<char[]> buffer;  // and a NUL after the bytes filled
  std::size_t position = 0;        // next byte to look at in buffer
  std::size_t filled = 0;          // bytes in buffer
  // Where the buffer's controls (every line byte among them) and its bytes
  // from 0x80 up are, one bit a byte in one map, made a stretch at a time as
  // lines are read: the lines of a stretch, and whether they hold a byte from
  // 0x80 up, are then found bit by bit.
  std::unique_ptr<std::uint64_t[]> marks;
  std::size_t mapped_from = 0;  // the stretch mapped, [mapped_from, mapped_to)
  std::size_t mapped_to = 0;
  // Whether the line read last is known to hold no byte from 0x80 up.
  bool line_is_ascii = false;
  bool ended = false;  // the physical end or a 0x1A has been reached
  // The text ended at a 0x1A with bytes after it, on the line read last
  // or (at_line_start) the one after it.
  bool mark_before_more = false;
  bool mark_at_line_start = false;
  LineEnds ends = LineEnds::kUndecided;
  LineState state = LineState::kInLine;  // what the bytes taken so far leave
  std::uint64_t buffer_offset = 0;       // of buffer[0] in the file
  // Lines are counted as they are read. Lines passed over unread (see
  // read_line_starting_with) are counted when a number is asked for, by
  // reading that stretch of the file again, once.
  long line_number = 0;                 // of the line read last, unless counting is behind
  std::uint64_t line_offset = 0;        // where the line read last begins
  std::optional<std::uint64_t> length;  // of a file that has one: it can be read again
  std::uint64_t pass_again_at = 0;      // no passing over before this offset: tried up to there
  bool counting_behind = false;         // lines from behind_offset on are uncounted
  std::uint64_t behind_offset = 0;
  LineState behind_state = LineState::kInLine;
  long lines_before = 0;         // the lines before behind_offset
  std::uint64_t passed_end = 0;  // where the last stretch passed over ends
};

// Opens `name`; kStandardStreamName is standard input. Standard input that
// answers were read from goes on where they end: `rest` is what the console
// read ahead of them and how their line ends left the stream. Such a text
// has no start of its own (no byte-order mark there) and is read once.
void open_text_input(TextInputFile& file, Platform& platform, std::string_view name,
                     const InputRest* rest = nullptr);
void close_text_input(TextInputFile& file);

// Whether `name` names the file being read (under any name or link).
bool names_same_file(const TextInputFile& file, std::string_view name);

// True when no line is left to read. Consumes nothing but the LF of a CR
// LF that ended the line read last.
bool at_end_of_text(TextInputFile& file);

// The next line, without its line end. At the end of the file the run stops
// with "Input past end of file". The line is seen where it lies in the
// buffer when it can be, otherwise it is put together in `storage`; either
// way it stays valid only until the file is used again.
std::string_view read_text_line(TextInputFile& file, std::string& storage);
// The next line as read_text_line gives it, or nothing when at_end_of_text.
std::optional<std::string_view> next_text_line(TextInputFile& file, std::string& storage);

// Plain lines, read as read_text_line reads them, as many as come one after
// another, up to `most`: lines that lie whole in the buffer, end in a CR LF
// (or an LF in a Unix text), and hold 1 to `longest` bytes from 0x20 up to
// 0x7F. A line that starts with `last` ends the run: it is its last line.
// They go into `lines`, each valid until the file is used again; returns
// how many.
std::size_t read_plain_lines(TextInputFile& file, std::string_view* lines, std::size_t most,
                             std::size_t longest, char last);

// The next line that starts with `first`, or with a byte-order mark (EF BB
// BF, which may hide such a line: the caller looks) and holds `first`, as
// read_text_line gives it; the lines before it are dropped (in a file that can be read again, passed
// over without reading them one by one where their ends are plain).
// Nothing at the end of the file.
std::optional<std::string_view> read_line_starting_with(TextInputFile& file, char first,
                                                        std::string& storage);

// The number of the line read last, counting from 1; 0 before the first.
// Lines read_line_starting_with dropped count as read. May read the file
// again; a failure to do so gives 0.
long text_line_number(TextInputFile& file);

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_INPUT_H_
