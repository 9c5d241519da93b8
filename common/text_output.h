// Text files written line by line: bytes go out unchanged, a line end is
// CR LF, and nothing is added when the file is closed. The column counts
// the bytes of 0x20 and above since the last CR, modulo 256, for tab stops.
// The file is written in whole pieces of 64 KiB (the last may be short).
#ifndef QUILL_COMMON_TEXT_OUTPUT_H_
#define QUILL_COMMON_TEXT_OUTPUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "common/byte_scan.h"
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
void print_line(TextOutputFile& file, std::span<const PrintItem> items);

// Whole lines laid out at fixed widths (common/header_layout.h), written in
// place: room for `count` bytes of them after what is written, or nullptr
// where fixed widths do not hold (a line under way, a column other than
// 0); then the `count` bytes written there, each line with its line end,
// counted as written.
char* fixed_lines_room(TextOutputFile& file, std::size_t count);
void add_fixed_lines(TextOutputFile& file, std::size_t count);

// The bytes print_line writes for a line of `items`, at `out` (from
// column 0, in room for them and 64 bytes more), for items the caller has
// seen to need no look: no control before a tab stop, no byte from 0x80 up
// in packet text where the file shows it as UTF-8. The end of them, for
// add_fixed_lines.
char* lay_out_line(char* out, PrintItems items);

// ---- Body lines ----------------------------------------------------------------
//
// A line put together a part at a time, as its bytes lie (the listing's
// body lines): it counts as written only once it is ended, so that a run
// that stops before that leaves none of it in the file. Nothing else is
// printed while it is under way. Each byte of a body is looked at once,
// by the copy (copy_lines in common/byte_scan.h).

// The longest stretch of bytes that add_whole_lines takes at a time.
inline constexpr std::size_t kLongestStretch = 16 * 1024;

// Adds the bytes of `part` up to the first `separator`, or all of them, to
// the line under way, and returns how many of `part` it took.
std::size_t add_line_part(TextOutputFile& file, std::string_view part, char separator);
// Adds `text` to the line under way as it is.
void add_line_text(TextOutputFile& file, std::string_view text);

// Ends the line under way with a line end.
void end_line(TextOutputFile& file);
// Takes back the line under way, as if none of it had been added.
inline void drop_line(TextOutputFile& file) { file.used = file.kept; }

// What add_whole_lines took: it stopped at `stop`, the start of a line
// beginning with `unless`, or at the end of the stretch; there it left a
// line of `under_way` bytes under way (0: none).
struct LinesAdded {
  std::size_t stop;
  std::size_t under_way;
};

// The common lines a stretch at a time, with no line under way: each line
// of `stretch` (at most kLongestStretch bytes) up to a `separator` is added
// and ended there, unless it begins with `unless`; the piece after the last
// separator is ended with `last_ends`, and is under way otherwise. In place
// where it is called, as it is for every message.
[[gnu::always_inline]] inline LinesAdded add_whole_lines(TextOutputFile& file, std::string_view stretch,
                                                         char separator, char unless, bool last_ends);

// Every line of `run`, each ended by `separator`, added and ended, with no
// line under way: a stretch at a time (add_whole_lines); a line longer
// than a stretch as packet text through print_line.
void add_ended_lines(TextOutputFile& file, std::string_view run, char separator);

// The byte that the listing's copy of a board's bodies stops at where a
// line begins with it (the `unless` of add_whole_lines), to take that line
// alone: every line is copied alike, so that the stop need only be rare,
// and a DEL begins no line of text.
inline constexpr char kRareLineStart = '\x7F';

// ---- What add_whole_lines takes from text_output.cc --------------------------------

namespace text_output_detail {
inline constexpr std::size_t kPiece = 64 * 1024;  // the file is written a piece at a time
// What copy_lines writes for the bytes from 0x80 up where packet text is
// shown as UTF-8: their characters.
extern const std::array<ByteForm, 128> kUtf8Forms;
// Hands whole pieces of what is written to the file.
void write_whole_pieces(TextOutputFile& file);
// The copy of a stretch whose lines may fill the piece under way: the
// room made for it, and the piece handed over as soon as a line end fills
// it.
void copy_lines_past_piece_end(TextOutputFile& file, LineCopy& copy, const LineRules& rules);
}  // namespace text_output_detail

[[gnu::always_inline]] inline LinesAdded add_whole_lines(TextOutputFile& file, std::string_view stretch,
                                                         char separator, char unless, bool last_ends) {
  using namespace text_output_detail;
  const char* const begin = stretch.data();
  const char* const end = begin + stretch.size();
  if (begin != end && *begin == unless) return {0, 0};
  char* const buffer = file.buffer.get();
  char* const start = buffer + file.used;
  const LineRules rules{separator, unless, file.shows_cp437_as_utf8 ? kUtf8Forms.data() : nullptr, false};
  LineCopy copy{begin, end, start, start, begin};
  // Each byte takes at most three in the listing (a character as UTF-8, a
  // separator as a line end), and the empty last line two: the common
  // stretch's lines cannot fill the piece under way, which has room for
  // them.
  if (file.used + 3 * stretch.size() + kLineEnd.size() <= kPiece) {
    copy_lines(copy, rules);
  } else {
    copy_lines_past_piece_end(file, copy, rules);
  }
  const bool whole = copy.in == end;
  if (whole && last_ends) {
    std::memcpy(copy.out, kLineEnd.data(), kLineEnd.size());
    copy.ended = copy.out += kLineEnd.size();
    copy.line_start = end;
  }
  if (copy.ended != buffer + file.kept) file.column = 0;
  file.used = static_cast<std::size_t>(copy.out - buffer);
  file.kept = static_cast<std::size_t>(copy.ended - buffer);
  if (file.kept >= kPiece) write_whole_pieces(file);
  return {static_cast<std::size_t>(copy.in - begin),
          whole ? static_cast<std::size_t>(end - copy.line_start) : 0};
}

}  // namespace quill

#endif  // QUILL_COMMON_TEXT_OUTPUT_H_
