/*
 * Reads and writes text files through a Platform, with a buffer on each side. On input, fill loads
 * the next block once the last is used up, and read_text_line builds a line from runs of bytes,
 * across as many blocks as it takes. On output, print_items turns texts and tab stops into bytes
 * that write_text gathers in pending while it tracks the column; flush_text_output hands them to
 * the platform. An output file has to be closed or flushed for its last bytes to go out.
 */
#include "common/text_file.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace quill {
namespace {

constexpr std::size_t kInputBufferSize = 256 * 1024;
// A threshold, not a cap: write_text appends a whole text before it compares, so pending can grow
// past this.
constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfText = 0x1A;

// Makes at least one unread byte available unless the file has ended.
bool fill(TextInputFile& file) {
  if (file.position < file.filled) return true;
  if (file.ended) return false;
  // The old block is overwritten here, so pointers into the buffer must not be kept across a call
  // to fill.
  file.position = 0;
  file.filled = file.platform->read_file(file.handle, file.buffer.get(), kInputBufferSize,
                                         Site::kReadTextLine);
  if (file.filled == 0) file.ended = true;
  return !file.ended;
}

void append_checked(std::string& line, const char* bytes, std::size_t count) {
  // Counts only bytes kept in the line: dropped NULs and the line end do not use up the limit.
  if (line.size() + count > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kOutOfStringSpace, Site::kReadTextLine);
  }
  line.append(bytes, count);
}

const char* find_byte(const char* from, const char* to, char wanted) {
  return static_cast<const char*>(std::memchr(from, wanted, static_cast<std::size_t>(to - from)));
}

}  // namespace

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.buffer = std::make_unique<char[]>(kInputBufferSize);
  file.position = file.filled = 0;
  file.ended = false;
  // Opened last: if the buffer cannot be allocated, no open handle is left behind.
  file.handle = platform.open_file(name, OpenMode::kReadText, Site::kOpenTextInput);
}

void close_text_input(TextInputFile& file) {
  if (file.handle != kNoFile) file.platform->close_file(file.handle);
  file.handle = kNoFile;
  file.buffer.reset();
}

bool at_end_of_text(TextInputFile& file) {
  if (!fill(file)) return true;
  // The 0x1A is not consumed, so asking again finds it again and gives the same answer.
  if (file.buffer[file.position] == kEndOfText) file.ended = true;
  return file.ended;
}

void read_text_line(TextInputFile& file, std::string& line) {
  line.clear();
  if (at_end_of_text(file)) stop_run(Failure::kInputPastEndOfFile, Site::kReadTextLine);
  // Whether the byte handled last in this call was an LF: a CR right after
  // one is data, not a line end.
  bool after_lf = false;
  while (fill(file)) {
    const char* begin = file.buffer.get() + file.position;
    const char* end = file.buffer.get() + file.filled;
    const char* cr = find_byte(begin, end, kCR);
    const char* run_end = cr != nullptr ? cr : end;
    // Inside the run up to the CR only NUL and 0x1A are special.
    const char* nul = find_byte(begin, run_end, '\0');
    // Searching only up to the first NUL takes the special bytes in file order. For "ab" NUL "c"
    // CR, one pass keeps "ab" and drops the NUL, and the next keeps "c" and ends at the CR.
    const char* eot = find_byte(begin, nul != nullptr ? nul : run_end, kEndOfText);
    if (eot != nullptr) {
      append_checked(line, begin, static_cast<std::size_t>(eot - begin));
      file.position = file.filled;
      file.ended = true;
      return;
    }
    if (nul != nullptr) {
      append_checked(line, begin, static_cast<std::size_t>(nul - begin));
      after_lf = false;  // the dropped NUL is the byte handled last
      file.position += static_cast<std::size_t>(nul - begin) + 1;
      continue;
    }
    append_checked(line, begin, static_cast<std::size_t>(run_end - begin));
    // An empty run leaves the flag alone: the LF may have been the last byte of the previous
    // block, with the CR first in this one.
    if (run_end != begin) after_lf = run_end[-1] == kLF;
    file.position += static_cast<std::size_t>(run_end - begin);
    // The block is used up without a line end. The loop refills, or at the end of the file returns
    // what was gathered as the last line.
    if (cr == nullptr) continue;

    ++file.position;  // the CR
    if (after_lf) {
      append_checked(line, &kCR, 1);
      // The CR is now the byte handled last, so in LF CR CR the first CR is data and the second
      // ends the line.
      after_lf = false;
      continue;
    }
    // fill may load a new block here, so a CR LF split between two blocks still counts as one line
    // end.
    if (fill(file) && file.buffer[file.position] == kLF) ++file.position;
    return;
  }
}

void open_text_output(TextOutputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.pending.clear();
  file.pending.reserve(kOutputBufferSize);
  file.column = 0;
  file.handle = platform.open_file(name, OpenMode::kWriteText, Site::kOpenTextOutput);
}

void flush_text_output(TextOutputFile& file) {
  if (file.pending.empty() || file.handle == kNoFile) return;
  // Cleared first: a failed write must not be retried at close.
  std::string bytes;
  bytes.swap(file.pending);
  // The swap gave the reserved storage away with the bytes, so pending needs new room.
  file.pending.reserve(kOutputBufferSize);
  file.platform->write_file(file.handle, bytes.data(), bytes.size(), Site::kWriteTextOutput);
}

void close_text_output(TextOutputFile& file) {
  if (file.handle == kNoFile) return;
  const int handle = file.handle;
  struct Closer {
    TextOutputFile& file;
    int handle;
    // Runs after the flush, also while its exception unwinds. close_file must not throw here,
    // since an exception leaving a destructor terminates the process.
    ~Closer() {
      file.platform->close_file(handle);
      file.handle = kNoFile;
    }
  } closer{file, handle};
  flush_text_output(file);
}

namespace {

void write_text(TextOutputFile& file, std::string_view bytes) {
  file.pending.append(bytes);
  // The column counts from the last CR of the text, or carries on without one.
  const std::size_t cr = bytes.find_last_of(kCR);
  std::size_t counted_from = 0;
  if (cr != std::string_view::npos) {
    file.column = 0;
    counted_from = cr + 1;
  }
  unsigned column = file.column;
  for (std::size_t i = counted_from; i < bytes.size(); ++i) {
    // Control bytes, LF among them, take no column, while the cast makes 0x80 to 0xFF count. "ab"
    // CR LF "cd" ends in column 2.
    if (static_cast<unsigned char>(bytes[i]) >= 0x20) ++column;
  }
  // Wraps modulo 256: ten more bytes after column 250 give 4.
  file.column = static_cast<std::uint8_t>(column);
  if (file.pending.size() >= kOutputBufferSize) flush_text_output(file);
}

}  // namespace

void print_items(TextOutputFile& file, PrintItems items) {
  for (const PrintItem& item : items) {
    if (item.tab_column > 0) {
      // tab_column counts from 1, file.column from 0. For tab 10 the target is 9: from column 4
      // five blanks follow, from column 12 a line end and then nine blanks.
      const int target = item.tab_column - 1;
      if (target >= file.column) {
        write_text(file, std::string(static_cast<std::size_t>(target - file.column), ' '));
      } else {
        write_text(file, kLineEnd);
        write_text(file, std::string(static_cast<std::size_t>(target), ' '));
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
