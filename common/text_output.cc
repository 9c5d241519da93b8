#include "common/text_output.h"

#include <algorithm>

namespace quill {
namespace {

constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr char kCR = '\r';

}  // namespace

void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.pending.clear();
  file.pending.reserve(kOutputBufferSize);
  file.start_column = 0;
  file.handle = platform.open_file(name, OpenMode::kWriteText, Site::kOpenTextOutput);
}

void flush_text_output(TextOutputFile& file) {
  if (file.pending.empty() || file.handle == kNoFile) return;
  file.start_column = text_column(file);
  // Taken out first: a failed write must not be retried at close.
  std::string bytes;
  bytes.swap(file.pending);
  file.platform->write_file(file.handle, bytes.data(), bytes.size(), Site::kWriteTextOutput);
  bytes.clear();
  file.pending.swap(bytes);  // its room is used again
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

std::uint8_t text_column(const TextOutputFile& file) {
  // Only the bytes after the last CR count; without one, the count carries on.
  const std::string_view pending = file.pending;
  const std::size_t cr = pending.rfind(kCR);
  unsigned column = cr == std::string_view::npos ? file.start_column : 0;
  for (std::size_t i = cr == std::string_view::npos ? 0 : cr + 1; i < pending.size(); ++i) {
    if (static_cast<unsigned char>(pending[i]) >= 0x20) ++column;
  }
  return static_cast<std::uint8_t>(column);
}

namespace {

// Flushed before the buffer would have to grow, so that it never moves.
void make_room(TextOutputFile& file, std::size_t count) {
  if (file.pending.size() + count > kOutputBufferSize) flush_text_output(file);
}

void write_text(TextOutputFile& file, std::string_view bytes) {
  make_room(file, bytes.size());
  file.pending.append(bytes);
}

void write_blanks(TextOutputFile& file, int count) {
  make_room(file, static_cast<std::size_t>(count));
  file.pending.append(static_cast<std::size_t>(count), ' ');
}

}  // namespace

void print_items(TextOutputFile& file, PrintItems items) {
  for (const PrintItem& item : items) {
    if (item.tab_column > 0) {
      const int target = item.tab_column - 1;
      const int column = text_column(file);
      if (target >= column) {
        write_blanks(file, target - column);
      } else {
        write_text(file, kLineEnd);
        write_blanks(file, target);
      }
    } else {
      write_text(file, item.text);
    }
  }
}

void print_line(TextOutputFile& file, PrintItems items) {
  print_items(file, items);
  write_text(file, kLineEnd);
}

}  // namespace quill
