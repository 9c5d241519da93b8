#include "common/text_input.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
// The part of the buffer mapped at a time: about what a few lines take.
constexpr std::size_t kMapChunk = 4096;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfText = 0x1A;

// Makes at least one unread byte available unless the file has ended.
bool fill(TextInputFile& file) {
  if (file.position < file.filled) return true;
  if (file.ended) return false;
  file.buffer_offset += file.filled;
  file.position = file.mapped = 0;
  file.filled =
      file.platform->read_file(file.handle, file.buffer.get(), kInputBufferSize, Site::kReadTextLine);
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

// Maps the buffer from `from` on, a chunk of it at least, unless mapped.
void extend_map(TextInputFile& file, std::size_t from) {
  // A part passed over unread is not mapped.
  if (file.mapped < from) file.mapped = from & ~std::size_t{63};
  const std::size_t count = std::min(kMapChunk, file.filled - file.mapped);
  map_line_bytes(file.buffer.get() + file.mapped, count, file.line_bytes.get() + file.mapped / 64);
  file.mapped += count;
}

// The position of the first CR, LF, NUL or 0x1A at or after `from` in the
// buffer, or `filled`, from the map, which is made as far as it is needed.
std::size_t next_line_byte(TextInputFile& file, std::size_t from) {
  const std::uint64_t* const map = file.line_bytes.get();
  for (;;) {
    if (file.mapped < file.filled && file.mapped < from + 64) extend_map(file, from);
    const std::size_t mapped_words = (file.mapped + 63) / 64;
    std::size_t word = from / 64;
    if (word >= mapped_words) return file.filled;
    const std::uint64_t first = map[word] >> (from % 64);
    if (first != 0) return from + static_cast<std::size_t>(__builtin_ctzll(first));
    while (++word < mapped_words) {
      if (map[word] != 0) return word * 64 + static_cast<std::size_t>(__builtin_ctzll(map[word]));
    }
    if (file.mapped >= file.filled) return file.filled;
    from = word * 64;
  }
}

// The common line, taken where it lies: it and the byte after its line end
// are in the buffer, and it holds none of the bytes that need a rule of
// their own (NUL, 0x1A, an LF in a DOS text). False, with nothing consumed,
// for any other line, which read_text_line then takes by the rules.
bool take_plain_line(TextInputFile& file, std::string_view& line) {
  const std::size_t found = next_line_byte(file, file.position);
  if (file.filled - found < 2) return false;
  const char* bytes = file.buffer.get();
  LineEnds& ends = file.line_ends;
  if (bytes[found] == kCR) {
    if (ends == LineEnds::kUndecided) ends = LineEnds::kDos;
  } else if (bytes[found] == kLF) {
    if (ends == LineEnds::kUndecided) ends = LineEnds::kUnix;
    if (ends != LineEnds::kUnix) return false;
  } else {
    return false;
  }
  const std::size_t length = found - file.position;
  if (length > static_cast<std::size_t>(kMaxTextLength)) return false;
  line = std::string_view(bytes + file.position, length);
  // A CR's LF goes with it.
  file.position = found + (bytes[found] == kCR && bytes[found + 1] == kLF ? 2 : 1);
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

// What a byte is to the lines of a text: data, the byte that ends a line,
// or the LF that goes with the CR before it.
enum class ByteRole { kData, kLineEnd, kLfAfterCr };

// The line rules a byte at a time, where a text is looked at again rather
// than read: from a line start, each byte's role.
struct LineEndRules {
  bool dos;
  bool after_lf = false;  // the byte before was an LF that is data (DOS)
  bool after_cr = false;  // the byte before ended a line at a CR

  ByteRole take(char c) {
    const bool lf_may_go_with_cr = after_cr;
    after_cr = false;
    if (lf_may_go_with_cr && c == kLF) return ByteRole::kLfAfterCr;
    if (c == kCR && !(dos && after_lf)) {
      after_cr = true;
      after_lf = false;
      return ByteRole::kLineEnd;
    }
    if (c == kLF && !dos) return ByteRole::kLineEnd;
    after_lf = c == kLF;
    return ByteRole::kData;
  }
};

// ---- Skipping lines -------------------------------------------------------
//
// Lines that are read only to be dropped (a text before its first header)
// are passed over a buffer at a time where a few searches show that
// nothing in them needs the rules: no line in them starts with the byte
// wanted, none is too long for a text, and the text does not end in them.
// Their number is worked out only when it is asked for.

const char* last_of(const char* from, const char* to, char c) {
  return static_cast<const char*>(memrchr(from, c, static_cast<std::size_t>(to - from)));
}

// The later of two places found, either of which may be missing.
const char* later(const char* a, const char* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  return a > b ? a : b;
}

// Where the last line that certainly ends in [from, to) ends, the LF of a CR
// LF included; `from` is a line start, and the buffer ends at `end`.
// Nothing when no line end there is certain: a CR at the buffer's end (its
// LF may come next), or a CR in a DOS text that follows an LF.
const char* after_last_line_end(const char* from, const char* to, const char* end, LineEnds ends) {
  while (to > from) {
    const char* cr = last_of(from, to, kCR);
    const char* x = cr;
    if (ends == LineEnds::kUnix) x = later(cr, last_of(from, to, kLF));
    if (x == nullptr) return nullptr;
    if (*x == kLF) return x + 1;
    if (x + 1 == end) {  // its LF may be the next read's first byte
      to = x;
      continue;
    }
    if (ends == LineEnds::kUnix) return x + 1;
    // In a DOS text a CR ends a line unless an LF that is data comes right
    // before it; the run of CRs and LFs up to it, from a byte that is
    // neither, tells.
    const char* run = x;
    while (run > from && (run[-1] == kCR || run[-1] == kLF)) --run;
    LineEndRules rules{.dos = true};
    const char* last_end = nullptr;
    for (const char* at = run; at <= x; ++at) {
      if (rules.take(*at) != ByteRole::kData) last_end = at + 1;
    }
    if (last_end == x + 1 && x[1] == kLF) last_end = x + 2;
    if (last_end != nullptr) return last_end;
    to = run;
  }
  return nullptr;
}

// Whether every line in [from, to) fits in a text: each stretch of that
// length holds a line end. (The bytes are counted as they lie, NULs and
// all, so a line that passes is no longer than that.)
bool lines_are_short(const char* from, const char* to, LineEnds ends) {
  const auto longest = static_cast<std::size_t>(kMaxTextLength);
  while (static_cast<std::size_t>(to - from) > longest) {
    const char* window_end = from + longest + 1;
    const char* x = nullptr;
    if (ends == LineEnds::kUnix) {
      x = later(last_of(from, window_end, kCR), last_of(from, window_end, kLF));
    } else {
      // A CR after a byte other than LF certainly ends a line.
      for (const char* hi = window_end; hi > from;) {
        x = last_of(from, hi, kCR);
        if (x == nullptr || x == from || x[-1] != kLF) break;
        hi = x;
        x = nullptr;
      }
    }
    if (x == nullptr) return false;
    from = x + 1;
  }
  return true;
}

// Passes over the lines from the position on that do not start with
// `first`, as far as that is plain in the buffer; the position stays at a
// line start, and what is left is for read_text_line.
void skip_lines_not_starting_with(TextInputFile& file, char first) {
  char* const bytes = file.buffer.get();
  const char* from = bytes + file.position;
  const char* end = bytes + file.filled;
  if (*from == first) return;
  const void* found = std::memchr(from, first, static_cast<std::size_t>(end - from));
  const char* to = found != nullptr ? static_cast<const char*>(found) : end;
  const char* after = after_last_line_end(from, to, end, file.line_ends);
  if (after == nullptr || after == from) return;
  if (std::memchr(from, kEndOfText, static_cast<std::size_t>(after - from)) != nullptr) return;
  if (!lines_are_short(from, after, file.line_ends)) return;
  if (!file.skipped) {
    file.skipped = true;
    file.skipped_offset = file.buffer_offset + file.position;
    file.lines_before_skip = file.line_number;
  }
  file.position = static_cast<std::size_t>(after - bytes);
  file.skipped_end = file.buffer_offset + file.position;
}

// The line ends from `from`, a line start, to `to`, by the rules, reading
// the file there again.
long count_line_ends(TextInputFile& file, std::uint64_t from, std::uint64_t to) {
  LineEndRules rules{.dos = file.line_ends == LineEnds::kDos};
  long count = 0;
  char chunk[8192];
  while (from < to) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, to - from));
    const std::size_t got =
        file.platform->read_file_at(file.handle, from, chunk, wanted, Site::kReadTextLine);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      if (rules.take(chunk[i]) == ByteRole::kLineEnd) ++count;
    }
    from += got;
  }
  return count;
}

}  // namespace

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name) {
  file.platform = &platform;
  file.buffer = std::make_unique_for_overwrite<char[]>(kInputBufferSize);
  file.line_bytes = std::make_unique_for_overwrite<std::uint64_t[]>(kInputBufferSize / 64 + 1);
  file.position = file.filled = file.mapped = 0;
  file.ended = false;
  file.line_ends = LineEnds::kUndecided;
  file.buffer_offset = file.line_offset = 0;
  file.line_number = 0;
  file.skipped = false;
  file.skipped_offset = file.skipped_end = 0;
  file.lines_before_skip = 0;
  file.handle = platform.open_file(name, OpenMode::kReadText, Site::kOpenTextInput);
  file.can_read_again = platform.file_length(file.handle, Site::kOpenTextInput).has_value();
}

void close_text_input(TextInputFile& file) {
  if (file.handle != kNoFile) file.platform->close_file(file.handle);
  file.handle = kNoFile;
  file.buffer.reset();
  file.line_bytes.reset();
}

bool names_same_file(const TextInputFile& file, std::string_view name) {
  return file.handle != kNoFile && file.platform->is_same_file(file.handle, name);
}

bool at_end_of_text(TextInputFile& file) {
  if (file.position < file.filled && file.buffer[file.position] != kEndOfText) return false;
  if (!fill(file)) return true;
  if (file.buffer[file.position] == kEndOfText) file.ended = true;
  return file.ended;
}

std::string_view read_text_line(TextInputFile& file, std::string& storage) {
  if (at_end_of_text(file)) stop_run(Failure::kInputPastEndOfFile, Site::kReadTextLine);
  ++file.line_number;
  file.line_offset = file.buffer_offset + file.position;
  std::string_view plain;
  if (take_plain_line(file, plain)) return plain;
  return read_line_by_rules(file, storage);
}

std::optional<std::string_view> read_line_starting_with(TextInputFile& file, char first,
                                                        std::string& storage) {
  for (;;) {
    if (at_end_of_text(file)) return std::nullopt;
    if (file.can_read_again && file.line_ends != LineEnds::kUndecided) {
      skip_lines_not_starting_with(file, first);
      if (at_end_of_text(file)) return std::nullopt;
    }
    const std::string_view line = read_text_line(file, storage);
    if (!line.empty() && line.front() == first) return line;
  }
}

long text_line_number(TextInputFile& file) {
  if (!file.skipped) return file.line_number;
  if (file.handle == kNoFile) return 0;  // it can no longer be read again
  try {
    // Lines passed over count as read: when none was read after them, the
    // last of them is the line read last.
    file.line_number = file.line_offset >= file.skipped_end
                           ? file.lines_before_skip + count_line_ends(file, file.skipped_offset, file.line_offset) + 1
                           : file.lines_before_skip + count_line_ends(file, file.skipped_offset, file.skipped_end);
    file.skipped = false;
    return file.line_number;
  } catch (...) {
    return 0;
  }
}

}  // namespace quill
