#include "quillpack/writer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/about.h"
#include "common/board_text.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/cp437.h"
#include "common/error_stop.h"
#include "common/header_layout.h"
#include "common/packet.h"
#include "common/text.h"
#include "common/text_input.h"
#include "quillpack/board.h"
#include "quillpack/directives.h"
#include "quillpack/packer.h"
#include "quillpack/warnings.h"

namespace quill {
namespace {

// Below three lines a message has no room for a line of its own; each
// message then takes one input line instead of none.
constexpr int kFewestLines = 3;

// The plain lines taken at a time, at most: a message of the default limit
// in one run, and the lines of a long message in few, each run's set-up
// shared by more of them.
constexpr std::size_t kPlainRun = 256;

// A field whose value may be longer than the field holds: how warnings
// name it, and the line that gives it whole under --qwke.
struct LongField {
  TextField field;
  std::string_view name;
  std::string_view qwke_key;  // empty: none
};

// In the order the extended format wants its lines.
constexpr LongField kLongFields[] = {
    {TextField::kFrom, "sender", "From: "},
    {TextField::kTo, "addressee", "To: "},
    {TextField::kSubject, "subject", "Subject: "},
    {TextField::kReference, "reference", ""},
};

// The longest value a --qwke line gives.
constexpr std::size_t kLongestQwkeValue = 71;

struct WriterRun {
  Console console;
  Warnings warnings;
  PackerState pack;
  LineLimits limits;
  // An input line that had to be put together or cut.
  std::string line_storage;
  FileNames names;
  std::string bbs_id;
  TextInputFile input;
  bool qwke = false;
  bool zip = false;             // -z, or --board with a packet not named .MSG
  std::optional<Board> board;   // --board: the board packed for
  bool bytes = false;           // -b: the text's bytes as they are
  std::string converted;        // the line read last, in code page 437
  bool converted_last = false;  // whether the line taken last was converted from UTF-8
  // The warning about a sender given on the command line too long for its
  // field, told when a message first takes it (a header line that sets its
  // own sender does not).
  std::string command_line_sender_note;
  // The values in effect too long for their fields, whole (empty when one
  // fits): the lines --qwke begins each message with.
  std::string long_values[std::size(kTextFields)];
  DirectiveNotes notes;                     // of the header line read last
  std::string_view plain_lines[kPlainRun];  // a run of them, taken as they are
  long messages = 0;                        // header lines taken
};

// The text fields a header line starts afresh, with their long values.
constexpr TextField kFieldsOfEachMessage[] = {TextField::kTo, TextField::kSubject, TextField::kReference};

bool is_field_of_each_message(TextField field) {
  return std::find(std::begin(kFieldsOfEachMessage), std::end(kFieldsOfEachMessage), field) !=
         std::end(kFieldsOfEachMessage);
}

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

// The number of the reply text's line read last, or 0 for the command line.
long line_of(WriterRun& run, bool from_text) { return from_text ? text_line_number(run.input) : 0; }

// A line of the text (or the command line) as the packet takes it, before
// any other rule looks at it: a line in UTF-8 in code page 437, with a
// warning for each character it has no form for; any other line as it is.
std::string_view in_cp437(WriterRun& run, std::string_view line, bool from_text) {
  int unmapped = 0;
  run.converted_last = false;
  // Most lines are ASCII, which the reading has seen already.
  if (run.bytes || (from_text && run.input.line_is_ascii)) return line;
  if (!utf8_line_to_cp437(line, run.converted, unmapped)) return line;
  run.converted_last = true;
  if (unmapped > 0) {
    warn(run.warnings, line_of(run, from_text),
         (unmapped == 1 ? std::string("a character has") : std::to_string(unmapped) + " characters have") +
             " no form in the PC character set (code page 437) and became '?'");
  }
  return run.converted;
}

// What a value too long for its field becomes, to be told; nothing when
// --qwke gives it whole.
std::optional<std::string> cut_note(const WriterRun& run, const LongField& f, const std::string& whole) {
  const auto width = static_cast<std::size_t>(spot_of(f.field).width);
  if (f.qwke_key.empty() || !run.qwke) {
    std::string what = "the " + std::string(f.name) + " is cut to " + std::to_string(width) +
                       " bytes: " + quoted(run.warnings, whole.substr(0, width));
    if (!f.qwke_key.empty()) what += "; --qwke keeps it whole";
    return what;
  }
  if (whole.size() <= kLongestQwkeValue) return std::nullopt;
  return "the " + std::string(f.name) + " is cut to " + std::to_string(kLongestQwkeValue) + " bytes in its " +
         std::string(f.qwke_key.substr(0, f.qwke_key.size() - 1)) +
         " line: " + quoted(run.warnings, whole.substr(0, kLongestQwkeValue));
}

// The common header line: no value cut, no key unknown, and no field it
// sets holding a long value that the value given now ends. Nothing to tell
// or to keep then. (The fields a header line starts afresh hold none.)
bool tells_nothing(const WriterRun& run, const DirectiveNotes& notes) {
  if (notes.cut != 0 || !notes.unknown_keys.empty()) return false;
  for (const TextField field : kTextFields) {
    if (is_field_of_each_message(field)) continue;
    if (notes.was_set(field) && !run.long_values[static_cast<std::size_t>(field)].empty()) return false;
  }
  return true;
}

// Tells what the directives of a header line (from_text) or of the command
// line gave that the header does not hold, and keeps the whole values for
// --qwke.
void take_directive_notes(WriterRun& run, const DirectiveNotes& notes, bool from_text) {
  for (const LongField& f : kLongFields) {
    if (!notes.was_set(f.field)) continue;
    // Such a value on the command line reaches no message, cut or not.
    if (!from_text && is_field_of_each_message(f.field)) continue;
    const std::string_view whole = notes.whole_value(f.field);
    std::string& long_value = run.long_values[static_cast<std::size_t>(f.field)];
    if (!whole.empty() || !long_value.empty()) long_value = whole;
    if (!from_text) run.command_line_sender_note.clear();
    if (whole.empty()) continue;
    const std::optional<std::string> what = cut_note(run, f, std::string(whole));
    if (!what) continue;
    // The sender of the command line is told once a message takes it.
    if (!from_text) {
      run.command_line_sender_note = *what;
      continue;
    }
    warn(run.warnings, line_of(run, from_text), *what);
  }
  for (const DirectiveNotes::UnknownKey& unknown : notes.unknown_keys) {
    const std::string key = unknown.word.substr(0, unknown.word.find_first_of(":="));
    warn(run.warnings, line_of(run, from_text),
         quoted(run.warnings, key) + " is no directive: " + quoted(run.warnings, unknown.word) +
             " is part of the " + std::string(unknown.directive) + " value");
  }
}

// Packed for a board: the conference a CONF value names there, by number
// or by name, and what the board makes of the message in it.
void take_board(WriterRun& run, const DirectiveNotes& notes) {
  const Board& board = *run.board;
  MessageHeader& header = run.pack.header;
  const long line = text_line_number(run.input);
  if (!notes.conference.empty()) {
    const ConferenceChoice choice = choose_conference(board, notes.conference);
    if (choice.number) set_conference(header, *choice.number);
    if (!choice.warning.empty()) {
      // Where the value does not show what the message keeps, say it.
      std::string_view value = notes.conference;
      const std::string_view kept = without_blanks(field_text(header, header::kConferenceText));
      warn(run.warnings, line,
           choice.warning +
               (take_word(value) == kept ? "" : "; the message is for conference " + std::string(kept)));
    }
  }
  const unsigned conference = decode_uint16(field_of(header.block, header::kConferenceNumber));
  // A message without a CONF goes where the board keeps no conference too.
  if (notes.conference.empty()) {
    const std::string missing = missing_conference(board, conference);
    if (!missing.empty()) warn(run.warnings, line, missing);
  }
  const bool is_private = field_of(header.block, header::kStatus)[0] == '*';
  const std::string refused = refusal(board, conference, is_private);
  if (!refused.empty()) warn(run.warnings, line, refused);
}

// What a header line's message takes that a board would trip over.
void tell_about_the_message(WriterRun& run, const DirectiveNotes& notes) {
  if (!notes.was_set(TextField::kFrom) && !run.command_line_sender_note.empty()) {
    // Told as a warning about the command line, where the value was given.
    Warnings about_command_line = run.warnings;
    about_command_line.file = {};
    warn(about_command_line, 0, run.command_line_sender_note);
    run.command_line_sender_note.clear();
  }
  const std::string_view to = field_text(run.pack.header, header::kTo);
  if (to.find_first_not_of(' ') == std::string_view::npos) {
    warn(run.warnings, text_line_number(run.input),
         "the message has no addressee (no TO: value): a board posts it to nobody");
  }
}

// The console's line for a message: its subject, from whom and to whom.
constexpr LayoutItem kHeaderConsoleItems[] = {layout::field(header::kSubject), layout::text(" "),
                                              layout::field(header::kFrom), layout::text(" to "),
                                              layout::field(header::kTo)};
constexpr LayoutLine kHeaderConsoleLines[] = {kHeaderConsoleItems};
constexpr FixedLines kHeaderConsoleLine = fix_lines(kHeaderConsoleLines);

void begin_header(WriterRun& run, std::string_view line) {
  MessageHeader& header = run.pack.header;
  reset_message_fields(header);
  // The fields a header line starts afresh start without a long value too.
  for (const TextField field : kFieldsOfEachMessage) {
    run.long_values[static_cast<std::size_t>(field)].clear();
  }
  DirectiveNotes& notes = run.notes;
  parse_directives(line.substr(1), header, run.limits, notes, run.converted_last);
  ++run.messages;
  print_layout<kHeaderConsoleLine>(run.console, header.block, classify_block(header.block));
  if (!tells_nothing(run, notes)) take_directive_notes(run, notes, true);
  if (run.board) take_board(run, notes);
  tell_about_the_message(run, notes);
}

// The byte 0xE3 inside a line as the packet takes it ends a line there.
void tell_separators(WriterRun& run, std::string_view line) {
  const auto separators = std::count(line.begin(), line.end(), kLineSeparator);
  if (separators == 0) return;
  warn(run.warnings, text_line_number(run.input),
       "the line holds the byte 0xE3, which ends a line in a packet: it is split there into " +
           std::to_string(separators + 1) + " lines");
}

// The body line read last as the message stores it: an empty line is one
// blank, then a line longer than the line length limit is cut there (the
// blank too, under a limit of 0; any line, under a negative limit, stops
// the run).
std::string_view body_line(WriterRun& run, std::string_view read) {
  // The common line: ASCII, which the reading has seen, neither empty nor
  // too long.
  if (run.input.line_is_ascii && !read.empty() && text_length(read) <= run.limits.max_line_length) {
    run.converted_last = false;
    return read;
  }
  std::string_view line = in_cp437(run, read, true);
  const bool empty = line.empty();
  if (empty) line = " ";
  if (text_length(line) > run.limits.max_line_length) {
    const std::size_t length = line.size();
    line = text_left(line, run.limits.max_line_length, Site::kBodyLineCut);
    if (!empty) {
      warn(run.warnings, text_line_number(run.input),
           "a line of " + std::to_string(length) + " bytes is cut to the line length limit, " +
               std::to_string(run.limits.max_line_length));
    }
  }
  // A line converted from UTF-8 holds no separator; one kept as its bytes
  // may.
  if (!run.input.line_is_ascii && !run.converted_last) tell_separators(run, line);
  return line;
}

// A new message, begun under --qwke with a line for each field too long
// for the header, and an empty line after them; they count as no line of
// the text.
void begin_message(WriterRun& run) {
  start_message(run.pack);
  if (!run.qwke) return;
  bool any = false;
  for (const LongField& f : kLongFields) {
    const std::string& whole = run.long_values[static_cast<std::size_t>(f.field)];
    if (f.qwke_key.empty() || whole.empty()) continue;
    add_line(run.pack, std::string(f.qwke_key) + whole.substr(0, kLongestQwkeValue));
    any = true;
  }
  if (any) add_line(run.pack, "");
}

// Writes the message whose header line was just read, continuing it into
// further messages at the line limit. Returns the "#" line that ended it,
// or nothing when the input ended; the line stays valid until the input is
// read again.
// Every body line passes here: what it calls is folded into it.
__attribute__((flatten)) std::optional<std::string_view> write_message(WriterRun& run) {
  PackerState& pack = run.pack;
  const int max_lines = std::max<int>(run.limits.max_lines, kFewestLines);
  // The longest line stored as it is: within the line length limit, and
  // short enough to take its separator (add_line).
  const std::size_t longest =
      static_cast<std::size_t>(std::clamp<int>(run.limits.max_line_length, 0, kMaxTextLength - 1));
  begin_message(run);
  int line_count = 0;  // body lines taken from the text into this message
  std::string_view* const plain = run.plain_lines;
  for (;;) {
    // Most lines are taken as they are, a run at a time: plain lines that
    // the message takes before it is full, as many as the body has room
    // for without a write, so that nothing that could stop the run, or be
    // told, meets one of them. A plain "#" line ends the run, and the
    // message: it is what body_line would make of it.
    const int left = max_lines - 2 - line_count;
    if (left > 0 && longest > 0) {
      const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(
          std::min<std::size_t>(kPlainRun, static_cast<std::size_t>(left)), body_room(pack) / (longest + 1)));
      const std::size_t taken = read_plain_lines(run.input, plain, most, longest, '#');
      const bool ends_message = taken > 0 && plain[taken - 1].front() == '#';
      const std::size_t lines = taken - (ends_message ? 1 : 0);
      add_lines(pack, plain, lines);
      line_count += static_cast<int>(lines);
      if (ends_message) {
        run.converted_last = false;
        finish_message(pack);
        return plain[taken - 1];
      }
      // A run cut short ends before a line that is not plain.
      if (taken == most && taken > 0) continue;
    }
    const std::optional<std::string_view> read = next_text_line(run.input, run.line_storage);
    if (!read) {
      finish_message(pack);
      return std::nullopt;
    }
    const std::string_view line = body_line(run, *read);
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
      begin_message(run);
      line_count = 0;
    }
    ++line_count;
    add_line(pack, line);
  }
}

// The next header line; the lines before it are passed over.
std::optional<std::string_view> seek_header(WriterRun& run) {
  for (;;) {
    const std::optional<std::string_view> line = read_line_starting_with(run.input, '#', run.line_storage);
    if (!line) return line;
    const std::string_view header = in_cp437(run, *line, true);
    if (is_header_line(header)) return header;
  }
}

// A "#" line that ends a message may begin the next one; after one too
// short to begin one, the lines are passed over up to the next header line.
void pack_messages(WriterRun& run) {
  std::optional<std::string_view> line = seek_header(run);
  while (line) {
    begin_header(run, *line);
    line = write_message(run);
    if (!line || is_header_line(*line)) continue;
    if (!run.warnings.told) {
      line = seek_header(run);
      continue;
    }
    const long short_line = text_line_number(run.input);
    const std::string shown = quoted(run.warnings, *line);
    line = seek_header(run);
    const long passed = text_line_number(run.input) - (line ? 1 : 0) - short_line;
    warn(run.warnings, short_line,
         shown + " ends the message but is too short to begin one (4 bytes at least): " +
             (passed == 1 ? std::string("the line after it is")
                          : std::to_string(passed) + " lines after it are") +
             " passed over");
  }
}

// Warnings about the packet as a whole name the packet.
Warnings about_the_packet(const WriterRun& run) {
  Warnings about = run.warnings;
  about.file = run.names.output_name;
  return about;
}

// Boards take a packet whose block 1 holds their id, of 8 characters at
// most; the block holds 128.
void tell_about_the_board_id(WriterRun& run) {
  constexpr std::size_t kLongestBoardId = 8;
  const std::size_t length = run.bbs_id.size();
  if (length <= kLongestBoardId) return;
  std::string what = "the board id " + quoted(run.warnings, run.bbs_id.substr(0, 32)) +
                     (length > 32 ? "..." : "") + " is " + std::to_string(length) +
                     " characters long, and boards take 8 at most";
  if (length > static_cast<std::size_t>(kBlockSize)) {
    what += "; block 1 holds its first " + std::to_string(kBlockSize);
  }
  warn(about_the_packet(run), 0, what + ": name the packet after the board, BOARDID.MSG");
}

// The archive the packet is written in with -z: its one member is named
// after the board, as boards look for it. Without -z, a packet named like
// an archive is worth a word: a board would not take it.
PacketArchive archive_of(WriterRun& run, const ClockReading& clock) {
  if (!run.zip) {
    if (run.names.output_name.ends_with(".REP")) {
      warn(about_the_packet(run), 0, "boards expect a zip archive in a .REP file; -z writes one");
    }
    return {};
  }
  return PacketArchive{run.bbs_id + ".MSG",
                       ZipTime{clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second}};
}

// What the text as a whole gave cause to tell, once it is read.
void tell_about_the_text(WriterRun& run) {
  if (run.input.mark_before_more) {
    warn(run.warnings, text_line_number(run.input) + (run.input.mark_at_line_start ? 1 : 0),
         "the text ends at a Ctrl-Z (0x1A); what follows it is not read");
  }
  if (run.messages == 0) {
    warn(run.warnings, 0, "the text holds no message: no line starts with \"#\" and has 4 bytes at least");
  }
}

constexpr OptionSpec kOptions[] = {
    {'h', "help", Option::kHelp},   {'V', "version", Option::kVersion},
    {'q', "quiet", Option::kQuiet}, {'w', "no-warnings", Option::kNoWarnings},
    {'b', "bytes", Option::kBytes}, {'z', "zip", Option::kZip},
    {0, "qwke", Option::kQwke},     {0, "board", Option::kBoard, true},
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
    "Directives (KEY:value or KEY=value): CONF or CNF, FROM or FR, SUBJ, SUB or\n"
    "SUBJECT, TO, REF, LCX (lines per message, 95), LLX (characters per line,\n"
    "150); PVT as the first word makes the message private. Of the directives\n"
    "after the two names, FROM, LCX and LLX hold for the whole run. A missing\n"
    "name is asked for; an empty answer ends the run. The board id is the packet\n"
    "name without directories and extension.\n"
    "A TEXT-FILE of \"-\" is standard input; the packet must then be named.\n"
    "\n"
    "A line in UTF-8 is written in the PC character set (code page 437), which\n"
    "boards and readers expect; any other line as its bytes are.\n"
    "\n"
    "A value too long for its field, a line too long, a word with a key that is\n"
    "no directive's and other things changed or left out are told as warnings\n"
    "on standard error.\n"
    "\n"
    "Options, before the names:\n"
    "  -q, --quiet        no console lines; errors and warnings are still told\n"
    "  -w, --no-warnings  no warnings\n"
    "  -b, --bytes        the text's bytes as they are: no UTF-8 to code page 437\n"
    "  -z, --zip          write the packet inside a zip archive, as boards take it:\n"
    "                     quillpack -z replies.txt home.rep\n"
    "      --qwke         addressees, senders and subjects longer than their\n"
    "                     25-byte fields also in To:, From: and Subject: lines at\n"
    "                     the top of the body, whole (extended format, QWKE)\n"
    "      --board FILE   pack for the board whose download packet FILE is: its id,\n"
    "                     the packet <id>.rep zipped when none is named, --qwke\n"
    "                     where it sends TOREADER.EXT, CONF: by conference name too\n"
    "  -h, --help         this text\n"
    "  -V, --version      the version\n"
    "  --                 the end of the options: a name after it may start with \"-\"\n"
    "\n"
    "Exit status: 0 done, 1 an error stop or *Break*, 2 a command line it does not\n"
    "take. See quillpack(1), and quill(5) for the text and the packet.\n";

constexpr AboutProgram kAbout{kWriterProgram, kUsage, kOptions};

// Names that cannot be, told before anything else is done: the packet is
// never standard output (it is cut back and locked, which only a file
// allows), and a text read from standard input leaves no input for asking
// the packet's name.
constexpr std::string_view kNameThePacketToo = "name the packet too: the text is read from standard input";

std::optional<std::string_view> stream_name_problem(std::string_view text, std::string_view packet) {
  if (packet == kStandardStreamName) return "the packet cannot be standard output: name a file";
  if (text == kStandardStreamName && is_missing_name(packet)) return kNameThePacketToo;
  return std::nullopt;
}

// The board of --board, from its download packet. A stop while the packet
// is read names it, as the input: it is read before the names are known.
Board read_board(WriterRun& run, Platform& platform, std::string_view packet) {
  run.names.input_name = upper_ascii(packet);
  Board board = quill::read_board(platform, packet, Site::kReadBoard);
  run.names = {};
  return board;
}

void take_options(WriterRun& run, Platform& platform, const CommandLine& command) {
  run.console.shows_lines = !command.has(Option::kQuiet);
  run.warnings = Warnings{&run.console, !command.has(Option::kNoWarnings), kWriterProgram, {}};
  run.qwke = command.has(Option::kQwke);
  run.zip = command.has(Option::kZip);
  run.bytes = command.has(Option::kBytes);
  run.console.shows_cp437_as_utf8 = !run.bytes && platform.locale_is_utf8();
}

// The text read and the packet written, from the files' opening to their
// closing.
void pack_files(WriterRun& run, Platform& platform, const ClockReading& clock) {
  if (run.names.input_path == kStandardStreamName) {
    // The text is what standard input holds after any answers read from it.
    const InputRest rest = take_input_rest(run.console);
    open_text_input(run.input, platform, run.names.input_path, &rest);
  } else {
    open_text_input(run.input, platform, run.names.input_path);
  }
  // Replacing the input with the packet would destroy the text being read.
  if (names_same_file(run.input, run.names.output_path)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kWriterSameFile);
  }
  // A run told to end while it writes the packet first cuts it back to
  // whole messages.
  platform.begin_deferred_termination();
  open_packer(run.pack, platform, run.names.output_path, run.bbs_id, archive_of(run, clock));
  tell_about_the_board_id(run);

  pack_messages(run);
  tell_about_the_text(run);

  close_text_input(run.input);
  // A full disk must be reported before the end line, never after it.
  close_packer(run.pack);
  platform.end_deferred_termination();
}

int write_packet(WriterRun& run, Platform& platform, const std::vector<std::string>& arguments) {
  int status = kExitSuccess;
  const std::optional<CommandLine> command = read_command_line(platform, arguments, kAbout, status);
  if (!command) return status;
  if (const auto problem = stream_name_problem(command->input_name, command->output_name)) {
    return usage_error(platform, kAbout, *problem);
  }
  take_options(run, platform, *command);

  print_line(run.console);
  print_line(run.console, {"QUILLPACK-V6"});
  print_line(run.console, {"QWK reply packet writer"});
  print_line(run.console);

  const ClockReading clock = platform.read_clock();
  const StartStamp stamp = start_stamp(clock);
  run.pack.header = default_header(stamp);

  // Packed for a board, the packet is named after it when no name is given,
  // as the archive it takes.
  CommandLine named = *command;
  if (command->has(Option::kBoard)) {
    run.board = read_board(run, platform, command->values_of(Option::kBoard).back());
    if (is_missing_name(named.output_name)) {
      named.output_name = board_packet_name(*run.board);
    }
    run.zip = run.zip || !upper_ascii(named.output_name).ends_with(".MSG");
    run.qwke = run.qwke || run.board->toreader.has_value();
    run.notes.keeps_conference = true;
  }
  ObtainedNames obtained = obtain_names(run.console, named, kWriterPrompts, true, kNameThePacketToo);
  if (!obtained.usage_problem.empty()) return usage_error(platform, kAbout, obtained.usage_problem);
  if (!obtained.names) return kExitSuccess;
  run.names = std::move(*obtained.names);
  if (const auto problem = stream_name_problem(run.names.input_path, run.names.output_path)) {
    return usage_error(platform, kAbout, *problem);
  }
  // Console lines or diagnostics written into the text or the packet
  // would corrupt it.
  refuse_console_files(run.console, run.names, Site::kWriterConsoleInput, Site::kWriterConsoleFile);
  print_line(run.console, {"Input: ", run.names.input_name, "   Output: ", run.names.output_name});

  DirectiveNotes notes;
  const std::string_view directives = in_cp437(run, command->rest, false);
  parse_directives(directives, run.pack.header, run.limits, notes, run.converted_last);
  take_directive_notes(run, notes, false);
  run.warnings.file = run.names.input_name;

  run.bbs_id =
      run.board ? upper_ascii(without_blanks(run.board->control.board_id)) : board_id(run.names.output_name);
  print_line(run.console, {"Building REP Packet for ", run.bbs_id, " BBS"});
  print_line(run.console);

  pack_files(run, platform, clock);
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
