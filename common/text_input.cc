#include "common/text_input.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace quill {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfText = 0x1A;

// Makes at least one unread byte available unless the file has ended.
bool fill(TextInputFile& file) {
  if (file.position < file.filled) return true;
  if (file.ended) return false;
  file.position = file.plain_until = 0;
  file.filled = file.platform->read_file(file.handle, file.buffer.get(), kInputBufferSize,
                                         Site::kReadTextLine);
  if (file.filled == 0) file.ended = true;
  return !file.ended;
}

void append_checked(std::string& line, const char* bytes, std::size_t count) {
  text_append(line, std::string_view(bytes, count), Failure::kOutOfStringSpace, Site::kReadTextLine);
}

const char* find_byte(const char* from, const char* to, char wanted) {
  return static_cast<const char*>(std::memchr(from, wanted, static_cast<std::size_t>(to - from)));
}

// The place of the first NUL or 0x1A at or after the position, or the end
// of the buffer.
std::size_t next_special_byte(const TextInputFile& file) {
  const char* begin = file.buffer.get() + file.position;
  const char* end = file.buffer.get() + file.filled;
  const char* nul = find_byte(begin, end, '\0');
  if (nul != nullptr) end = nul;
  const char* eot = find_byte(begin, end, kEndOfText);
  return static_cast<std::size_t>((eot != nullptr ? eot : end) - file.buffer.get());
}

// The common line, taken as it lies in the buffer: its CR and the byte after
// it are in the buffer, it holds no NUL or 0x1A, and no LF comes right
// before its CR. False, with nothing consumed, for any other line.
bool take_plain_line(TextInputFile& file, std::string_view& line) {
  if (file.position >= file.plain_until) file.plain_until = next_special_byte(file);
  const char* begin = file.buffer.get() + file.position;
  const char* cr = find_byte(begin, file.buffer.get() + file.plain_until, kCR);
  if (cr == nullptr || cr + 1 == file.buffer.get() + file.filled) return false;
  if (cr != begin && cr[-1] == kLF) return false;
  const auto length = static_cast<std::size_t>(cr - begin);
  if (length > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kOutOfStringSpace, Site::kReadTextLine);
  }
  file.position += length + 1;
  if (file.buffer[file.position] == kLF) ++file.position;
  line = std::string_view(begin, length);
  return true;
}

// Any line, by the rules byte by byte (run by run between the bytes that
// matter), put together in `line`.
void read_line_by_rules(TextInputFile& file, std::string& line) {
  line.clear();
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
    if (run_end != begin) after_lf = run_end[-1] == kLF;
    file.position += static_cast<std::size_t>(run_end - begin);
    if (cr == nullptr) continue;

    ++file.position;  // the CR
    if (after_lf) {
      append_checked(line, &kCR, 1);
      after_lf = false;
      continue;
    }
    if (fill(file) && file.buffer[file.position] == kLF) ++file.position;
    return;
  }
}

}  // namespace

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.buffer = std::make_unique_for_overwrite<char[]>(kInputBufferSize);
  file.position = file.filled = 0;
  file.ended = false;
  file.handle = platform.open_file(name, OpenMode::kReadText, Site::kOpenTextInput);
}

void close_text_input(TextInputFile& file) {
  if (file.handle != kNoFile) file.platform->close_file(file.handle);
  file.handle = kNoFile;
  file.buffer.reset();
}

bool text_input_ended(TextInputFile& file) {
  if (!fill(file)) return true;
  if (file.buffer[file.position] == kEndOfText) file.ended = true;
  return file.ended;
}

std::string_view read_text_line_view(TextInputFile& file, std::string& storage) {
  if (at_end_of_text(file)) stop_run(Failure::kInputPastEndOfFile, Site::kReadTextLine);
  std::string_view line;
  if (take_plain_line(file, line)) return line;
  read_line_by_rules(file, storage);
  return storage;
}

void read_text_line(TextInputFile& file, std::string& line) {
  const std::string_view got = read_text_line_view(file, line);
  if (got.data() != line.data()) line.assign(got);
}

}  // namespace quill
