// The console: standard output as a byte stream, and answers read from
// standard input.
//
// Output translation: CR and LF are sent as CR LF, NUL is not sent, TAB moves
// the column to the next multiple of 8, 0x0B and 0x0C reset it. When standard
// output is a terminal, the other control bytes (0x01-0x1F) and DEL are shown
// as "." so that texts taken from files cannot drive the terminal.
//
// The fit rule: before a text item is printed, a line end is written if the
// item would pass column 80 on a line that already holds something. Items
// are never split.
#ifndef QUILL_COMMON_CONSOLE_H_
#define QUILL_COMMON_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/line_rule.h"
#include "common/platform.h"
#include "common/print_items.h"

namespace quill {

inline constexpr int kConsoleWidth = 80;
// A CR, which the translation sends as CR LF.
inline constexpr std::string_view kConsoleLineEnd = "\r";
inline constexpr int kMaxAnswerLength = 255;

struct Console {
  Platform* platform = nullptr;
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  // What the console shows: its lines (print_items, print_line) and the key
  // wait of an error stop, which -q leaves out; and the error stop's line,
  // left out too where standard output is a listing.
  bool shows_lines = true;
  bool shows_stop_line = true;
  // Packet text (cp437_text items) shown as UTF-8, as a UTF-8 terminal
  // wants it.
  bool shows_cp437_as_utf8 = false;
  // When standard output is a file, what the console writes waits here
  // until the run knows that it is none of the run's own files; once it
  // knows it is one, nothing is written there at all.
  bool holds_output = false;
  bool silenced = false;
  std::uint8_t column = 0;
  // Output not yet handed to the platform.
  std::unique_ptr<char[]> pending;
  std::size_t pending_size = 0;
  // Standard input, read ahead in chunks.
  std::unique_ptr<char[]> input;
  std::size_t input_position = 0;
  std::size_t input_filled = 0;
  // Answers from a pipe or a file end the way a text's lines do.
  LineEnds answer_ends = LineEnds::kUndecided;
  LineState answer_state = LineState::kInLine;
};

void open_console(Console& console, Platform& platform);
// Hands all pending output to standard output (unless it is held).
void flush_console(Console& console);
// Standard output is none of the run's files: what was held goes out, and
// from now on output goes out as it comes.
void release_console(Console& console);
// Standard output is one of the run's files: what was held is dropped, and
// nothing more is written there, the error stop's line included.
void silence_console(Console& console);

// The rest of standard input after the answers read so far, for a run
// whose input file is standard input: the bytes read ahead, and how the
// answers' line ends left the stream (an LF still due after a CR goes with
// it).
struct InputRest {
  bool began = false;  // whether anything was read from standard input
  std::string bytes;
  LineEnds ends = LineEnds::kUndecided;
  LineState state = LineState::kInLine;
};
InputRest take_input_rest(Console& console);

// Texts only: a tab stop is for text files.
void print_items(Console& console, PrintItems items);
void print_items(Console& console, std::span<const PrintItem> items);
void print_line(Console& console, PrintItems items = {});
void print_line(Console& console, std::span<const PrintItem> items);
// A line laid out at fixed widths (common/header_layout.h), its line end
// (kLineEnd) at its end, that the caller has seen to hold no byte below
// 0x20, nor, where the console shows code page 437 as UTF-8, one from 0x80
// up: it goes out as it is where that gives what print_line would, and
// true is returned; false, with nothing written, where it does not (the
// caller prints it item by item then).
bool print_fixed_line(Console& console, std::string_view line);
// print_line for items the caller has seen to hold printable ASCII only
// (0x20-0x7E; a packet header classified once, say): no byte of them is
// looked at again unless the line does not fit where the console stands.
void print_plain_line(Console& console, PrintItems items);
// Bytes with the translation but without the fit rule.
void write_console(Console& console, std::string_view bytes);

// Shows the prompt and "? ", reads a line and returns its one value. A line
// that holds more than one value is answered with "Redo from start" and the
// question again. On a terminal the line ends at Enter (CR), and is echoed
// and can be edited with Backspace. From a pipe or a file it ends as a
// text's lines do (line_rule.h): the first CR or LF of the input decides.
// Ctrl-C (the byte 0x03) stops the run with *Break*; the end of the input
// before the line's end stops it with "Input past end of file".
std::string prompt_answer(Console& console, std::string_view prompt);

// The value an answer line holds, or nothing when it holds more than one:
// blanks around it dropped, or everything between double quotes.
bool take_answer_value(std::string_view line, std::string& value);

// Error stop, last step: on a terminal, waits for one key press.
void wait_for_key(Console& console);

}  // namespace quill

#endif  // QUILL_COMMON_CONSOLE_H_
