#include "quillscan/reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/about.h"
#include "common/board.h"
#include "common/board_text.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/cp437.h"
#include "common/download_packet.h"
#include "common/error_stop.h"
#include "common/header_layout.h"
#include "common/number.h"
#include "common/packet.h"
#include "common/text.h"
#include "common/text_output.h"
#include "quillscan/download_reader.h"
#include "quillscan/extractor.h"
#include "quillscan/packet_check.h"
#include "quillscan/starters.h"

namespace quill {
namespace {

struct ReaderRun {
  Console console;
  FileNames names;
  InputFile input;
  ScanState scan;
  MessageHeader header;
  TextOutputFile listing;
  bool lists = true;  // -c: the packet is checked only
  // What a board would make of the packet, told once it is walked.
  std::vector<PacketProblem> problems;
  GoodFields good_fields;  // of the headers checked so far
  long whole_blocks = 0;   // the blocks a board sees: the length's whole 128 bytes
  long messages = 0;
  std::optional<Board> board;  // --board: the board the packet is checked for
};

// The report of a message's header: every field shown with all its bytes.
constexpr LayoutItem kDateLine[] = {layout::text("Date: "),
                                    layout::field(header::kDate),
                                    layout::text(" ("),
                                    layout::field(header::kTime),
                                    layout::text(")"),
                                    layout::tab(kReportColumn),
                                    layout::text("Number: Unassigned      Ref: "),
                                    layout::field_or(header::kReference, "0       ", "NONE")};
constexpr LayoutItem kToLine[] = {layout::text("  To: "), layout::field(header::kTo)};
constexpr LayoutItem kFromLine[] = {layout::text("From: "), layout::field(header::kFrom)};
constexpr LayoutItem kSubjectLine[] = {layout::text("Subj: "), layout::field(header::kSubject)};
constexpr LayoutItem kStatusLine[] = {layout::text("Read: Not Posted"), layout::tab(kReportColumn),
                                      layout::text("Status: "),
                                      layout::choice(header::kStatus, "*", "PRIVATE", "PUBLIC")};
constexpr LayoutItem kConferenceLine[] = {layout::text("Conf: "), layout::field(header::kConferenceText)};
constexpr LayoutLine kReportLines[] = {kDateLine,   kToLine,         kFromLine, kSubjectLine,
                                       kStatusLine, kConferenceLine, {}};
constexpr FixedLines kReport = fix_lines(kReportLines);

// The console's line for a message.
constexpr LayoutItem kConsoleItems[] = {layout::text("To: "), layout::field(header::kTo),
                                        layout::text("Subj: "), layout::field(header::kSubject)};
constexpr LayoutLine kConsoleLines[] = {kConsoleItems};
constexpr FixedLines kConsoleLine = fix_lines(kConsoleLines);

// One message at the header block `current_block`: checked, listed, and
// the walk moved on to the next header, by the block count.
void list_message(ReaderRun& run) {
  ScanState& scan = run.scan;
  // A copy: the body's blocks may take the buffer's room.
  run.header = read_header(scan);
  const MessageHeader& h = run.header;
  ++run.messages;
  const std::optional<long> block_count = plain_block_count(h);
  // A header block that the packet's end cuts short is told by the length.
  if (scan.current_block <= run.whole_blocks) {
    check_header(h, block_count, run.messages, scan.current_block, run.whole_blocks, run.problems,
                 run.good_fields);
    if (run.board) check_for_board(h, *run.board, run.messages, scan.current_block, run.problems);
  }
  const BlockBytes bytes = classify_block(h.block);
  if (run.lists) print_layout<kReport>(run.listing, h.block, bytes);
  print_layout<kConsoleLine>(run.console, h.block, bytes);
  start_message(scan, h, block_count);
  if (!run.lists) {
    skip_body(scan);
    return;
  }
  list_body_lines(scan, run.listing);
  // A line of one blank closes the message.
  add_line_text(run.listing, " ");
  end_line(run.listing);
}

// The problems, one line each on standard error, in code page 437 shown as
// the console shows it; the exit status they give.
int tell_problems(ReaderRun& run) {
  flush_console(run.console);
  for (PacketProblem& problem : run.problems) {
    if (run.console.shows_cp437_as_utf8) problem.what = cp437_as_utf8(problem.what);
    run.console.platform->write_errors(problem_line(kReaderProgram, run.names.input_name, problem));
  }
  return run.problems.empty() ? kExitSuccess : kExitProblems;
}

// The checks of the packet as a whole, which need no walk.
void check_packet(ReaderRun& run) {
  const std::uint64_t length = packet_length(run.scan.packet);
  run.whole_blocks = static_cast<long>(length / kBlockSize);
  check_packet_length(length, run.problems);
  check_has_messages(run.whole_blocks, run.problems);
  // The board id is the board's, or the packet's name gives it; a packet
  // read from standard input has no name to hold it to.
  if (run.whole_blocks >= 1 && run.board) {
    check_board_block(read_packet_block(run.scan.packet, 1), without_blanks(run.board->control.board_id),
                      run.problems);
  } else if (run.whole_blocks >= 1 && run.names.input_path != kStandardStreamName) {
    check_board_block(read_packet_block(run.scan.packet, 1), board_id(run.names.input_name), run.problems);
  }
}

// The listing's file, made only once nothing stands against it.
void open_listing(ReaderRun& run, Platform& platform) {
  // Replacing the packet with its listing would destroy it.
  if (run.names.output_path != kStandardStreamName && names_same_file(run.input, run.names.output_path)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kReaderSameFile);
  }
  open_text_output(run.listing, platform, run.names.output_path);
  run.listing.shows_cp437_as_utf8 = run.console.shows_cp437_as_utf8;
}

constexpr OptionSpec kOptions[] = {
    {'h', "help", Option::kHelp},
    {'V', "version", Option::kVersion},
    {'q', "quiet", Option::kQuiet},
    {'b', "bytes", Option::kBytes},
    {'c', "check", Option::kCheck},
    {'C', "conference", Option::kConference, true},
    {'m', "message", Option::kMessage, true},
    {0, "personal", Option::kPersonal},
    {'k', "kludges", Option::kKludges},
    {0, "reply", Option::kReply, true},
    {0, "board", Option::kBoard, true},
};

// The options that choose among a download packet's messages.
bool selects_download(const CommandLine& command) {
  return command.has(Option::kConference) || command.has(Option::kMessage) ||
         command.has(Option::kPersonal) || command.has(Option::kKludges);
}

constexpr std::string_view kUsage =
    "Usage: quillscan [OPTION]... [PACKET-FILE [LISTING-FILE]]\n"
    "\n"
    "       quillscan -c [OPTION]... [PACKET-FILE]\n"
    "\n"
    "Lists a QWK reply packet as text: for each message a seven-line report of\n"
    "its header (date and time, reference, addressee, sender, subject, status,\n"
    "conference), then its body lines. The listing file is created or replaced;\n"
    "its lines end in CR LF. A missing name is asked for; an empty answer ends\n"
    "the run. A PACKET-FILE of \"-\" is standard input (the listing must then be\n"
    "named); a LISTING-FILE of \"-\" is standard output, with no console lines:\n"
    "  quillscan HOME.MSG - | less\n"
    "\n"
    "A board's download packet (BBSID.QWK, an archive holding CONTROL.DAT, or an\n"
    "unpacked MESSAGES.DAT) is listed too: the board and its conferences, then\n"
    "each message, with one console line for each conference listed.\n"
    "\n"
    "Where the locale's character set is UTF-8, the packet's bytes from 0x80 up,\n"
    "in the PC character set (code page 437), are shown as their characters.\n"
    "\n"
    "Options, before the names:\n"
    "  -q, --quiet      no console lines; errors are still told\n"
    "  -b, --bytes      the packet's bytes as they are, whatever the locale\n"
    "  -c, --check      check the packet only: no listing, no console lines\n"
    "  -h, --help       this text\n"
    "  -V, --version    the version\n"
    "  --               the end of the options: a name after it may start with \"-\"\n"
    "For a download packet:\n"
    "  -C, --conference N|NAME  only the messages of this conference (repeatable)\n"
    "  -m, --message N          only this message (repeatable)\n"
    "      --personal           only the messages to the packet's user\n"
    "  -k, --kludges            also the lines at the top of each body and the\n"
    "                           deleted messages\n"
    "      --reply LIST         instead of a listing, start a reply to each message\n"
    "                           LIST names (345,350; 1:345; personal), appended to\n"
    "                           the second file, a reply text for quillpack\n"
    "For a reply packet:\n"
    "      --board FILE         check it for the board whose download packet FILE is:\n"
    "                           its board id, its conferences and what they take\n"
    "\n"
    "After the listing, each problem a board would meet in the packet (its length,\n"
    "its board block, a header's block count, status, conference, date, time or\n"
    "addressee) is told on standard error.\n"
    "\n"
    "Exit status: 0 done, 1 an error stop or *Break*, 2 a command line it does not\n"
    "take, 3 done, with problems told. See quillscan(1), and quill(5) for the packet.\n";

constexpr AboutProgram kAbout{kReaderProgram, kUsage, kOptions};

constexpr std::string_view kNameTheListingToo =
    "name the listing too: the packet is read from standard input";

// A packet read from standard input leaves no input for asking the
// listing's name.
std::optional<std::string_view> stream_name_problem(const CommandLine& command) {
  if (command.input_name == kStandardStreamName && is_missing_name(command.output_name) &&
      !command.has(Option::kCheck)) {
    return kNameTheListingToo;
  }
  return std::nullopt;
}

// A board's download packet, listed and checked.
int list_download_packet(ReaderRun& run, Platform& platform, const CommandLine& command) {
  DownloadOptions options;
  options.lists = run.lists;
  options.kludges = command.has(Option::kKludges);
  options.conferences = command.values_of(Option::kConference);
  options.numbers = command.values_of(Option::kMessage);
  options.personal = command.has(Option::kPersonal);
  DownloadRun download{run.console,
                       run.input,
                       run.names.input_path,
                       options,
                       [&]() -> TextOutputFile& {
                         open_listing(run, platform);
                         return run.listing;
                       },
                       run.problems,
                       {}};
  list_download(download);
  close_input_file(run.input);
  if (!download.usage_problem.empty()) return usage_error(platform, kAbout, download.usage_problem);
  if (run.lists) close_text_output(run.listing);
  return tell_problems(run);
}

// Replies started for messages of a download packet, appended to a reply text.
int append_reply_starters(ReaderRun& run, Platform& platform, const CommandLine& command) {
  if (!is_download_packet(run.input, run.names.input_path)) {
    close_input_file(run.input);
    return usage_error(platform, kAbout, "--reply takes a board's download packet");
  }
  const std::string list = command.values_of(Option::kReply).back();
  StarterRun starters{run.console,    run.input, run.names, list, run.console.shows_cp437_as_utf8,
                      kReaderProgram, {}};
  append_starters(starters);
  close_input_file(run.input);
  if (!starters.usage_problem.empty()) return usage_error(platform, kAbout, starters.usage_problem);
  return kExitSuccess;
}

int list_packet(ReaderRun& run, Platform& platform, const std::vector<std::string>& arguments) {
  int status = kExitSuccess;
  const std::optional<CommandLine> command = read_command_line(platform, arguments, kAbout, status);
  if (!command) return status;
  if (const auto problem = stream_name_problem(*command)) return usage_error(platform, kAbout, *problem);
  // A listing on standard output is all that goes there.
  run.lists = !command->has(Option::kCheck);
  run.console.shows_lines =
      !command->has(Option::kQuiet) && run.lists && command->output_name != kStandardStreamName;
  run.console.shows_cp437_as_utf8 = !command->has(Option::kBytes) && platform.locale_is_utf8();

  print_line(run.console);
  print_line(run.console, {"QUILLSCAN-V6"});
  print_line(run.console, {"QWK reply packet lister"});
  print_line(run.console);

  if (command->has(Option::kBoard)) {
    // Read before the names are known: a stop names the board's packet as
    // the input.
    const std::string board = command->values_of(Option::kBoard).back();
    run.names.input_name = upper_ascii(board);
    run.board = read_board(platform, board, Site::kReaderBoard);
    run.names = {};
  }
  ObtainedNames obtained = obtain_names(run.console, *command, kReaderPrompts, run.lists, kNameTheListingToo);
  if (!obtained.usage_problem.empty()) return usage_error(platform, kAbout, obtained.usage_problem);
  if (!obtained.names) return kExitSuccess;
  run.names = std::move(*obtained.names);
  // Console lines written into the packet or the listing would corrupt it.
  // What the console wrote so far goes out here, before any listing byte
  // on standard output; a listing there is all that goes there after it.
  refuse_console_files(run.console, run.names, Site::kReaderConsoleInput, Site::kReaderConsoleFile);
  if (run.lists && run.names.output_path == kStandardStreamName) {
    run.console.shows_lines = false;
    run.console.shows_stop_line = false;
  }

  ScanState& scan = run.scan;
  if (run.names.input_path == kStandardStreamName) {
    // The packet is what standard input holds after any answers read from it.
    const InputRest rest = take_input_rest(run.console);
    open_input_file(run.input, platform, run.names.input_path, &rest);
  } else {
    open_input_file(run.input, platform, run.names.input_path);
  }
  if (run.board && (command->has(Option::kReply) || is_download_packet(run.input, run.names.input_path))) {
    close_input_file(run.input);
    return usage_error(platform, kAbout, "--board is for a reply packet");
  }
  if (command->has(Option::kReply)) return append_reply_starters(run, platform, *command);
  if (is_download_packet(run.input, run.names.input_path))
    return list_download_packet(run, platform, *command);
  if (selects_download(*command)) {
    close_input_file(run.input);
    return usage_error(platform, kAbout, "-C, -m, --personal and -k are for a board's download packet");
  }
  // The member named after the archive, when there are several.
  open_packet_input(
      scan.packet, run.input,
      run.names.input_path == kStandardStreamName ? std::string() : board_id(run.names.input_name));
  scan.total_blocks =
      round_to_int16(static_cast<long double>(packet_length(scan.packet)) / kBlockSize, Site::kPacketSize);
  check_packet(run);
  if (run.lists) open_listing(run, platform);
  // A packet of fewer than two blocks has no message: its listing is
  // empty, so that no listing of an earlier run stands as this one's.
  if (scan.total_blocks >= 2) {
    scan.current_block = 2;
    while (scan.current_block <= scan.total_blocks) list_message(run);
  }
  // A packet member is read to its end, where it is checked, before the
  // end is told.
  finish_packet_input(scan.packet);
  if (scan.total_blocks >= 2) {
    if (run.lists) flush_text_output(run.listing);  // a full disk is told before the end line
    print_line(run.console);
    print_line(run.console, {"---End of File---"});
  }
  close_packet_input(scan.packet);
  close_input_file(run.input);
  if (run.lists) close_text_output(run.listing);
  return tell_problems(run);
}

}  // namespace

int run_quillscan(Platform& platform, const std::vector<std::string>& arguments) {
  ReaderRun run;
  open_console(run.console, platform);
  const StopContext context{kReaderModule, kReaderProgram, Site::kReaderStorage, &run.names};
  return run_with_error_stop(
      run.console, context, [&] { return list_packet(run, platform, arguments); },
      [&run] {
        close_packet_input(run.scan.packet);
        close_input_file(run.input);
        close_text_output(run.listing);
      });
}

}  // namespace quill
