#include "common/text_input.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
// What some editors put before UTF-8 text, and texts joined with cat carry
// into their middle.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr auto kLongestLine = static_cast<std::size_t>(kMaxTextLength);

// The stretch mapped at a time: a few lines.
constexpr std::size_t kMapStretch = 2048;

// Makes at least one unread byte available unless the file has ended.
bool fill(TextInputFile& file) {
  if (file.position < file.filled) return true;
  if (file.ended) return false;
  file.buffer_offset += file.filled;
  file.position = file.mapped_from = file.mapped_to = 0;
  file.filled =
      file.platform->read_file(file.handle, file.buffer.get(), kInputBufferSize, Site::kReadTextLine);
  file.buffer[file.filled] = '\0';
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
    start = end;
  }

  std::string_view finish(const char* end) {
    if (stored) {
      keep(end);
      return storage;
    }
    const auto length = static_cast<std::size_t>(end - start);
    if (length > kLongestLine) stop_run(Failure::kOutOfStringSpace, Site::kReadTextLine);
    return std::string_view(start, length);
  }
};

// Maps the stretch of the buffer from `from` on, unless it is mapped.
void map_from(TextInputFile& file, std::size_t from) {
  if (from >= file.mapped_from && from < file.mapped_to) return;
  const std::size_t start = from & ~std::size_t{63};
  const std::size_t end = std::min(file.filled, start + kMapStretch);
  map_bytes(file.buffer.get() + start, end - start, file.marks.get() + start / 64);
  file.mapped_from = start;
  file.mapped_to = end;
}

// Makes the map reach `to` at least, a stretch more at a time, from one
// mapped to a whole word.
void map_ahead(TextInputFile& file, std::size_t to) {
  if (to <= file.mapped_to) return;
  const std::size_t end =
      std::min(file.filled, std::max((to + 63) & ~std::size_t{63}, file.mapped_to + kMapStretch));
  map_bytes(file.buffer.get() + file.mapped_to, end - file.mapped_to, file.marks.get() + file.mapped_to / 64);
  file.mapped_to = end;
}

// The first line byte of `bytes` in [from, to), or `to`, found over the
// map of their marks (`marks`, bit i of word w for bytes[64 w + i]): the
// one scanner of the bytes the line rule looks at.
// Whether a byte from 0x80 up comes before it is added to `high`: the
// other marks.
std::size_t first_line_byte(const char* bytes, const std::uint64_t* marks, std::size_t from, std::size_t to,
                            bool& high) {
  if (from >= to) return to;
  std::size_t word = from / 64;
  std::uint64_t candidates = marks[word] & (~std::uint64_t{0} << (from % 64));
  const std::size_t last_word = (to - 1) / 64;
  for (;;) {
    while (candidates != 0) {
      const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(candidates));
      if (at >= to) return to;
      const char c = bytes[at];
      if (is_line_byte(c)) return at;
      high = high || static_cast<unsigned char>(c) >= 0x80;  // or another control, such as a tab
      candidates &= candidates - 1;
    }
    if (word == last_word) return to;
    candidates = marks[++word];
  }
}

// The first line byte at or after `from` in the buffer, or `filled`, over
// the map, which is made as far as it is needed.
std::size_t next_line_byte(TextInputFile& file, std::size_t from, bool& high) {
  while (from < file.filled) {
    map_from(file, from);
    const std::size_t at = first_line_byte(file.buffer.get(), file.marks.get(), from, file.mapped_to, high);
    if (at != file.mapped_to) return at;
    from = file.mapped_to;
  }
  return file.filled;
}

// The text ends at the 0x1A at `mark`; whether bytes follow it, read or
// not.
void end_at_mark(TextInputFile& file, const char* mark, bool at_line_start) {
  bool more = mark + 1 < file.buffer.get() + file.filled;
  if (!more && file.length) {
    more = file.buffer_offset + file.filled < *file.length;
  } else if (!more) {
    more =
        file.platform->read_file(file.handle, file.buffer.get(), kInputBufferSize, Site::kReadTextLine) > 0;
  }
  file.ended = true;
  file.position = file.filled = file.mapped_from = file.mapped_to = 0;
  file.buffer[0] = '\0';
  file.mark_before_more = more;
  file.mark_at_line_start = at_line_start;
}

// The complete path: any line, its line bytes taken by the rule one by one
// and the bytes between them as runs, from `found`, the first line byte at
// or after the position (or the buffer's end).
std::string_view read_line_by_rules(TextInputFile& file, std::string& storage, const char* found) {
  LineInProgress line{storage, file.buffer.get() + file.position};
  bool high = false;  // not asked for: the line is not known to be ASCII
  for (;;) {
    const char* const bytes = file.buffer.get();
    const char* const end = bytes + file.filled;
    if (found != bytes + file.position) file.state = kAfterData;
    if (found == end) {
      line.keep(end);
      file.position = file.filled;
      if (!fill(file)) return line.finish(line.start);
      line.start = file.buffer.get();
      found = line.start + next_line_byte(file, 0, high);
      continue;
    }
    file.ends = decide_line_ends(file.ends, *found);
    const LineStep step = take_byte(file.ends, file.state, *found);
    file.state = step.next;
    file.position = static_cast<std::size_t>(found - bytes) + 1;
    switch (step.effect) {
      case ByteEffect::kData: break;  // it stays in the line, where it lies
      case ByteEffect::kDropped: {
        line.keep(found);
        // The NULs after it are dropped alike, whatever came before.
        line.start = skip_nuls(found + 1, end);
        file.position = static_cast<std::size_t>(line.start - bytes);
        break;
      }
      case ByteEffect::kWithCr: line.start = found + 1; break;  // no byte of this line yet
      case ByteEffect::kLineEnd: return line.finish(found);
      case ByteEffect::kTextEnd:
        // The line goes to storage: looking past the mark may read into
        // the buffer where it lies.
        line.keep(found);
        end_at_mark(file, found, false);
        return line.finish(line.start);
    }
    found = bytes + next_line_byte(file, file.position, high);
  }
}

// ---- Passing over lines -----------------------------------------------------
//
// Lines that are read only to be dropped (a text before its first header)
// are passed over a stretch at a time. The rule is applied only where a
// stretch ends: from the last byte before the end that is not a line byte,
// after which the state is known whatever came before it, to the end. The
// stretch is cut so that no line in it starts with the byte wanted, none is
// too long for a text, and the text does not end in it. Its lines are
// counted only when a number is asked for. Every stretch is tried once, so
// that a text whose lines cannot be passed over costs a second look at
// most.

// A place where a line begins, and the state there.
struct LineStart {
  const char* at;
  LineState state;
};

// The last place in (from, to] right after a line end, by the rule; `from`
// is a line start with state `state`. Nothing when there is none, or when
// it lies further back than a few long lines: such bytes (a run of NULs, a
// line too long) are for the complete path, which takes them once.
std::optional<LineStart> last_line_start(const TextInputFile& file, LineStart from, const char* to) {
  constexpr std::ptrdiff_t kFurthestBack = 8 * 1024;
  const char* const limit = to - from.at > kFurthestBack ? to - kFurthestBack : from.at;
  for (const char* upto = to; upto > limit;) {
    // Back over the line bytes before `upto`, to the byte after the last
    // that is not one: there the state is known.
    const char* known = upto;
    while (known > limit && is_line_byte(known[-1])) --known;
    if (known == limit && known != from.at) return std::nullopt;  // the state there is not known
    LineState state = known == from.at ? from.state : kAfterData;
    std::optional<LineStart> found;
    for (const char* at = known; at < upto; ++at) {
      const LineStep step = take_byte(file.ends, state, *at);
      state = step.next;
      if (step.effect == ByteEffect::kLineEnd || step.effect == ByteEffect::kWithCr) found = {at + 1, state};
    }
    if (found) return found;
    // None there: back over the data before them, for the line bytes
    // before that.
    upto = known;
    while (upto > limit && !is_line_byte(upto[-1])) --upto;
  }
  return std::nullopt;
}

// The furthest line start up to `to` such that every line from `from` to
// it fits in a text: each stretch of that length holds a line end. (The
// bytes are counted as they lie, NULs and all, so a line that passes is no
// longer than that.) A stretch whose last line end comes early ends the
// search, so that no byte is looked at more than twice.
LineStart last_start_of_short_lines(const TextInputFile& file, LineStart from, LineStart to) {
  while (static_cast<std::size_t>(to.at - from.at) > kLongestLine) {
    const auto next = last_line_start(file, from, from.at + kLongestLine + 1);
    if (!next || static_cast<std::size_t>(next->at - from.at) < kLongestLine / 2) return next ? *next : from;
    from = *next;
  }
  return to;
}

void pass_over_lines(TextInputFile& file, char first) {
  char* const bytes = file.buffer.get();
  const LineStart from{bytes + file.position, file.state};
  const char* const end = bytes + file.filled;
  const char* const stop = find_either(from.at, end, first, kEndOfText);
  file.pass_again_at = file.buffer_offset + static_cast<std::size_t>(stop - bytes);
  const auto last = last_line_start(file, from, stop);
  if (!last) return;
  const LineStart to = last_start_of_short_lines(file, from, *last);
  if (to.at == from.at) return;
  if (!file.counting_behind) {
    file.counting_behind = true;
    file.behind_offset = file.buffer_offset + file.position;
    file.behind_state = file.state;
    file.lines_before = file.line_number;
  }
  file.position = static_cast<std::size_t>(to.at - bytes);
  file.state = to.state;
  file.passed_end = file.buffer_offset + file.position;
}

// The line ends from `from`, a line start with `state`, to `to`, by the
// rule, reading the file there again.
long count_line_ends(TextInputFile& file, std::uint64_t from, std::uint64_t to, LineState state) {
  long count = 0;
  char chunk[8192];
  while (from < to) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, to - from));
    const std::size_t got =
        file.platform->read_file_at(file.handle, from, chunk, wanted, Site::kReadTextLine);
    if (got == 0) break;
    std::uint64_t marks[sizeof chunk / 64];
    map_bytes(chunk, got, marks);
    bool high = false;
    for (std::size_t at = first_line_byte(chunk, marks, 0, got, high); at != got;
         at = first_line_byte(chunk, marks, at + 1, got, high)) {
      if (at != 0 && !is_line_byte(chunk[at - 1])) state = kAfterData;
      const LineStep step = take_byte(file.ends, state, chunk[at]);
      state = step.next;
      if (step.effect == ByteEffect::kLineEnd) ++count;
    }
    if (!is_line_byte(chunk[got - 1])) state = kAfterData;
    from += got;
  }
  return count;
}

// The line from `begin` to `end`, both in the buffer, as the line read
// last.
std::string_view took_line(TextInputFile& file, std::size_t begin, std::size_t end, bool high) {
  ++file.line_number;
  file.line_offset = file.buffer_offset + begin;
  file.line_is_ascii = !high;
  return std::string_view(file.buffer.get() + begin, end - begin);
}

// The common line at the position: it lies in the buffer and ends at the
// first line byte after it, where the rule ends it; the map tells on the
// way whether it holds a byte from 0x80 up. Nothing for any other line.
// A line found here is one that at_end_of_text would have found too: it
// passes over no byte that the rule takes with a line end before it.
std::optional<std::string_view> common_line(TextInputFile& file) {
  const std::size_t begin = file.position;
  bool high = false;
  const std::size_t found = next_line_byte(file, begin, high);
  if (found == file.filled || found - begin > kLongestLine) return std::nullopt;
  const char* const bytes = file.buffer.get();
  const char c = bytes[found];
  // Most lines end in a CR LF, which the rule takes as one line end
  // whatever the text's kind (line_rule.h): both bytes at once.
  if (c == kCR && found + 1 < file.filled && bytes[found + 1] == kLF &&
      (found != begin || file.state == LineState::kInLine)) {
    if (file.ends == LineEnds::kUndecided) file.ends = decide_line_ends(file.ends, kCR);
    file.state = kAfterCrLf;
    file.position = found + 2;
    return took_line(file, begin, found, high);
  }
  const LineEnds ends = decide_line_ends(file.ends, c);
  const LineStep step = take_byte(ends, found == begin ? file.state : kAfterData, c);
  if (step.effect != ByteEffect::kLineEnd) return std::nullopt;
  file.ends = ends;
  file.state = step.next;
  file.position = found + 1;
  return took_line(file, begin, found, high);
}

// The line at the position, which at_end_of_text has found there.
std::string_view read_line(TextInputFile& file, std::string& storage) {
  if (const std::optional<std::string_view> line = common_line(file)) return *line;
  ++file.line_number;
  file.line_offset = file.buffer_offset + file.position;
  file.line_is_ascii = false;
  bool high = false;
  return read_line_by_rules(file, storage, file.buffer.get() + next_line_byte(file, file.position, high));
}

}  // namespace

void open_text_input(TextInputFile& file, Platform& platform, std::string_view name, const InputRest* rest) {
  file = TextInputFile{};
  file.platform = &platform;
  file.buffer = std::make_unique_for_overwrite<char[]>(kInputBufferSize + 1);
  file.marks = std::make_unique_for_overwrite<std::uint64_t[]>(kInputBufferSize / 64);
  file.handle = name == kStandardStreamName
                    ? platform.open_standard_stream(OpenMode::kReadText, Site::kOpenTextInput)
                    : platform.open_file(name, OpenMode::kReadText, Site::kOpenTextInput);
  if (rest != nullptr && rest->began) {
    // The bytes read ahead are the text's first; its offsets are no longer
    // the file's, so it is never read again.
    const std::size_t ahead = std::min(rest->bytes.size(), kInputBufferSize);
    std::memcpy(file.buffer.get(), rest->bytes.data(), ahead);
    file.filled = ahead;
    file.buffer[file.filled] = '\0';
    file.ends = rest->ends;
    file.state = rest->state;
    return;
  }
  file.length = platform.file_length(file.handle, Site::kOpenTextInput);
  // The first bytes, enough to tell a byte-order mark, also from a pipe
  // that hands them over one at a time.
  while (file.filled < kByteOrderMark.size()) {
    const std::size_t got = platform.read_file(file.handle, file.buffer.get() + file.filled,
                                               kInputBufferSize - file.filled, Site::kReadTextLine);
    if (got == 0) break;
    file.filled += got;
  }
  file.buffer[file.filled] = '\0';
  if (file.filled == 0) file.ended = true;
  if (std::string_view(file.buffer.get(), file.filled).starts_with(kByteOrderMark)) {
    file.position = kByteOrderMark.size();
  }
}

void close_text_input(TextInputFile& file) {
  if (file.handle != kNoFile) file.platform->close_file(file.handle);
  file.handle = kNoFile;
  file.buffer.reset();
  file.marks.reset();
}

bool names_same_file(const TextInputFile& file, std::string_view name) {
  return file.handle != kNoFile && file.platform->is_same_file(file.handle, name);
}

bool at_end_of_text(TextInputFile& file) {
  // The common case: a line that begins with data, which no line rule ends.
  if (file.position < file.filled && !is_line_byte(file.buffer[file.position])) return false;
  while (fill(file)) {
    const char c = file.buffer[file.position];
    const LineStep step = take_byte(file.ends, file.state, c);
    if (step.effect == ByteEffect::kTextEnd) {
      end_at_mark(file, file.buffer.get() + file.position, true);
      return true;
    }
    if (step.effect != ByteEffect::kWithCr) return false;
    ++file.position;
    file.state = step.next;
  }
  return true;
}

std::string_view read_text_line(TextInputFile& file, std::string& storage) {
  if (at_end_of_text(file)) stop_run(Failure::kInputPastEndOfFile, Site::kReadTextLine);
  return read_line(file, storage);
}

std::optional<std::string_view> next_text_line(TextInputFile& file, std::string& storage) {
  // The common line first: where there is one, the text has not ended.
  if (const std::optional<std::string_view> line = common_line(file)) return line;
  if (at_end_of_text(file)) return std::nullopt;
  return read_line(file, storage);
}

// A function of its own, called once a run, whose loop calls nothing and
// so has the registers to itself.
[[gnu::noinline]] std::size_t read_plain_lines(TextInputFile& file, std::string_view* lines, std::size_t most,
                                               std::size_t longest, char last) {
  // Each line starts with nothing pending, as a CR LF or LF leaves it, in a
  // text whose kind its first line end has told.
  const std::size_t from = file.position;
  if (file.state != LineState::kInLine || file.ends == LineEnds::kUndecided || most == 0 ||
      from == file.filled) {
    return 0;
  }
  const bool unix_text = file.ends == LineEnds::kUnix;
  // The map, made first as far as the run's lines can reach.
  map_from(file, from);
  map_ahead(file, std::min(file.filled, from + most * (longest + 2)));
  const char* const bytes = file.buffer.get();
  const std::uint64_t* const last_mark = file.marks.get() + (file.mapped_to - 1) / 64;
  std::string_view* out = lines;
  std::string_view* out_end = lines + most;
  // The marks from the first line on, a word of them and the 64 bytes it
  // stands for at a time: a plain line has none but its line end, after
  // which the next line's begin (line_rule.h). The byte after the buffer's
  // last is a NUL.
  const char* at = bytes + from;
  const std::uint64_t* mark = file.marks.get() + from / 64;
  const char* marked = bytes + from / 64 * 64;
  std::uint64_t candidates = *mark & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    // A line that starts with `last` ends the run, as its last line when
    // it is plain.
    if (__builtin_expect(*at == last, 0)) out_end = out + 1;
    while (candidates == 0) {
      if (mark == last_mark) goto done;
      candidates = *++mark;
      marked += 64;
      // The LF of a CR LF that was the word before's last byte.
      if (at > marked) candidates &= candidates - 1;
    }
    const char* const found = marked + static_cast<unsigned>(__builtin_ctzll(candidates));
    const auto size = static_cast<std::size_t>(found - at);
    // Neither empty nor too long (an empty one wraps round).
    if (size - 1 >= longest) break;
    candidates &= candidates - 1;
    const char* next = found + 1;
    if (*found == kCR && *next == kLF) {
      ++next;
      candidates &= candidates - 1;
    } else if (!(unix_text && ends_line_alone(LineEnds::kUnix, *found))) {
      break;
    }
    *out++ = std::string_view(at, size);
    at = next;
    if (out == out_end) break;
  }
done:
  const auto count = static_cast<std::size_t>(out - lines);
  if (count == 0) return 0;
  file.position = static_cast<std::size_t>(at - bytes);
  file.line_number += static_cast<long>(count);
  file.line_offset = file.buffer_offset + static_cast<std::size_t>(out[-1].data() - bytes);
  file.line_is_ascii = true;
  return count;
}

std::optional<std::string_view> read_line_starting_with(TextInputFile& file, char first,
                                                        std::string& storage) {
  for (;;) {
    if (at_end_of_text(file)) return std::nullopt;
    if (file.length && file.ends != LineEnds::kUndecided &&
        file.buffer_offset + file.position >= file.pass_again_at) {
      pass_over_lines(file, first);
      if (at_end_of_text(file)) return std::nullopt;
    }
    const std::string_view line = read_text_line(file, storage);
    if (!line.empty() && line.front() == first) return line;
    // (No stretch passed over holds such a line: its "first" byte stops
    // the passing.)
    if (line.starts_with(kByteOrderMark) && line.find(first) != std::string_view::npos) return line;
  }
}

long text_line_number(TextInputFile& file) {
  if (!file.counting_behind) return file.line_number;
  if (file.handle == kNoFile) return 0;  // it can no longer be read again
  try {
    // Lines passed over count as read: when none was read after them, the
    // last of them is the line read last.
    const bool read_since = file.line_offset >= file.passed_end;
    const std::uint64_t upto = read_since ? file.line_offset : file.passed_end;
    file.line_number = file.lines_before +
                       count_line_ends(file, file.behind_offset, upto, file.behind_state) +
                       (read_since ? 1 : 0);
  } catch (const RunStop&) {
    return 0;
  }
  file.counting_behind = false;
  return file.line_number;
}

}  // namespace quill
