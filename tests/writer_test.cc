#include "quillpack/writer.h"

#include <algorithm>

#include "common/text.h"
#include "tests/expected_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::board_bytes;
using testing::bytes;
using testing::header_bytes;
using testing::HeaderFields;
using testing::message_bytes;

using testing::message_line;
using testing::padded;

const std::string& kBanner = testing::kWriterBanner;
const std::string& kEnd = testing::kEndLines;

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { platform.clock = ClockReading{2026, 12, 22, 14, 5, 59, 50}; }

  int run(const std::string& text, std::vector<std::string> arguments = {"in.txt", "home.msg"}) {
    platform.files["IN.TXT"] = text;
    platform.output.clear();
    return run_quillpack(platform, arguments);
  }
  std::string packet() { return platform.file("HOME.MSG"); }
  std::string intro(std::string_view output = "HOME.MSG", std::string_view board = "HOME") {
    return kBanner + "Input: IN.TXT   Output: " + std::string(output) + "\r\nBuilding REP Packet for " +
           std::string(board) + " BBS\r\n\r\n";
  }

  MemoryPlatform platform;
};

TEST_F(WriterTest, OneMessageWithDefaults) {
  EXPECT_EQ(0, run(bytes("#TO:all\r\nHello\r\n\r\nBye\r\n")));
  HeaderFields h;
  h.to = "ALL";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"Hello", " ", "Bye"}), packet());
  EXPECT_EQ(intro() + message_line("", "", "ALL") + kEnd, platform.output);
  EXPECT_EQ(0, platform.open_count);
}

TEST_F(WriterTest, EveryDirective) {
  run(
      bytes("#pvt to:bob smith from=ann subj:Lunch on Friday conf:12 ref:#812\r\nSee you.\r\n"
            "#CONF:3a TO:x\r\nsecond\r\n"));
  HeaderFields first;
  first.status = "*";
  first.to = "BOB SMITH";
  first.from = "ANN";
  first.subject = "Lunch on Friday";
  first.conference_text = "12";
  first.conference_number = 12;
  first.reference = "812";
  HeaderFields second;  // everything but the sender starts afresh
  second.to = "X";
  second.from = "ANN";
  second.conference_text = "3";
  second.conference_number = 3;
  EXPECT_EQ(board_bytes("HOME") + message_bytes(first, {"See you."}) + message_bytes(second, {"second"}),
            packet());
  EXPECT_EQ(
      intro() + message_line("Lunch on Friday", "ANN", "BOB SMITH") + message_line("", "ANN", "X") + kEnd,
      platform.output);
}

TEST_F(WriterTest, CommandLineDirectivesSetRunWideDefaults) {
  // The sender and the limits outlast the header lines; the addressee does not.
  run(bytes("#TO:a\r\none\r\ntwo\r\nthree!\r\n#TO:b\r\nfour\r\n"),
      {"in.txt", "home.msg", "from:me", "lcx:4", "llx=5", "to:nobody"});
  HeaderFields a;
  a.from = "ME";
  a.to = "A";
  HeaderFields b = a;
  b.to = "B";
  EXPECT_EQ(board_bytes("HOME") +
                message_bytes(a, {"one", "two", "", "--->>> Continued into the next message"}) +
                message_bytes(a, {"three"}) + message_bytes(b, {"four"}),
            packet());
}

TEST_F(WriterTest, AUnixTextPacksLikeTheSameTextWithCrLf) {
  const std::string unix_text = "skipped\n#TO:all SUBJ:Hi there\nHello\n\nBye\n#TO:b\nx\n";
  std::string dos_text;
  for (const char c : unix_text) dos_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  run(unix_text);
  const std::string from_unix = packet();
  run(dos_text);
  EXPECT_EQ(packet(), from_unix);
  HeaderFields all, b;
  all.to = "ALL";
  all.subject = "Hi there";
  b.to = "B";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(all, {"Hello", " ", "Bye"}) + message_bytes(b, {"x"}),
            from_unix);
}

TEST_F(WriterTest, WhichBytesEndALineDependsOnTheFirstLineEnd) {
  HeaderFields a;
  a.to = "A";
  run(bytes("#TO:a\nCR LF\r\nlone CR\rLF\n"));  // Unix: every kind ends a line
  EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {"CR LF", "lone CR", "LF"}), packet());
  run(bytes("#TO:a\r\nan LF\ninside\r\n"));  // DOS: an LF is data
  EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {bytes("an LF\ninside")}), packet());
}

TEST_F(WriterTest, NoHeaderLineGivesTheBoardBlockOnly) {
  EXPECT_EQ(0, run(bytes("just text\r\n#ab\r\nmore\r\n")));
  EXPECT_EQ(board_bytes("HOME"), packet());
  EXPECT_EQ(intro() + kEnd, platform.output);
}

TEST_F(WriterTest, EmptyInput) {
  run("");
  EXPECT_EQ(board_bytes("HOME"), packet());
}

TEST_F(WriterTest, HeaderWithoutBodyGetsABlockHoldingOneSeparator) {
  run(bytes("#TO:a\r\n#TO:b"));
  HeaderFields a, b;
  a.to = "A";
  b.to = "B";
  a.block_count = b.block_count = "2";
  const std::string empty_body = "\xE3" + std::string(127, ' ');
  EXPECT_EQ(board_bytes("HOME") + header_bytes(a) + empty_body + header_bytes(b) + empty_body, packet());
}

std::vector<std::string> numbered(int first, int count) {
  std::vector<std::string> lines;
  for (int i = first; i < first + count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(WriterTest, ContinuationAtTheLineLimit) {
  const std::string more = "--->>> Continued into the next message";
  HeaderFields h;
  h.to = "ALL";
  {
    SCOPED_TRACE("93 lines fit");
    run("#TO:ALL\r\n" + text_of(numbered(1, 93)));
    EXPECT_EQ(board_bytes("HOME") + message_bytes(h, numbered(1, 93)), packet());
  }
  {
    SCOPED_TRACE("the 94th opens a continuation");
    run("#TO:ALL\r\n" + text_of(numbered(1, 94)));
    std::vector<std::string> first = numbered(1, 93);
    first.push_back("");
    first.push_back(more);
    EXPECT_EQ(board_bytes("HOME") + message_bytes(h, first) + message_bytes(h, {"line 94"}), packet());
  }
  {
    SCOPED_TRACE("a header after the 93rd ends the message as it is");
    run("#TO:ALL\r\n" + text_of(numbered(1, 93)) + "#TO:B\r\nx\r\n");
    HeaderFields b;
    b.to = "B";
    EXPECT_EQ(board_bytes("HOME") + message_bytes(h, numbered(1, 93)) + message_bytes(b, {"x"}), packet());
    EXPECT_EQ(intro() + message_line("", "", "ALL") + message_line("", "", "B") + kEnd, platform.output);
  }
  {
    SCOPED_TRACE("so does a short one, and the lines after it are dropped");
    run("#TO:ALL\r\n" + text_of(numbered(1, 93)) + "#x\r\ndropped\r\n");
    EXPECT_EQ(board_bytes("HOME") + message_bytes(h, numbered(1, 93)), packet());
  }
  {
    SCOPED_TRACE("each continuation starts with the line that did not fit");
    run("#TO:ALL\r\n" + text_of(numbered(1, 187)));
    std::vector<std::string> first = numbered(1, 93);
    std::vector<std::string> second = numbered(94, 93);
    for (auto* lines : {&first, &second}) {
      lines->push_back("");
      lines->push_back(more);
    }
    EXPECT_EQ(board_bytes("HOME") + message_bytes(h, first) + message_bytes(h, second) +
                  message_bytes(h, {"line 187"}),
              packet());
    EXPECT_EQ(intro() + message_line("", "", "ALL") + kEnd, platform.output);  // one line per header line
  }
}

TEST_F(WriterTest, LineLimitBelowThreeTakesOneLinePerMessage) {
  run(bytes("#TO:a\r\n1\r\n2\r\n"), {"in.txt", "home.msg", "LCX:0"});
  HeaderFields h;
  h.to = "A";
  const std::string more = "--->>> Continued into the next message";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"1", "", more}) + message_bytes(h, {"2"}), packet());
}

TEST_F(WriterTest, BodyLineRules) {
  run("#TO:a\r\n\r\n" + std::string(200, 'x') + "\r\n#x\r\ndiscarded\r\n#TO:b\r\nkept\r\n");
  HeaderFields a, b;
  a.to = "A";
  b.to = "B";
  // An empty line is one blank; long lines are cut at 150; a short "#" line
  // ends the message and the lines up to the next header are dropped.
  EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {" ", std::string(150, 'x')}) + message_bytes(b, {"kept"}),
            packet());
}

TEST_F(WriterTest, HeaderLineInsideABodyIsCutFirst) {
  run(bytes("#TO:a\r\n#TO:bcd\r\nx\r\n"), {"in.txt", "home.msg", "LLX:3"});
  HeaderFields a;
  a.to = "A";
  // "#TO" is shorter than 4 once cut: no new message, "x" is discarded.
  EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {}), packet());
}

// The line length limit cuts every body line after an empty one has become
// a blank: under a limit of 0 every line, the empty ones too, is stored as
// a lone separator, and under a negative one the first body line, whatever
// it is, stops the run.
TEST_F(WriterTest, LineLengthLimitCutsEveryBodyLine) {
  static const struct {
    const char* label;
    std::string text;
    const char* limit;
    std::vector<std::string> body;  // of the message to "a"; none when the run stops
  } cases[] = {
      // A "#" line is cut too, before it could end the message.
      {"limit 0", bytes("#TO:a\r\nabc\r\n\r\n#TO:b\r\n"), "LLX:0", {"", "", ""}},
      {"a limit that rounds to 0", bytes("#TO:a\r\n\r\n\r\n"), "LLX:0.4", {"", ""}},
      {"limit 1 keeps the blank", bytes("#TO:a\r\n\r\nabc\r\n"), "LLX:1", {" ", "a"}},
      {"negative, at a line", bytes("#TO:a\r\nabc\r\n"), "LLX:-1", {}},
      {"negative, at an empty line", bytes("#TO:a\r\n\r\nabc\r\n"), "LLX:-1", {}},
      {"negative, from a header line", bytes("#TO:a LLX:-2\r\n\r\n"), "LLX:150", {}},
  };
  for (const auto& c : cases) {
    const int status = run(c.text, {"in.txt", "home.msg", c.limit});
    HeaderFields a;
    a.to = "A";
    if (c.body.empty()) {
      EXPECT_EQ(1, status) << c.label;
      EXPECT_EQ(intro() + message_line("", "", "A") +
                    testing::stop_lines("QUILLPACK", Failure::kIllegalFunctionCall, Site::kBodyLineCut),
                platform.output)
          << c.label;
      EXPECT_EQ(board_bytes("HOME"), packet()) << c.label;  // the message under way is not written
      continue;
    }
    EXPECT_EQ(0, status) << c.label;
    EXPECT_EQ(board_bytes("HOME") + message_bytes(a, c.body), packet()) << c.label;
  }
}

// Each thing the writer changes or leaves out is told in a warning on
// standard error, at the line of the text it concerns; the packet and the
// console are what they are without warnings (-w).
TEST_F(WriterTest, WarningsTellWhatChangedAndChangeNothing) {
  const std::string file = "quillpack: IN.TXT";
  static const struct {
    const char* label;
    std::string text;
    std::vector<std::string> arguments;
    std::string told;  // after "quillpack: "
  } cases[] = {
      {"a clean text", bytes("#TO:all SUBJ:Hi\r\nHello\r\n"), {}, ""},
      {"a subject cut",
       bytes("x\r\n#TO:all SUBJ:Thanks for the new file area\r\nHi\r\n"),
       {},
       "IN.TXT, line 2: warning: the subject is cut to 25 bytes: 'Thanks for the new file a'; --qwke keeps "
       "it "
       "whole\n"},
      {"an addressee and a reference cut",
       bytes("#TO:the sysop of the northern region REF:#123456789\r\n"),
       {},
       "IN.TXT, line 1: warning: the addressee is cut to 25 bytes: 'THE SYSOP OF THE NORTHERN'; --qwke keeps "
       "it "
       "whole\nquillpack: IN.TXT, line 1: warning: the reference is cut to 8 bytes: '12345678'\n"},
      {"a sender cut on the command line",
       bytes("#TO:a\r\n"),
       {"FROM:Ann Marie Reader-Smithsonian"},
       "warning: the sender is cut to 25 bytes: 'ANN MARIE READER-SMITHSON'; --qwke keeps it whole\n"},
      // Told once, when a message first takes it.
      {"a sender of the command line that a later message takes",
       bytes("#TO:a FROM:b\r\n#TO:c\r\n#TO:d\r\n"),
       {"FROM:Ann Marie Reader-Smithsonian"},
       "warning: the sender is cut to 25 bytes: 'ANN MARIE READER-SMITHSON'; --qwke keeps it whole\n"},
      {"a sender of the command line that no message takes",
       bytes("#TO:a FROM:b\r\n"),
       {"FROM:Ann Marie Reader-Smithsonian"},
       ""},
      // Each header line sets its own: the command line's reaches no message.
      {"an addressee on the command line",
       bytes("#TO:all SUBJ:a\r\n"),
       {"TO:the sysop of the northern region"},
       ""},
      // A board posts such a message to nobody.
      {"no addressee",
       bytes("#SUBJ:x\r\n"),
       {},
       "IN.TXT, line 1: warning: the message has no addressee (no TO: value): a board posts it to nobody\n"},
      {"an empty addressee",
       bytes("#TO: SUBJ:x\r\n"),
       {},
       "IN.TXT, line 1: warning: the message has no addressee (no TO: value): a board posts it to nobody\n"},
      {"a header line of blanks, continued",
       bytes("x\r\n#   \r\none\r\n"),
       {"LCX:3"},
       "IN.TXT, line 2: warning: the message has no addressee (no TO: value): a board posts it to nobody\n"},
      // Kept as bytes, the byte splits the line in the packet.
      {"a separator byte in a line",
       bytes("#TO:a\r\nthe \xE3 sign and \xE3\r\n"),
       {},
       "IN.TXT, line 2: warning: the line holds the byte 0xE3, which ends a line in a packet: it is split "
       "there into 3 lines\n"},
      {"a separator byte cut off with the line's end",
       "#TO:a LLX:3\r\nabc\xE3\r\n",
       {},
       "IN.TXT, line 2: warning: a line of 4 bytes is cut to the line length limit, 3\n"},
      {"a body line cut",
       "#TO:a\r\nfirst\r\n" + std::string(372, 'x') + "\r\n",
       {},
       "IN.TXT, line 3: warning: a line of 372 bytes is cut to the line length limit, 150\n"},
      {"an unknown key in a value",
       bytes("#TO:Sysop FOO:bar\r\n"),
       {},
       "IN.TXT, line 1: warning: 'FOO' is no directive: 'FOO:bar' is part of the TO value\n"},
      {"words that only look like keys", bytes("#TO:Sysop SUBJ:Re: Fwd: see http://x.org\r\n"), {}, ""},
      {"a short # line in a body",
       bytes("#TO:a\r\nx\r\n#no\r\none\r\ntwo\r\n#TO:b\r\ny\r\n"),
       {},
       "IN.TXT, line 3: warning: '#no' ends the message but is too short to begin one (4 bytes at least): 2 "
       "lines after it are passed over\n"},
      {"a short # line at the end",
       bytes("#TO:a\r\n#1\r\ngone\r\n"),
       {},
       "IN.TXT, line 2: warning: '#1' ends the message but is too short to begin one (4 bytes at least): the "
       "line "
       "after it is passed over\n"},
      {"bytes after a Ctrl-Z",
       bytes("#TO:a\r\nx\r\n\x1amore\r\n"),
       {},
       "IN.TXT, line 3: warning: the text ends at a Ctrl-Z (0x1A); what follows it is not read\n"},
      {"a Ctrl-Z inside a line",
       bytes("#TO:a\r\nx\x1amore\r\n"),
       {},
       "IN.TXT, line 2: warning: the text ends at a Ctrl-Z (0x1A); what follows it is not read\n"},
      {"a Ctrl-Z at the very end", bytes("#TO:a\r\nx\r\n\x1a"), {}, ""},
      {"no message",
       bytes("  #TO:indented\r\ntext\r\n"),
       {},
       "IN.TXT: warning: the text holds no message: no line starts with \"#\" and has 4 bytes at least\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"in.txt", "home.msg"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    platform.errors.clear();
    run(c.text, arguments);
    EXPECT_EQ(c.told.empty() ? "" : "quillpack: " + c.told, platform.errors) << c.label;
    const std::string told_packet = packet();
    const std::string told_console = platform.output;
    std::vector<std::string> quiet = {"-w"};
    quiet.insert(quiet.end(), arguments.begin(), arguments.end());
    platform.errors.clear();
    run(c.text, quiet);
    EXPECT_EQ("", platform.errors) << c.label;
    EXPECT_EQ(told_packet, packet()) << c.label;
    EXPECT_EQ(told_console, platform.output) << c.label;
  }
}

// Boards take a board id of 8 characters at most, which block 1 holds
// whole up to 128: a packet named otherwise is told about, and kept so.
TEST_F(WriterTest, BoardIdsBoardsDoNotTakeAreWarnedAbout) {
  static const struct {
    std::string name;
    std::string told;  // after "quillpack: <NAME>: warning: "
  } cases[] = {
      {"abcdefgh.msg", ""},
      {"out/abcdefghi.msg",
       "the board id 'ABCDEFGHI' is 9 characters long, and boards take 8 at most: name the packet after the "
       "board, BOARDID.MSG"},
      {std::string(130, 'b') + ".msg",
       "the board id '" + std::string(32, 'B') +
           "'... is 130 characters long, and boards take 8 at most; block 1 "
           "holds its first 128: name the packet after the board, BOARDID.MSG"},
  };
  for (const auto& c : cases) {
    platform.errors.clear();
    EXPECT_EQ(0, run(bytes("#TO:a\r\nx\r\n"), {"in.txt", c.name})) << c.name;
    std::string upper = c.name;
    for (char& ch : upper) ch = upper_ascii(ch);
    EXPECT_EQ(c.told.empty() ? "" : "quillpack: " + upper + ": warning: " + c.told + "\n", platform.errors)
        << c.name;
    const std::string id = board_id(c.name);
    EXPECT_EQ(board_bytes(id.substr(0, 128)), platform.file(c.name).substr(0, 128)) << c.name;
  }
}

// A warning comes after the console lines before it, also when the
// console shows nothing (-q).
TEST_F(WriterTest, WarningsStandInOrderWithTheConsole) {
  const std::string text = bytes("#TO:a SUBJ:Thanks for the new file area\r\nHi\r\n#TO:b\r\n");
  run(text);
  ASSERT_EQ(1u, platform.output_at_errors.size());
  EXPECT_EQ(intro() + message_line("Thanks for the new file a", "", "A"),
            platform.output.substr(0, platform.output_at_errors[0]));
  const std::string told = platform.errors;
  platform.errors.clear();
  run(text, {"-q", "in.txt", "home.msg"});
  EXPECT_EQ("", platform.output);
  EXPECT_EQ(told, platform.errors);
}

// A byte-order mark at the very start is no part of the text; SUBJECT: is
// SUBJ:.
TEST_F(WriterTest, ByteOrderMarkAndSubjectInFull) {
  run(bytes("#TO:a SUBJ:Hi\r\nx\r\n"));
  const std::string plain = packet();
  run(bytes("\xEF\xBB\xBF#TO:a SUBJECT:Hi\r\nx\r\n"));
  EXPECT_EQ(plain, packet());
  EXPECT_EQ("", platform.errors);
}

// --qwke: a message whose sender, addressee or subject is longer than its
// field begins with a line giving each whole (at most 71 bytes), then an
// empty line; so does each message it is continued in, and those lines
// count as none of the text's.
TEST_F(WriterTest, QwkeLinesGiveLongFieldsWhole) {
  const auto value = [](std::size_t length) { return std::string(length, 'v'); };
  const auto upper = [](std::size_t length) { return std::string(length, 'V'); };
  static const struct {
    std::size_t length;
    bool line;
    bool warned;
  } lengths[] = {{25, false, false}, {26, true, false}, {71, true, false}, {72, true, true}};
  for (const auto& l : lengths) {
    const std::string text =
        "#FROM:" + value(l.length) + " TO:" + value(l.length) + " SUBJ:" + value(l.length) + "\r\nbody\r\n";
    platform.errors.clear();
    run(text, {"--qwke", "in.txt", "home.msg"});
    HeaderFields h;
    h.from = h.to = upper(25);
    h.subject = value(25);
    std::vector<std::string> body;
    if (l.line) {
      const std::size_t kept = std::min<std::size_t>(l.length, 71);
      body = {"From: " + upper(kept), "To: " + upper(kept), "Subject: " + value(kept), ""};
    }
    body.push_back("body");
    EXPECT_EQ(board_bytes("HOME") + message_bytes(h, body), packet()) << l.length;
    const std::string cut = "quillpack: IN.TXT, line 1: warning: the ";
    EXPECT_EQ(l.warned ? cut + "sender is cut to 71 bytes in its From: line: '" + upper(71) + "'\n" + cut +
                             "addressee is cut to 71 bytes in its To: line: '" + upper(71) + "'\n" + cut +
                             "subject is cut to 71 bytes in its Subject: line: '" + value(71) + "'\n"
                       : "",
              platform.errors)
        << l.length;
  }
  // A continued message begins with them too; the sender carries over from
  // the command line, the subject does not outlast its header line.
  run("#SUBJ:" + value(30) + "\r\n1\r\n2\r\n#TO:b\r\n3\r\n",
      {"--qwke", "in.txt", "home.msg", "LCX:3", "FROM:" + value(26)});
  HeaderFields h;
  h.from = upper(25);
  h.subject = value(25);
  const std::string more = "--->>> Continued into the next message";
  const std::vector<std::string> lines = {"From: " + upper(26), "Subject: " + value(30), ""};
  HeaderFields b;
  b.from = upper(25);
  b.to = "B";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {lines[0], lines[1], lines[2], "1", "", more}) +
                message_bytes(h, {lines[0], lines[1], lines[2], "2"}) + message_bytes(b, {lines[0], "", "3"}),
            packet());
}

// A line in UTF-8 goes into the packet in code page 437, before any other
// rule looks at it; any other line as its bytes are; -b takes every line as
// its bytes.
TEST_F(WriterTest, Utf8LinesInCodePage437) {
  const std::string eacute = "\xC3\xA9";  // é in UTF-8; 0x82 in code page 437
  static const struct {
    const char* label;
    std::string line;  // a body line
    std::string stored;
    int unmapped;
  } bodies[] = {
      {"ASCII", "plain words", "plain words", 0},
      {"an accented letter", "caf" + eacute, "caf\x82", 0},
      {"quotes and dashes",
       "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\x98x\xE2\x80\x99 \xE2\x80\x94 \xE2\x80\xA6 "
       "5\xE2\x82\xAC",
       "\"Hi\" - 'x' - ... 5EUR", 0},
      {"kana and pi have no byte", "\xE3\x81\x8B \xCF\x80", "? ?", 2},
      {"a line in code page 437 already", "caf\x82", "caf\x82", 0},
      {"a line that is not UTF-8", "caf" + eacute + "\xFF", "caf" + eacute + "\xFF", 0},
  };
  for (const auto& c : bodies) {
    platform.errors.clear();
    run("#TO:a\r\n" + c.line + "\r\n");
    HeaderFields a;
    a.to = "A";
    EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {c.stored}), packet()) << c.label;
    EXPECT_EQ(c.unmapped == 0
                  ? ""
                  : "quillpack: IN.TXT, line 2: warning: " + std::to_string(c.unmapped) +
                        " characters have no form in the PC character set (code page 437) and became "
                        "'?'\n",
              platform.errors)
        << c.label;
    run("#TO:a\r\n" + c.line + "\r\n", {"-b", "in.txt", "home.msg"});
    EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {c.line}), packet()) << c.label << ", -b";
  }
  // In a header line: upper-casing takes the letters that have capitals in
  // code page 437 (é, not è), and a subject of 25 characters fits, as 25
  // bytes.
  platform.errors.clear();
  run("#TO:J\xC3\xBCrgen M\xC3\xBCller FROM:Zo" + eacute + " Lef\xC3\xA8vre SUBJ:" + std::string(24, 's') +
      eacute + "\r\nx\r\n");
  HeaderFields h;
  h.to = "J\x9ARGEN M\x9ALLER";
  h.from = "ZO\x90 LEF\x8AVRE";
  h.subject = std::string(24, 's') + "\x82";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"x"}), packet());
  EXPECT_EQ("", platform.errors);
  // A line kept as its bytes upper-cases a-z only.
  run("#TO:j\x81rgen\r\nx\r\n");
  h = HeaderFields{};
  h.to = "J\x81RGEN";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"x"}), packet());
  // So does the command line, converted as a line is.
  run("#TO:a\r\nx\r\n", {"in.txt", "home.msg", "FROM:j\xC3\xBCrgen"});
  h.to = "A";
  h.from = "J\x9ARGEN";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"x"}), packet());
}

// A line that begins with byte-order marks, as texts joined with cat have
// them, is the line they hide: a header line begins a message, wherever
// it stands.
TEST_F(WriterTest, ByteOrderMarksAnywhereAreDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& text : {bom + "#TO:a\r\nx\r\n" + bom + "#TO:b\r\ny\r\n",
                                  bom + "#TO:a\r\nx\r\n#1\r\n" + bom + bom + "#TO:b\r\ny\r\n",
                                  "no header\r\n" + bom + "#TO:a\r\nx\r\n" + bom + "#TO:b\r\ny\r\n"}) {
    platform.errors.clear();
    run(text, {"-w", "in.txt", "home.msg"});
    HeaderFields a;
    a.to = "A";
    HeaderFields b;
    b.to = "B";
    EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {"x"}) + message_bytes(b, {"y"}), packet()) << text;
  }
  // Kept as bytes, such a line is none.
  run(bom + "#TO:a\r\nx\r\n" + bom + "#TO:b\r\ny\r\n", {"-b", "in.txt", "home.msg"});
  HeaderFields a;
  a.to = "A";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(a, {"x", bom + "#TO:b", "y"}), packet());
}

// Where the locale is UTF-8 the console shows the packet's fields as
// UTF-8, each character one column: an 80-column line stays one line.
TEST_F(WriterTest, TheConsoleShowsFieldsAsUtf8WhereTheLocaleIsUtf8) {
  platform.utf8_locale = true;
  const std::string eacute = "\xC3\xA9";
  run("#FROM:Zo" + eacute + " TO:a SUBJ:" + std::string(24, 's') + eacute + "\r\nx\r\n");
  const std::string capital_eacute = "\xC3\x89";
  EXPECT_EQ(intro() + std::string(24, 's') + eacute + " ZO" + capital_eacute + std::string(22, ' ') +
                " to A" + std::string(24, ' ') + "\r\n" + kEnd,
            platform.output);
  run("#FROM:Zo" + eacute + " TO:a\r\nx\r\n", {"-b", "in.txt", "home.msg"});
  EXPECT_NE(std::string::npos, platform.output.find("ZO" + eacute + std::string(21, ' ')));
}

TEST_F(WriterTest, NamesFromPrompts) {
  platform.input = bytes("in.txt\r\nhome.msg\r\n");
  EXPECT_EQ(0, run(bytes("#TO:a\r\n"), {}));
  EXPECT_EQ(kBanner + "Input file name ? \r\nOutput file name ? \r\n" +
                "Input: IN.TXT   Output: HOME.MSG\r\nBuilding REP Packet for HOME BBS\r\n\r\n" +
                message_line("", "", "A") + kEnd,
            platform.output);
}

TEST_F(WriterTest, EmptyNameEndsQuietly) {
  platform.input = bytes("\r\n");
  EXPECT_EQ(0, run("", {"in.txt"}));
  EXPECT_EQ(kBanner + "Output file name ? \r\n", platform.output);
  EXPECT_FALSE(platform.files.contains("home.msg"));
}

TEST_F(WriterTest, MissingInputStopsBeforeThePacketIsTouched) {
  platform.files["HOME.MSG"] = "old";
  EXPECT_EQ(1, run_quillpack(platform, {"none.txt", "home.msg"}));
  EXPECT_EQ(kBanner + "Input: NONE.TXT   Output: HOME.MSG\r\nBuilding REP Packet for HOME BBS\r\n\r\n" +
                testing::stop_lines("QUILLPACK", Failure::kFileNotFound, Site::kOpenTextInput),
            platform.output);
  EXPECT_EQ("old", platform.file("HOME.MSG"));
}

TEST_F(WriterTest, PacketNamedLikeTheInputOrTheConsoleStops) {
  EXPECT_EQ(1, run(bytes("#TO:a\r\n"), {"in.txt", "in.txt"}));
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines(
                                   "QUILLPACK", Failure::kFileAlreadyOpen, Site::kWriterSameFile)));
  EXPECT_EQ(bytes("#TO:a\r\n"), platform.file("IN.TXT"));
  EXPECT_EQ(0, platform.open_count);
  // The console's own file would get console lines among the packet's
  // blocks, or in the text: nothing at all is written there, the banner
  // and the stop line included, and the diagnostic goes to standard error.
  for (const char* console_file : {"HOME.MSG", "IN.TXT"}) {
    platform.standard_output_name = console_file;
    platform.errors.clear();
    EXPECT_EQ(1, run(bytes("#TO:a\r\n"))) << console_file;
    EXPECT_EQ("", platform.output) << console_file;
    EXPECT_EQ("quillpack: " + std::string(console_file) + ": File already open\n", platform.errors)
        << console_file;
    EXPECT_FALSE(platform.files.contains("home.msg")) << console_file;
    EXPECT_EQ(0, platform.open_count) << console_file;
  }
  // Nor is standard error written when it is the file: the run only stops.
  platform.standard_output_name.clear();
  platform.standard_error_name = "IN.TXT";
  platform.errors.clear();
  EXPECT_EQ(1, run(bytes("#TO:a\r\n")));
  EXPECT_EQ("", platform.errors);
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines(
                                   "QUILLPACK", Failure::kFileAlreadyOpen, Site::kWriterConsoleInput)));
}

TEST_F(WriterTest, DiskFullIsReportedBeforeTheEndLine) {
  platform.write_budget = 128;
  EXPECT_EQ(1, run(bytes("#TO:a\r\nx\r\n")));
  EXPECT_EQ(std::string::npos, platform.output.find("---End of File---"));
  EXPECT_NE(std::string::npos, platform.output.find("\r\nDisk full in line "));
  EXPECT_EQ(0, platform.open_count);
}

TEST_F(WriterTest, OverflowingDirectiveStopsTheRun) {
  EXPECT_EQ(1, run(bytes("#CONF:99999\r\n")));
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines("QUILLPACK", Failure::kOverflow,
                                                                        Site::kConferenceDirective)));
}

TEST_F(WriterTest, BlocksRunOutAt32767) {
  // 16383 two-block messages fill the packet; the next one does not fit and
  // is left out whole.
  std::string text;
  for (int i = 0; i < 16383; ++i) text += "#TO:a\r\n";
  EXPECT_EQ(0, run(text));
  const std::string full = packet();
  EXPECT_EQ(32767u * 128, full.size());
  EXPECT_EQ(1, run(text + "#TO:a\r\nx\r\n"));
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines(
                                   "QUILLPACK", Failure::kBadRecordNumber, Site::kWritePacketBlock)));
  EXPECT_EQ(full, packet());
}

TEST(StartStampTest, DateAndTimeRoundedToTheSecond) {
  static const struct {
    ClockReading clock;
    const char* date;
    const char* time;
  } cases[] = {
      {{2026, 12, 22, 14, 5, 30, 0}, "12-22-26", "14:05"},
      {{2026, 12, 22, 14, 5, 59, 49}, "12-22-26", "14:05"},
      {{2026, 12, 22, 14, 5, 59, 50}, "12-22-26", "14:06"},
      {{2026, 1, 2, 9, 59, 59, 99}, "01-02-26", "10:00"},
      {{2000, 3, 4, 0, 0, 0, 0}, "03-04-00", "00:00"},
      {{2026, 12, 31, 23, 59, 59, 50}, "12-31-26", "23:59"},  // never the next day
  };
  for (const auto& c : cases) {
    const StartStamp stamp = start_stamp(c.clock);
    EXPECT_EQ(c.date, stamp.date);
    EXPECT_EQ(c.time, stamp.time);
  }
}

}  // namespace
}  // namespace quill
