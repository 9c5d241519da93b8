#include "common/text_input.h"

#include "common/byte_scan.h"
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
  file.position = 0;
  file.filled = file.platform->read_file(file.handle, file.buffer.get(), kInputBufferSize,
                                         Site::kReadTextLine);
  if (file.filled == 0) file.ended = true;
  return !file.ended;
}

// A line being read: the bytes taken so far that still lie in the buffer,
// from `start`, and those put together in `storage` because a NUL was
// dropped or the buffer was refilled in between.
struct LineInProgress {
  std::string& storage;
  const char* start;
  bool stored = false;  // whether storage holds the first part of the line

  // Moves the bytes from start to `end` into storage.
  void keep(const char* end) {
    if (!stored) storage.clear();
    stored = true;
    text_append(storage, std::string_view(start, static_cast<std::size_t>(end - start)),
                Failure::kOutOfStringSpace, Site::kReadTextLine);
  }

  std::string_view finish(const char* end) {
    if (stored) {
      keep(end);
      return storage;
    }
    const auto length = static_cast<std::size_t>(end - start);
    if (length > static_cast<std::size_t>(kMaxTextLength)) {
      stop_run(Failure::kOutOfStringSpace, Site::kReadTextLine);
    }
    return std::string_view(start, length);
  }
};

// The common line, taken where it lies: it and the byte after its line end
// are in the buffer, and it holds none of the bytes that need a rule of
// their own (NUL, 0x1A, an LF in a DOS text). False, with nothing consumed,
// for any other line, which read_text_line then takes by the rules.
bool take_plain_line(TextInputFile& file, std::string_view& line) {
  const char* begin = file.buffer.get() + file.position;
  const char* end = file.buffer.get() + file.filled;
  const char* found = find_line_byte(begin, end);
  if (end - found < 2) return false;
  LineEnds& ends = file.line_ends;
  if (*found == kCR) {
    if (ends == LineEnds::kUndecided) ends = LineEnds::kDos;
  } else if (*found == kLF) {
    if (ends == LineEnds::kUndecided) ends = LineEnds::kUnix;
    if (ends != LineEnds::kUnix) return false;
  } else {
    return false;
  }
  const auto length = static_cast<std::size_t>(found - begin);
  if (length > static_cast<std::size_t>(kMaxTextLength)) return false;
  // A CR's LF goes with it.
  const std::size_t taken = length + (*found == kCR && found[1] == kLF ? 2 : 1);
  file.position += taken;
  line = std::string_view(begin, length);
  return true;
}

// Any line, by the rules byte by byte (run by run between the bytes that
// matter), put together in `storage` when it does not lie in one piece.
std::string_view read_line_by_rules(TextInputFile& file, std::string& storage) {
  LineInProgress line{storage, file.buffer.get() + file.position};
  // Whether the byte handled last was an LF: a CR right after one is data.
  bool after_lf = false;
  for (;;) {
    char* const begin = file.buffer.get() + file.position;
    char* const end = file.buffer.get() + file.filled;
    const char* found = find_line_byte(begin, end);
    if (found != begin) after_lf = false;
    if (found == end) {
      line.keep(end);
      file.position = file.filled;
      if (!fill(file)) return line.finish(line.start);
      line.start = file.buffer.get();
      continue;
    }
    file.position = static_cast<std::size_t>(found - file.buffer.get()) + 1;
    switch (*found) {
      case kEndOfText:
        file.ended = true;
        file.position = file.filled;
        return line.finish(found);
      case '\0': {
        line.keep(found);
        const char* after = skip_nuls(found + 1, end);
        file.position = static_cast<std::size_t>(after - file.buffer.get());
        line.start = after;
        after_lf = false;
        continue;
      }
      case kLF:
        if (file.line_ends == LineEnds::kUndecided) file.line_ends = LineEnds::kUnix;
        if (file.line_ends == LineEnds::kUnix) return line.finish(found);
        after_lf = true;
        continue;
      default: {  // kCR
        if (file.line_ends == LineEnds::kUndecided) file.line_ends = LineEnds::kDos;
        if (after_lf && file.line_ends == LineEnds::kDos) {
          after_lf = false;
          continue;
        }
        const std::string_view text = line.finish(found);
        // The LF of a CR LF may be the first byte of the next read, which
        // would overwrite a line seen in the buffer: it is kept first.
        if (file.position == file.filled && !line.stored) {
          line.keep(found);
          if (fill(file) && file.buffer[file.position] == kLF) ++file.position;
          return storage;
        }
        if (fill(file) && file.buffer[file.position] == kLF) ++file.position;
        return text;
      }
    }
  }
}

}  // namespace

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.buffer = std::make_unique_for_overwrite<char[]>(kInputBufferSize);
  file.position = file.filled = 0;
  file.ended = false;
  file.line_ends = LineEnds::kUndecided;
  file.line_number = 0;
  file.handle = platform.open_file(name, OpenMode::kReadText, Site::kOpenTextInput);
}

void close_text_input(TextInputFile& file) {
  if (file.handle != kNoFile) file.platform->close_file(file.handle);
  file.handle = kNoFile;
  file.buffer.reset();
}

bool at_end_of_text(TextInputFile& file) {
  if (!fill(file)) return true;
  if (file.buffer[file.position] == kEndOfText) file.ended = true;
  return file.ended;
}

std::string_view read_text_line(TextInputFile& file, std::string& storage) {
  if (at_end_of_text(file)) stop_run(Failure::kInputPastEndOfFile, Site::kReadTextLine);
  ++file.line_number;
  std::string_view plain;
  if (take_plain_line(file, plain)) return plain;
  return read_line_by_rules(file, storage);
}

}  // namespace quill
