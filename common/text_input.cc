#include "common/text_input.h"

#include <cstring>

#include "common/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfText = 0x1A;

bool is_line_byte(char c) { return c == kCR || c == kLF || c == '\0' || c == kEndOfText; }

// The first CR, LF, NUL or 0x1A in [from, to), or `to`. Every other byte is
// copied to the line as it is, so this one scan is all the reading costs
// per byte; it looks at each byte once, whatever the text holds.
const char* find_line_byte(const char* from, const char* to) {
#if defined(__SSE2__)
  // Sixteen bytes at a time. The four bytes wanted are all below 0x20, which
  // ordinary text holds few of: one comparison finds the blocks to look
  // at more closely.
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  while (to - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_control), bytes);
    if (_mm_movemask_epi8(is_control) != 0) {
      const __m128i wanted =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCR)),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLF))),
                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfText))));
      const int mask = _mm_movemask_epi8(wanted);
      if (mask != 0) return from + __builtin_ctz(static_cast<unsigned>(mask));
    }
    from += 16;
  }
#endif
  while (from < to && !is_line_byte(*from)) ++from;
  return from;
}

// The first byte in [from, to) that is not a NUL, or `to`: a run of NULs
// (a sparse or preallocated file) is dropped in one go.
const char* skip_nuls(const char* from, const char* to) {
#if defined(__SSE2__)
  while (to - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int nuls = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (nuls != 0xFFFF) return from + __builtin_ctz(static_cast<unsigned>(~nuls));
    from += 16;
  }
#endif
  while (from < to && *from == '\0') ++from;
  return from;
}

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

}  // namespace quill
