#include "common/text_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/byte_scan.h"
#include "common/cp437.h"
#include "common/line_rule.h"
#include "common/text.h"

namespace quill {
namespace text_output_detail {

// Apart, so that the line end around its test stays small enough to be
// written in place.
[[gnu::noinline]] void write_whole_pieces(TextOutputFile& file);

}  // namespace text_output_detail

using text_output_detail::write_whole_pieces;

namespace {

using text_output_detail::kPiece;
// How far the body-line copy goes at a time past a piece's end, looking
// for the line end after which the piece is handed over.
constexpr std::size_t kBlockOfLines = 256;
// Two pieces: the one being filled, and a line under way that runs past
// it (a line is at most a text long). Room after them for the stores a
// vector copy makes past its end, and for a line end: it always fits.
constexpr std::size_t kBufferSize = 2 * kPiece;
constexpr std::size_t kLineEndRoom = 2;
constexpr std::size_t kRoom = kBufferSize + kLineEndRoom + kCopyOverrun;

// The column after `bytes`, written at `column`.
std::uint8_t column_after(std::uint8_t column, std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  // Printable runs count whole; a control byte other than CR counts nothing.
  for (;;) {
    const char* control = find_control_byte(at, end);
    column = static_cast<std::uint8_t>(column + (control - at));
    if (control == end) return column;
    if (*control == kCR) {
      column = 0;
    } else if (static_cast<unsigned char>(*control) == 0x7F) {
      ++column;  // DEL is above 0x20
    }
    at = control + 1;
  }
}

// Hands the first `count` kept bytes to the file; what follows them moves
// to the front. A write that fails is not tried again: what it would write
// is dropped, as the run is stopping.
void hand_over(TextOutputFile& file, std::size_t count) {
  const std::size_t used = file.used;
  const std::size_t kept = file.kept;
  file.used = file.kept = 0;
  file.platform->write_file(file.handle, file.buffer.get(), count, Site::kWriteTextOutput);
  std::memmove(file.buffer.get(), file.buffer.get() + count, used - count);
  file.used = used - count;
  file.kept = kept - count;
}

}  // namespace

void text_output_detail::write_whole_pieces(TextOutputFile& file) {
  while (file.kept >= kPiece) hand_over(file, kPiece);
}

namespace {

// Room for `count` more bytes, if the buffer can give it.
[[gnu::always_inline]] inline void make_room(TextOutputFile& file, std::size_t count) {
  if (file.used + count > kBufferSize) write_whole_pieces(file);
  if (file.used + count > kBufferSize) flush_text_output(file);
}

[[gnu::noinline]] void write_bytes_making_room(TextOutputFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    make_room(file, std::min(count, kPiece));
    const std::size_t now = std::min(count, kBufferSize - file.used);
    std::memcpy(file.buffer.get() + file.used, bytes, now);
    file.used += now;
    bytes += now;
    count -= now;
  }
}

// Written in place at every call: the common case, room for them all as the
// buffer stands, is a copy.
[[gnu::always_inline]] inline void write_bytes(TextOutputFile& file, const char* bytes, std::size_t count) {
  if (file.used + count > kBufferSize) return write_bytes_making_room(file, bytes, count);
  std::memcpy(file.buffer.get() + file.used, bytes, count);
  file.used += count;
}

// Packet text as UTF-8: each byte from 0x80 up as its character.
void write_cp437(TextOutputFile& file, std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  for (;;) {
    const char* const high = find_high_byte(at, end);
    write_bytes(file, at, static_cast<std::size_t>(high - at));
    if (high == end) return;
    const std::string_view utf8 = cp437_byte_as_utf8(static_cast<unsigned char>(*high));
    write_bytes(file, utf8.data(), utf8.size());
    at = high + 1;
  }
}

[[gnu::always_inline]] inline void write_item_bytes(TextOutputFile& file, const PrintItem& item) {
  if (item.cp437 && file.shows_cp437_as_utf8) {
    write_cp437(file, item.text);
  } else {
    write_bytes(file, item.text.data(), item.text.size());
  }
}

// A character shown as UTF-8 takes one column all the same, as its byte
// does.
void write_text(TextOutputFile& file, const PrintItem& item) {
  write_item_bytes(file, item);
  file.column = column_after(file.column, item.text);
}

void write_blanks(TextOutputFile& file, int count) {
  static constexpr char kBlanks[64] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (count > 0) {
    const int now = count < 64 ? count : 64;
    write_bytes(file, kBlanks, static_cast<std::size_t>(now));
    file.column = static_cast<std::uint8_t>(file.column + now);
    count -= now;
  }
}

// Ends the line: it, and any line under way it ends, is written for good.
// The line end needs no room made: no more than kBufferSize bytes are
// ever held before it, and kRoom has room for it after them.
void write_line_end(TextOutputFile& file) {
  char* const at = file.buffer.get() + file.used;
  at[0] = kCR;
  at[1] = kLF;
  file.used += kLineEndRoom;
  file.kept = file.used;
  file.column = 0;
  if (file.kept >= kPiece) write_whole_pieces(file);
}

void write_items(TextOutputFile& file, const PrintItem* begin, const PrintItem* end) {
  for (const PrintItem* item = begin; item != end; ++item) {
    if (item->tab_column > 0) {
      const int target = item->tab_column - 1;
      const int column = file.column;
      if (target >= column) {
        write_blanks(file, target - column);
      } else {
        write_line_end(file);
        write_blanks(file, target);
      }
    } else {
      write_text(file, *item);
    }
  }
}

}  // namespace

void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name) {
  file = TextOutputFile{};
  file.platform = &platform;
  file.buffer = std::make_unique_for_overwrite<char[]>(kRoom);
  file.handle = name == kStandardStreamName
                    ? platform.open_standard_stream(OpenMode::kWriteText, Site::kOpenTextOutput)
                    : platform.open_file(name, OpenMode::kWriteText, Site::kOpenTextOutput);
}

void flush_text_output(TextOutputFile& file) {
  if (file.kept == 0 || file.handle == kNoFile) return;
  hand_over(file, file.kept);
}

void close_text_output(TextOutputFile& file) {
  if (file.handle == kNoFile) return;
  const int handle = file.handle;
  struct Closer {
    TextOutputFile& file;
    int handle;
    ~Closer() {
      file.platform->close_file(handle);
      file.handle = kNoFile;
    }
  } closer{file, handle};
  // A line under way is not part of the file.
  file.used = file.kept;
  flush_text_output(file);
}

void print_items(TextOutputFile& file, PrintItems items) {
  write_items(file, items.begin(), items.end());
  file.kept = file.used;
}

// The common line, such as a listing's header line: from column 0, each
// stretch before a tab stop printable ASCII, so that its column is the
// count of its bytes, and every tab stop ahead. It goes into the buffer as
// it comes, each stretch checked once; any other line is taken back, to be
// printed item by item.
bool print_plain_line(TextOutputFile& file, std::span<const PrintItem> items) {
  constexpr std::size_t kWidestTab = 255;  // the column is a byte
  std::size_t room = 0;
  for (const PrintItem& item : items) room += 3 * item.text.size() + kWidestTab;
  if (file.column != 0 || file.used + room > kBufferSize) return false;
  const std::size_t line_start = file.used;
  std::size_t stretch_start = line_start;
  for (const PrintItem& item : items) {
    if (item.tab_column == 0) {
      write_item_bytes(file, item);
      continue;
    }
    const char* const from = file.buffer.get() + stretch_start;
    const char* const to = file.buffer.get() + file.used;
    const std::size_t column = file.used - line_start;
    const auto target = static_cast<std::size_t>(item.tab_column - 1);
    const bool plain = find_control_byte(from, to) == to && find_high_byte(from, to) == to;
    if (!plain || target < column || target > kWidestTab) {
      file.used = line_start;
      return false;
    }
    std::memset(file.buffer.get() + file.used, ' ', target - column);
    file.used += target - column;
    stretch_start = file.used;
  }
  write_line_end(file);
  return true;
}

void print_line(TextOutputFile& file, std::span<const PrintItem> items) {
  if (print_plain_line(file, items)) return;
  // The column matters only up to the last tab stop: after the line end it
  // is 0, whatever came before. So the texts after that go out as they are.
  const PrintItem* const begin = items.data();
  const PrintItem* const end = begin + items.size();
  const PrintItem* after_tabs = begin;
  for (const PrintItem* item = begin; item != end; ++item) {
    if (item->tab_column > 0) after_tabs = item + 1;
  }
  write_items(file, begin, after_tabs);
  for (const PrintItem* item = after_tabs; item != end; ++item) write_item_bytes(file, *item);
  write_line_end(file);
}

void print_line(TextOutputFile& file, PrintItems items) {
  print_line(file, std::span<const PrintItem>(items.begin(), items.size()));
}

char* fixed_lines_room(TextOutputFile& file, std::size_t count) {
  if (file.column != 0 || file.used != file.kept) return nullptr;
  make_room(file, count);
  return file.buffer.get() + file.used;
}

void add_fixed_lines(TextOutputFile& file, std::size_t count) {
  file.used += count;
  file.kept = file.used;
  if (file.kept >= kPiece) write_whole_pieces(file);
}

namespace {

[[gnu::always_inline]] inline char* put_bytes(char* out, std::string_view text) {
  copy_few_bytes(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* lay_out_line(char* out, PrintItems items) {
  char* line_start = out;
  for (const PrintItem& item : items) {
    if (item.tab_column == 0) {
      out = put_bytes(out, item.text);
      continue;
    }
    // As write_items does: a tab stop behind the column ends the line.
    const auto target = static_cast<std::size_t>(item.tab_column - 1);
    if (target < static_cast<std::size_t>(out - line_start)) {
      std::memcpy(out, kLineEnd.data(), kLineEnd.size());
      out += kLineEnd.size();
      line_start = out;
    }
    // Blanks 32 at a time, into the room after the line.
    static constexpr char kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const std::size_t blanks = target - static_cast<std::size_t>(out - line_start);
    for (std::size_t at = 0; at < blanks; at += sizeof kBlanks)
      std::memcpy(out + at, kBlanks, sizeof kBlanks);
    out += blanks;
  }
  std::memcpy(out, kLineEnd.data(), kLineEnd.size());
  return out + kLineEnd.size();
}

// Made before the program starts, from the one table of code page 437.
const std::array<ByteForm, 128> text_output_detail::kUtf8Forms = [] {
  std::array<ByteForm, 128> forms{};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const std::string_view utf8 = cp437_byte_as_utf8(static_cast<unsigned char>(0x80 + i));
    std::memcpy(forms[i].bytes, utf8.data(), utf8.size());
    forms[i].size = static_cast<std::uint8_t>(utf8.size());
  }
  return forms;
}();

namespace {

const ByteForm* high_forms(const TextOutputFile& file) {
  return file.shows_cp437_as_utf8 ? text_output_detail::kUtf8Forms.data() : nullptr;
}

}  // namespace

std::size_t add_line_part(TextOutputFile& file, std::string_view part, char separator) {
  // The part goes in a piece's worth at a time: the line under way and a
  // piece both fit in the buffer, also as UTF-8, which takes up to three
  // bytes for one.
  const LineRules rules{separator, '\0', high_forms(file), true};
  std::size_t added = 0;
  while (added < part.size()) {
    const std::size_t now = std::min(part.size() - added, kPiece / 8);
    make_room(file, 3 * now);
    char* const out = file.buffer.get() + file.used;
    LineCopy copy{part.data() + added, part.data() + added + now, out, out, part.data() + added};
    copy_lines(copy, rules);
    file.used = static_cast<std::size_t>(copy.out - file.buffer.get());
    const auto taken = static_cast<std::size_t>(copy.in - (part.data() + added));
    added += taken;
    if (taken < now) break;
  }
  return added;
}

void add_line_text(TextOutputFile& file, std::string_view text) {
  write_bytes(file, text.data(), text.size());
}

void end_line(TextOutputFile& file) { write_line_end(file); }

void add_ended_lines(TextOutputFile& file, std::string_view run, char separator) {
  const auto separator_byte = static_cast<unsigned char>(separator);
  while (!run.empty()) {
    std::string_view stretch = run.substr(0, kLongestStretch);
    if (stretch.size() < run.size()) {
      // The stretch ends with its last line end.
      const void* const last = memrchr(stretch.data(), separator_byte, stretch.size());
      if (last == nullptr) {
        const std::size_t end = run.find(separator);
        print_line(file, {cp437_text(run.substr(0, end))});
        run.remove_prefix(end + 1);
        continue;
      }
      stretch =
          stretch.substr(0, static_cast<std::size_t>(static_cast<const char*>(last) - stretch.data()) + 1);
    }
    const LinesAdded added = add_whole_lines(file, stretch, separator, kRareLineStart, false);
    if (added.stop < stretch.size()) {
      // The line at the stop, ended like every line of the run, alone.
      const std::size_t taken = add_line_part(file, run.substr(added.stop), separator);
      end_line(file);
      run.remove_prefix(added.stop + taken + 1);
    } else {
      run.remove_prefix(stretch.size());
    }
  }
}

namespace {

// What the copy wrote, counted as written where it ends lines; whole
// pieces handed over; the copy moved on with the buffer.
void take_copied(TextOutputFile& file, LineCopy& copy) {
  char* const buffer = file.buffer.get();
  if (copy.ended != buffer + file.kept) file.column = 0;
  file.used = static_cast<std::size_t>(copy.out - buffer);
  file.kept = static_cast<std::size_t>(copy.ended - buffer);
  if (file.kept >= kPiece) write_whole_pieces(file);
  copy.out = buffer + file.used;
  copy.ended = buffer + file.kept;
}

}  // namespace

// The piece is handed over with little after it to move to the front: the
// copy stops first where its output reaches the piece's end at the latest
// (every byte takes one at least), then a little further at a time, up to
// a line end past it; then it goes on.
void text_output_detail::copy_lines_past_piece_end(TextOutputFile& file, LineCopy& copy,
                                                   const LineRules& rules) {
  make_room(file, 3 * static_cast<std::size_t>(copy.end - copy.in) + kLineEndRoom);
  char* const buffer = file.buffer.get();
  // Whole pieces that made the room moved the bytes the copy goes to.
  copy.out = copy.ended = buffer + file.used;
  const char* const end = copy.end;
  const std::size_t left = kPiece - file.used;
  if (left < static_cast<std::size_t>(end - copy.in)) copy.end = copy.in + left;
  for (;;) {
    copy_lines(copy, rules);
    if (copy.in != copy.end) return;  // at a line that begins with `unless`
    // A line that begins where the copy stopped has not been looked at.
    if (copy.in == end || (copy.in == copy.line_start && *copy.in == rules.unless)) return;
    if (copy.ended >= buffer + kPiece) {
      take_copied(file, copy);
      copy.end = end;
    } else {
      copy.end = std::min(end, copy.in + kBlockOfLines);
    }
  }
}

}  // namespace quill
