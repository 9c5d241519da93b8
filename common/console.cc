#include "common/console.h"

#include <cstring>

#include "common/byte_scan.h"
#include "common/cp437.h"

#include "common/stop.h"

namespace quill {
namespace {

constexpr std::size_t kInputChunk = 4096;
// Output waits here until a line is done on a terminal, a prompt is shown,
// the run ends, or this much has gathered. Reserved when the console opens,
// so that showing an error needs no memory.
constexpr std::size_t kOutputBuffer = 64 * 1024;
// The room behind it: output held (holds_output) may stay below half the
// buffer at a flush, and the most one write adds after one is the buffer's
// worth (a translated half, every byte taking two).
constexpr std::size_t kOutputRoom = 2 * kOutputBuffer;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kInterruptKey = 0x03;
constexpr char kEndOfTransmission = 0x04;
constexpr int kEndOfInput = -1;
constexpr int kInterruptedInput = -2;

// Where a byte leaves the column, by the translation table.
std::uint8_t column_after(std::uint8_t column, char c, bool shown_safely) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == kCR || c == kLF) return 0;
  if (c == '\0') return column;
  if (c == '\t') return static_cast<std::uint8_t>((column + 8) & ~7);
  if ((byte == 0x0B || byte == 0x0C) && !shown_safely) return 0;
  return static_cast<std::uint8_t>(column + 1);
}

void append(Console& console, const char* bytes, std::size_t count) {
  std::memcpy(console.pending.get() + console.pending_size, bytes, count);
  console.pending_size += count;
}
void append(Console& console, std::string_view bytes) { append(console, bytes.data(), bytes.size()); }
void append(Console& console, char byte) { console.pending[console.pending_size++] = byte; }

bool is_unsafe_for_terminal(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != 0) || byte == 0x7F;
}

// Bytes that go out exactly as given: the terminal's own controls for
// editing and the alert, which the translation would otherwise mask, and
// characters already in UTF-8.
void write_raw(Console& console, std::string_view bytes) {
  if (console.pending_size + bytes.size() > kOutputBuffer) flush_console(console);
  append(console, bytes);
}

int next_input_byte(Console& console) {
  if (console.input_position == console.input_filled) {
    flush_console(console);
    const long got = console.platform->read_input(console.input.get(), kInputChunk);
    if (got == kInterrupted) return kInterruptedInput;
    if (got <= 0) return kEndOfInput;
    console.input_position = 0;
    console.input_filled = static_cast<std::size_t>(got);
  }
  return static_cast<unsigned char>(console.input[console.input_position++]);
}

// Raw key input for exactly as long as it lives.
class KeyInput {
 public:
  explicit KeyInput(Platform& platform) : platform_(platform) { platform_.begin_key_input(); }
  ~KeyInput() { platform_.end_key_input(); }
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

 private:
  Platform& platform_;
};

// Takes back the last byte of a line being typed on a terminal, on the
// screen as in the line.
void erase_last(Console& console, std::string& line, std::uint8_t start_column) {
  line.pop_back();
  std::uint8_t column = start_column;
  for (char c : line) column = column_after(column, c, console.output_is_terminal);
  const int width = console.column - column;
  if (width <= 0) return;  // the byte went where the screen cannot follow
  const std::string back(static_cast<std::size_t>(width), kBackspace);
  write_raw(console, back);
  write_raw(console, std::string(static_cast<std::size_t>(width), ' '));
  write_raw(console, back);
  console.column = column;
}

// One answer line. Typed at a terminal it ends at CR (Enter), an LF is
// ignored, and Backspace and Ctrl-D work; from a pipe or a file it ends as
// a text's lines do, by the line rule.
std::string read_answer_line(Console& console) {
  KeyInput key_input(*console.platform);
  const bool typed = console.input_is_terminal;
  const std::uint8_t start_column = console.column;
  std::string line;
  for (;;) {
    const int key = next_input_byte(console);
    if (key == kEndOfInput) stop_run(Failure::kInputPastEndOfFile, Site::kPromptAnswer);
    if (key == kInterruptedInput || key == kInterruptKey) {
      write_console(console, failure_message(Failure::kBreak));
      flush_console(console);
      stop_run(Failure::kBreak, Site::kPromptAnswer);
    }
    const char c = static_cast<char>(key);
    if (!typed) {
      if (c == kCR || c == kLF) {
        console.answer_ends = decide_line_ends(console.answer_ends, c);
        const LineStep step = take_byte(console.answer_ends, console.answer_state, c);
        console.answer_state = step.next;
        if (step.effect == ByteEffect::kLineEnd) return line;
        continue;  // an LF with its CR, or one that is data, is no part of a name
      }
      console.answer_state = kAfterData;
    } else {
      if (c == kCR) return line;
      if (c == kLF) continue;
      // Ctrl-D, the way to say "no more" on a terminal, is an empty answer
      // when nothing is typed yet.
      if (c == kEndOfTransmission && line.empty()) return line;
      if (c == kBackspace || c == kDelete) {
        if (!line.empty()) erase_last(console, line, start_column);
        continue;
      }
    }
    if (line.size() >= static_cast<std::size_t>(kMaxAnswerLength)) {
      if (typed) write_raw(console, "\a");
      continue;
    }
    line.push_back(c);
    if (typed) write_console(console, std::string_view(&c, 1));
  }
}

}  // namespace

void open_console(Console& console, Platform& platform) {
  console.platform = &platform;
  console.input_is_terminal = platform.input_is_terminal();
  console.output_is_terminal = platform.output_is_terminal();
  console.shows_lines = console.shows_stop_line = true;
  console.holds_output = platform.output_is_file();
  console.silenced = false;
  console.column = 0;
  console.pending = std::make_unique_for_overwrite<char[]>(kOutputRoom);
  console.pending_size = 0;
  console.input = std::make_unique<char[]>(kInputChunk);
  console.input_position = console.input_filled = 0;
  console.answer_ends = LineEnds::kUndecided;
  console.answer_state = LineState::kInLine;
}

void flush_console(Console& console) {
  if (console.silenced) console.pending_size = 0;
  // Output held grows no further than the buffer: a question asked again
  // and again goes out rather than be lost.
  if (console.pending_size == 0 || (console.holds_output && console.pending_size < kOutputBuffer / 2)) return;
  console.platform->write_output(console.pending.get(), console.pending_size);
  console.pending_size = 0;
}

void release_console(Console& console) {
  console.holds_output = false;
  flush_console(console);
}

void silence_console(Console& console) {
  console.silenced = true;
  console.shows_lines = console.shows_stop_line = false;
  console.pending_size = 0;
}

InputRest take_input_rest(Console& console) {
  InputRest rest;
  rest.began = console.input_filled > 0 || console.answer_ends != LineEnds::kUndecided;
  rest.bytes.assign(console.input.get() + console.input_position,
                    console.input_filled - console.input_position);
  console.input_position = console.input_filled;
  rest.ends = console.answer_ends;
  rest.state = console.answer_state;
  return rest;
}

namespace {

// Translates at most half the buffer's room: every byte may become two.
void write_translated(Console& console, std::string_view bytes) {
  if (console.pending_size + 2 * bytes.size() > kOutputBuffer) flush_console(console);
  const bool safe = console.output_is_terminal;
  std::uint8_t column = console.column;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    // Printable bytes go out as they are, a run at a time, each moving the
    // column on by one.
    const char* control = find_control_byte(at, end);
    append(console, at, static_cast<std::size_t>(control - at));
    column = static_cast<std::uint8_t>(column + (control - at));
    if (control == end) break;

    const char c = *control;
    const auto byte = static_cast<unsigned char>(c);
    if (c == kCR || c == kLF) {
      append(console, kLineEnd);
    } else if (c == '\0') {
      // not sent
    } else if (safe && is_unsafe_for_terminal(byte)) {
      append(console, '.');
    } else {
      append(console, c);
    }
    column = column_after(column, c, safe);
    at = control + 1;
  }
  console.column = column;
}

// Packet text where the console shows UTF-8: each byte from 0x80 up as its
// character, one column; the bytes between as any text.
void write_cp437(Console& console, std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  for (;;) {
    const char* const high = find_high_byte(at, end);
    write_console(console, std::string_view(at, static_cast<std::size_t>(high - at)));
    if (high == end) return;
    write_raw(console, cp437_byte_as_utf8(static_cast<unsigned char>(*high)));
    console.column = static_cast<std::uint8_t>(console.column + 1);
    at = high + 1;
  }
}

void write_item(Console& console, const PrintItem& item) {
  if (item.cp437 && console.shows_cp437_as_utf8) {
    write_cp437(console, item.text);
  } else {
    write_console(console, item.text);
  }
}

}  // namespace

void write_console(Console& console, std::string_view bytes) {
  constexpr std::size_t kPiece = kOutputBuffer / 2;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece)
    write_translated(console, bytes.substr(at, kPiece));
}

void print_items(Console& console, std::span<const PrintItem> items) {
  if (!console.shows_lines) return;
  // The common line: printable bytes only, fitting on the line as it stands,
  // so that the fit rule breaks nowhere and each byte moves the column by
  // one. It goes out as it is.
  std::size_t total = 0;
  bool plain = true;
  for (const PrintItem& item : items) {
    const char* end = item.text.data() + item.text.size();
    plain = plain && find_control_byte(item.text.data(), end) == end;
    if (item.cp437 && console.shows_cp437_as_utf8)
      plain = plain && find_high_byte(item.text.data(), end) == end;
    total += item.text.size();
  }
  if (plain && console.column + total <= kConsoleWidth) {
    if (console.pending_size + total > kOutputBuffer) flush_console(console);
    for (const PrintItem& item : items) append(console, item.text);
    console.column = static_cast<std::uint8_t>(console.column + total);
    return;
  }
  // A byte of packet text shown as UTF-8 is one character all the same.
  for (const PrintItem& item : items) {
    if (console.column != 0 && console.column + item.text.size() > kConsoleWidth) {
      write_console(console, kConsoleLineEnd);
    }
    write_item(console, item);
  }
}

void print_items(Console& console, PrintItems items) {
  print_items(console, std::span<const PrintItem>(items.begin(), items.size()));
}

void print_line(Console& console, std::span<const PrintItem> items) {
  if (!console.shows_lines) return;
  print_items(console, items);
  write_console(console, kConsoleLineEnd);
  // A person watching sees each line as it is made.
  if (console.output_is_terminal) flush_console(console);
}

void print_line(Console& console, PrintItems items) {
  print_line(console, std::span<const PrintItem>(items.begin(), items.size()));
}

bool print_fixed_line(Console& console, std::string_view line) {
  if (!console.shows_lines) return true;
  // At column 0 a line of up to 80 bytes that move the column by one each
  // breaks nowhere, and a terminal sees each line as it is made.
  if (console.column != 0 || line.size() > kConsoleWidth + kLineEnd.size() || console.output_is_terminal ||
      console.pending_size + line.size() > kOutputBuffer) {
    return false;
  }
  append(console, line);
  return true;
}

void print_plain_line(Console& console, PrintItems items) {
  if (!console.shows_lines) return;
  std::size_t total = 0;
  for (const PrintItem& item : items) total += item.text.size();
  // Each byte moves the column by one and is sent as it is: at column 0 a
  // line of up to 80 bytes breaks nowhere.
  if (console.column != 0 || total > kConsoleWidth ||
      console.pending_size + total + kLineEnd.size() > kOutputBuffer || console.output_is_terminal) {
    print_line(console, items);
    return;
  }
  for (const PrintItem& item : items) append(console, item.text);
  append(console, kLineEnd);
}

bool take_answer_value(std::string_view line, std::string& value) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) {
    value.clear();
    return true;
  }
  if (line[at] == '"') {
    const std::size_t closing = line.find('"', at + 1);
    if (closing == std::string_view::npos) {
      value = std::string(line.substr(at + 1));
      return true;
    }
    value = std::string(line.substr(at + 1, closing - at - 1));
    return line.find_first_not_of(' ', closing + 1) == std::string_view::npos;
  }
  const std::size_t comma = line.find(',', at);
  std::string_view part = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
  const std::size_t last = part.find_last_not_of(' ');
  part = last == std::string_view::npos ? std::string_view() : part.substr(0, last + 1);
  value = std::string(part);
  return comma == std::string_view::npos;
}

std::string prompt_answer(Console& console, std::string_view prompt) {
  for (;;) {
    write_console(console, prompt);
    write_console(console, "? ");
    const std::string line = read_answer_line(console);
    write_console(console, kConsoleLineEnd);
    std::string value;
    if (take_answer_value(line, value)) return value;
    write_console(console, kConsoleLineEnd);
    write_console(console, "Redo from start");
    write_console(console, kConsoleLineEnd);
  }
}

void wait_for_key(Console& console) {
  write_console(console, kConsoleLineEnd);
  write_console(console, "Hit any key to return to system");
  flush_console(console);
  {
    KeyInput key_input(*console.platform);
    console.platform->discard_typeahead();
    console.input_position = console.input_filled;
    next_input_byte(console);
  }
  write_console(console, kConsoleLineEnd);
  flush_console(console);
}

}  // namespace quill
