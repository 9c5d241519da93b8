#include "quillpack/writer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/about.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/error_stop.h"
#include "common/packet.h"
#include "common/text.h"
#include "common/text_input.h"
#include "quillpack/directives.h"
#include "quillpack/packer.h"

namespace quill {
namespace {

// Below three lines a message has no room for a line of its own; each
// message then takes one input line instead of none.
constexpr int kFewestLines = 3;

struct WriterRun {
  Console console;
  PackerState pack;
  LineLimits limits;
  // An input line that had to be put together or cut.
  std::string line_storage;
  FileNames names;
  std::string bbs_id;
  TextInputFile input;
};

// The fields a header line starts afresh; sender, password, date, time and
// the limits carry over from message to message.
void reset_message_fields(MessageHeader& header) {
  set_field(header, header::kStatus, "");
  set_field(header, header::kConferenceText, "0");
  encode_int16(field_of(header.block, header::kConferenceNumber), 0);
  set_field(header, header::kTo, "");
  set_field(header, header::kSubject, "");
  set_field(header, header::kReference, "0");
}

// The header every message of the run starts from.
MessageHeader default_header(const StartStamp& stamp) {
  MessageHeader header = blank_header();
  reset_message_fields(header);
  set_field(header, header::kDate, stamp.date);
  set_field(header, header::kTime, stamp.time);
  set_block_count(header, 2);
  return header;
}

bool is_header_line(std::string_view line) { return line.size() >= 4 && line.front() == '#'; }

void begin_header(WriterRun& run, std::string_view line) {
  MessageHeader& header = run.pack.header;
  reset_message_fields(header);
  parse_directives(line.substr(1), header, run.limits);
  print_line(run.console, {field_text(header, header::kSubject), " ", field_text(header, header::kFrom),
                           " to ", field_text(header, header::kTo)});
}

// The next body line as the message stores it: an empty line is one blank,
// then a line longer than the line length limit is cut there (the blank
// too, under a limit of 0; any line, under a negative limit, stops the
// run).
std::string_view read_body_line(WriterRun& run) {
  std::string_view line = read_text_line(run.input, run.line_storage);
  if (line.empty()) line = " ";
  if (text_length(line) > run.limits.max_line_length) {
    line = text_left(line, run.limits.max_line_length, Site::kBodyLineCut);
  }
  return line;
}

// Writes the message whose header line was just read, continuing it into
// further messages at the line limit. Returns the "#" line that ended it,
// or nothing when the input ended; the line stays valid until the input is
// read again.
// Every body line passes here: what it calls is folded into it.
__attribute__((flatten)) std::optional<std::string_view> write_message(WriterRun& run) {
  PackerState& pack = run.pack;
  const int max_lines = std::max<int>(run.limits.max_lines, kFewestLines);
  start_message(pack);
  int line_count = 0;  // body lines taken from the text into this message
  for (;;) {
    if (at_end_of_text(run.input)) {
      finish_message(pack);
      return std::nullopt;
    }
    const std::string_view line = read_body_line(run);
    if (!line.empty() && line.front() == '#') {
      finish_message(pack);
      return line;
    }
    // A full message is continued only when a body line is left for the
    // next one; a "#" line after the last line that fits ends it as it is.
    if (line_count + 3 > max_lines) {
      add_line(pack, "");
      add_line(pack, kContinuedLine);
      finish_message(pack);
      start_message(pack);
      line_count = 0;
    }
    ++line_count;
    add_line(pack, line);
  }
}

// Lines are skipped until a header line; a "#" line that ends a message may
// begin the next one.
void pack_messages(WriterRun& run) {
  for (;;) {
    std::optional<std::string_view> line = read_line_starting_with(run.input, '#', run.line_storage);
    while (line && is_header_line(*line)) {
      begin_header(run, *line);
      line = write_message(run);
    }
    if (!line) return;
  }
}

constexpr OptionSpec kOptions[] = {
    {'h', "help", Option::kHelp},
    {'V', "version", Option::kVersion},
    {'q', "quiet", Option::kQuiet},
};

constexpr std::string_view kUsage =
    "Usage: quillpack [OPTION]... [TEXT-FILE [PACKET-FILE [DIRECTIVE]...]]\n"
    "\n"
    "Turns a text file of replies into a QWK reply packet. A line starting with\n"
    "\"#\" begins a message and holds its directives; the lines after it are the\n"
    "body. Lines end the Linux way (LF) or the DOS way (CR LF), as the first\n"
    "line end of the text shows.\n"
    "\n"
    "  #PVT TO:Bob Smith FROM:Ann SUBJ:Lunch on Friday CONF:12 REF:812\n"
    "\n"
    "Directives (KEY:value or KEY=value): CONF or CNF, FROM or FR, SUBJ or SUB,\n"
    "TO, REF, LCX (lines per message, 95), LLX (characters per line, 150); PVT as\n"
    "the first word makes the message private. Directives after the two names\n"
    "apply to the whole run. A missing name is asked for; an empty answer ends\n"
    "the run. The board id is the packet name without directories and extension.\n"
    "A TEXT-FILE of \"-\" is standard input; the packet must then be named.\n"
    "\n"
    "Options, before the names:\n"
    "  -q, --quiet      no console lines; errors are still told\n"
    "  -h, --help       this text\n"
    "  -V, --version    the version\n"
    "  --               the end of the options: a name after it may start with \"-\"\n"
    "\n"
    "Exit status: 0 done, 1 an error stop or *Break*, 2 a command line it does not\n"
    "take. See quillpack(1), and quill(5) for the text and the packet.\n";

constexpr AboutProgram kAbout{kWriterProgram, kUsage, kOptions};

// Names that cannot be, told before anything else is done: the packet is
// never standard output (it is cut back and locked, which only a file
// allows), and a text read from standard input leaves no input for asking
// the packet's name.
std::optional<std::string_view> stream_name_problem(std::string_view text, std::string_view packet) {
  if (packet == kStandardStreamName) return "the packet cannot be standard output: name a file";
  if (text == kStandardStreamName && is_missing_name(packet)) {
    return "name the packet too: the text is read from standard input";
  }
  return std::nullopt;
}

int write_packet(WriterRun& run, Platform& platform, const std::vector<std::string>& arguments) {
  int status = kExitSuccess;
  const std::optional<CommandLine> command = read_command_line(platform, arguments, kAbout, status);
  if (!command) return status;
  if (const auto problem = stream_name_problem(command->input_name, command->output_name)) {
    return usage_error(platform, kAbout, *problem);
  }
  run.console.shows_lines = !command->has(Option::kQuiet);

  print_line(run.console);
  print_line(run.console, {"QUILLPACK-V6"});
  print_line(run.console, {"QWK reply packet writer"});
  print_line(run.console);

  const StartStamp stamp = start_stamp(platform.read_clock());
  run.pack.header = default_header(stamp);

  std::optional<FileNames> names = obtain_names(run.console, *command, kWriterPrompts);
  if (!names) return kExitSuccess;
  run.names = std::move(*names);
  if (const auto problem = stream_name_problem(run.names.input_name, run.names.output_name)) {
    return usage_error(platform, kAbout, *problem);
  }
  print_line(run.console, {"Input: ", run.names.input_name, "   Output: ", run.names.output_name});

  parse_directives(command->rest, run.pack.header, run.limits);

  run.bbs_id = board_id(run.names.output_name);
  print_line(run.console, {"Building REP Packet for ", run.bbs_id, " BBS"});
  print_line(run.console);

  open_text_input(run.input, platform, run.names.input_name);
  // Replacing the input with the packet would destroy the text being read,
  // and console lines or diagnostics written into the packet would corrupt it.
  if (names_same_file(run.input, run.names.output_name)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kWriterSameFile);
  }
  if (is_console_file(platform, run.names.output_name)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kWriterConsoleFile);
  }
  // A run told to end while it writes the packet first cuts it back to
  // whole messages.
  platform.begin_deferred_termination();
  open_packer(run.pack, platform, run.names.output_name, run.bbs_id);

  pack_messages(run);

  close_text_input(run.input);
  // A full disk must be reported before the end line, never after it.
  close_packer(run.pack);
  platform.end_deferred_termination();
  print_line(run.console);
  print_line(run.console, {"---End of File---"});
  return kExitSuccess;
}

}  // namespace

StartStamp start_stamp(const ClockReading& clock) {
  constexpr int kSecondsPerDay = 24 * 60 * 60;
  int seconds = clock.hour * 3600 + clock.minute * 60 + clock.second + (clock.hundredths >= 50 ? 1 : 0);
  // Rounding must not carry the time into a day that the date does not show.
  if (seconds >= kSecondsPerDay) seconds = kSecondsPerDay - 60;
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", clock.month % 100, clock.day % 100, clock.year % 100);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60);
  return StartStamp{date, time};
}

int run_quillpack(Platform& platform, const std::vector<std::string>& arguments) {
  WriterRun run;
  open_console(run.console, platform);
  const StopContext context{kWriterModule,
                            kWriterProgram,
                            Site::kWriterStorage,
                            &run.names,
                            [](void* r) { return text_line_number(static_cast<WriterRun*>(r)->input); },
                            &run};
  return run_with_error_stop(
      run.console, context, [&] { return write_packet(run, platform, arguments); },
      [&run] {
        close_text_input(run.input);
        close_packer_at_whole_message(run.pack);
      });
}

}  // namespace quill
