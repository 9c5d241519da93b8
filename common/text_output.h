// Text files written line by line: bytes go out unchanged, a line end is
// CR LF, and nothing is added when the file is closed. The column counts
// the bytes of 0x20 and above since the last CR, modulo 256, for tab stops.
// The file is written in whole pieces of 64 KiB (the last may be short).
#ifndef QUILL_COMMON_TEXT_OUTPUT_H_
#define QUILL_COMMON_TEXT_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/platform.h"
#include "common/print_items.h"

namespace quill {

// The writing state; the functions below are its interface.
struct TextOutputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::unique_ptr<char[]> buffer;  // bytes not yet handed to the platform
  std::size_t used = 0;
  std::size_t kept = 0;  // of those, the ones written for good; the rest is a line under way
  std::uint8_t column = 0;
  // Packet text (cp437_text items and lines put together in parts) written
  // as UTF-8, each byte from 0x80 up as its character.
  bool shows_cp437_as_utf8 = false;
};

// Creates or empties `name`; kStandardStreamName is standard output.
void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name);
// Hands everything written so far to the file.
void flush_text_output(TextOutputFile& file);
// Flushes and closes; a failure to flush still closes the file.
void close_text_output(TextOutputFile& file);

void print_items(TextOutputFile& file, PrintItems items);
void print_line(TextOutputFile& file, PrintItems items = {});

// A line put together a part at a time, as its bytes lie (the listing's
// body lines): it counts as written only once it is ended, so that a run
// that stops before that leaves none of it in the file. Nothing else is
// printed while it is under way.
//
// Adds the bytes of `part` up to the first `stop` byte, or all of them, and
// returns how many of `part` it took.
std::size_t add_line_part(TextOutputFile& file, std::string_view part, char stop);

// Ends the line under way with a line end.
void end_line(TextOutputFile& file);

// The common lines a stretch at a time, with no line under way: each line
// of `bytes` up to a `stop` byte is added and ended there, as long as it
// is at most `longest` bytes and does not begin with `unless`. Returns how
// many bytes of `bytes` it took, each stop byte with its line; what is
// left begins with a line it did not end.
std::size_t add_whole_lines(TextOutputFile& file, std::string_view bytes, char stop, std::size_t longest,
                            char unless);

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_OUTPUT_H_
