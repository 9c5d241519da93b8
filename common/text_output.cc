#include "common/text_output.h"

#include <cstring>

#include "common/byte_scan.h"

namespace quill {
namespace {

constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr char kCR = '\r';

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

void write_bytes_in_pieces(TextOutputFile& file, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (file.used == kOutputBufferSize) flush_text_output(file);
    const std::size_t room = kOutputBufferSize - file.used;
    const std::size_t now = count < room ? count : room;
    std::memcpy(file.buffer.get() + file.used, bytes, now);
    file.used += now;
    bytes += now;
    count -= now;
  }
}

// Every byte written passes here, mostly a short piece that fits.
[[gnu::always_inline]] inline void write_bytes(TextOutputFile& file, const char* bytes, std::size_t count) {
  if (count > kOutputBufferSize - file.used) return write_bytes_in_pieces(file, bytes, count);
  std::memcpy(file.buffer.get() + file.used, bytes, count);
  file.used += count;
}

void write_text(TextOutputFile& file, std::string_view bytes) {
  write_bytes(file, bytes.data(), bytes.size());
  file.column = column_after(file.column, bytes);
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

void write_line_end(TextOutputFile& file) {
  if (kOutputBufferSize - file.used < 2) flush_text_output(file);
  file.buffer[file.used++] = '\r';
  file.buffer[file.used++] = '\n';
  file.column = 0;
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
      write_text(file, item->text);
    }
  }
}

}  // namespace

void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.buffer = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
  file.used = 0;
  file.column = 0;
  file.handle = platform.open_file(name, OpenMode::kWriteText, Site::kOpenTextOutput);
}

void flush_text_output(TextOutputFile& file) {
  if (file.used == 0 || file.handle == kNoFile) return;
  // Taken out first: a failed write must not be retried at close.
  const std::size_t used = file.used;
  file.used = 0;
  file.platform->write_file(file.handle, file.buffer.get(), used, Site::kWriteTextOutput);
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
  flush_text_output(file);
}

void print_items(TextOutputFile& file, PrintItems items) { write_items(file, items.begin(), items.end()); }

void print_line(TextOutputFile& file, PrintItems items) {
  // The column matters only up to the last tab stop: after the line end it
  // is 0, whatever came before. So the texts after that go out as they are.
  const PrintItem* after_tabs = items.begin();
  for (const PrintItem* item = items.begin(); item != items.end(); ++item) {
    if (item->tab_column > 0) after_tabs = item + 1;
  }
  write_items(file, items.begin(), after_tabs);
  for (const PrintItem* item = after_tabs; item != items.end(); ++item) {
    write_bytes(file, item->text.data(), item->text.size());
  }
  write_line_end(file);
}

void print_text_line(TextOutputFile& file, std::string_view text) {
  // The column is 0 after the line end, whatever the text holds.
  write_bytes(file, text.data(), text.size());
  write_line_end(file);
}

std::span<char> text_output_window(TextOutputFile& file, std::size_t held, std::size_t need) {
  if (kOutputBufferSize - file.used - held < need) {
    const std::size_t written = file.used;
    flush_text_output(file);
    std::memmove(file.buffer.get(), file.buffer.get() + written, held);
  }
  char* const free = file.buffer.get() + file.used + held;
  return {free, file.buffer.get() + kOutputBufferSize};
}

void mark_lines_written(TextOutputFile& file, std::size_t count) {
  file.used += count;
  file.column = 0;
}

}  // namespace quill
