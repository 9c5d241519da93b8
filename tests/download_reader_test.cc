/*
 * Runs quillscan in memory on download packets built by the tests, and compares its listing,
 * console text, error text and exit status with what is expected. Messages made by fields() and
 * download_message() are joined by messages_dat(); packet() zips them with a CONTROL.DAT into the
 * fixture's platform, scan() runs the program there and listing() gives back the file it wrote.
 * The platform's files outlast a scan, while its output and errors are cleared before it, so one
 * packet can be scanned again with other options. The expected texts depend on kConferences and
 * three_messages(), so a change to either must be carried into them.
 */
#include "quillscan/download_reader.h"

#include "common/exit_status.h"
#include "quillscan/reader.h"
#include "tests/download_builder.h"
#include "tests/expected_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::control_dat;
using testing::download_message;
using testing::DownloadFields;
using testing::messages_dat;
using testing::zip_of;

// The numbers and names that packet() puts in CONTROL.DAT unless a test gives its own. Conference
// 2 gets no message from three_messages(), which keeps a conference with a count of 0 in the
// listing.
const std::vector<testing::BoardConference> kConferences = {{0, "Main Board"}, {1, "General"}, {2, "Sysop"}};

// Sets only the number, conference and addressee; whatever else DownloadFields holds keeps its own
// default, and a test changes just the field it is about. The default addressee is the packet's
// user, so such a message counts as personal.
DownloadFields fields(std::string number, unsigned conference, std::string to = "ANN READER") {
  DownloadFields f;
  f.number = std::move(number);
  f.conference = conference;
  f.to = std::move(to);
  return f;
}

// Three messages: a public one with a tear and origin line, a private one
// whose top gives long fields, a read one with a kludge.
std::string three_messages() {
  // With the packet's first block before them, the messages take two blocks each, a header and one
  // of text: they start at blocks 2, 4 and 6, and the file is 7 blocks or 896 bytes.
  // ProblemsAreToldAfterTheListing expects these very numbers, so a longer body here would change
  // its texts.
  DownloadFields first = fields("345", 1);
  first.subject = "the new file area";
  // Status '*' is to be listed as private and not read. The reference to 345 gives this message a
  // "Ref: 345", while the other two show "Ref: NONE".
  DownloadFields second = fields("346", 0);
  second.status = '*';
  second.from = "SAM SYSOP";
  second.subject = "private note";
  second.reference = "345";
  // The only message that is not to ANN READER, so --personal must leave it out. Its status '-' is
  // to be listed as public and read.
  DownloadFields third = fields("347", 1, "ALL");
  third.status = '-';
  third.from = "CAROL";
  return messages_dat({
      download_message(first, {"Hi Ann,", "", "It works!", "---", " * Origin: Home"}),
      download_message(second, {"To: Ann Reader, who has a long name",
                                "Subject: private note, a longer subject", " ", "Secret."}),
      download_message(third, {"@MSGID: 1:2/3 abc", "Hello all"}),
  });
}

// Each test gets a new fixture and so an empty platform; nothing that one test stores can be seen
// by another.
class DownloadReaderTest : public ::testing::Test {
 protected:
  // Returns the program's exit status. Clearing both texts first lets a test compare them whole
  // after each of several scans; the files stay, so a list.txt from an earlier scan is still there
  // until it is replaced or erased.
  int scan(std::vector<std::string> arguments) {
    platform.output.clear();
    platform.errors.clear();
    return run_quillscan(platform, arguments);
  }
  // Replaces any packet stored before. The name is stored in capitals while the tests ask for
  // home.qwk, so a scan also depends on names being found whatever their case.
  void packet(const std::string& messages, const std::string& control = control_dat(kConferences)) {
    platform.files["HOME.QWK"] = zip_of({{"CONTROL.DAT", control}, {"MESSAGES.DAT", messages}});
  }
  // Gives a copy of the listing as it stands now; a copy taken before another scan does not follow
  // it.
  std::string listing() { return platform.file("list.txt"); }
  MemoryPlatform platform;
};

// The listing's part before the first message, for kConferences with three_messages(): one message
// in conference 0, two in 1 and none in 2, which is listed all the same. The blank line at the end
// belongs to it, so a message's "Date:" line may follow directly.
const std::string kBoardPart =
    "Board: HOME\r\nName: Home Sweet Home BBS\r\nSysop: Sam Sysop, Sysop\r\nMade: 12-24-2026 21:15:30\r\n"
    "User: ANN READER\r\nConference: 0 Main Board (1 message)\r\nConference: 1 General (2 messages)\r\n"
    "Conference: 2 Sysop (0 messages)\r\n\r\n";

TEST_F(DownloadReaderTest, ListsTheBoardAndEachMessage) {
  packet(three_messages());
  EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
  // The whole listing is compared, so an extra or lost blank line fails too. In message 346 the
  // "To:" and "Subject:" lines at the top of the body replace the shorter header fields, and they
  // and the blank line after them are gone from the text. Message 347 loses its "@MSGID:" line,
  // while the tear and origin lines of 345 stay.
  EXPECT_EQ(kBoardPart +
                "Date: 12-24-26 (21:00)              Number: 345             Ref: NONE\r\n"
                "  To: ANN READER\r\nFrom: BOB SMITH\r\nSubj: the new file area\r\n"
                "Read: No                            Status: PUBLIC\r\nConf: 1 General\r\n\r\n"
                "Hi Ann,\r\n\r\nIt works!\r\n---\r\n * Origin: Home\r\n\r\n"
                "Date: 12-24-26 (21:00)              Number: 346             Ref: 345\r\n"
                "  To: Ann Reader, who has a long name\r\nFrom: SAM SYSOP\r\nSubj: private note, a longer "
                "subject\r\n"
                "Read: No                            Status: PRIVATE\r\nConf: 0 Main Board\r\n\r\n"
                "Secret.\r\n\r\n"
                "Date: 12-24-26 (21:00)              Number: 347             Ref: NONE\r\n"
                "  To: ALL\r\nFrom: CAROL\r\nSubj: Hello\r\n"
                "Read: Yes                           Status: PUBLIC\r\nConf: 1 General\r\n\r\n"
                "Hello all\r\n\r\n",
            listing());
  // The console names only conferences that have messages listed: Sysop, with none, has a line in
  // the listing but not here.
  EXPECT_EQ(testing::kReaderBanner +
                "Conference 0 Main Board: 1 message\r\nConference 1 General: 2 messages\r\n" +
                testing::kEndLines,
            platform.output);
  EXPECT_EQ("", platform.errors);
}

// A header whose number field is blank or no number is listed with the
// number left blank.
TEST_F(DownloadReaderTest, AMessageWithoutANumber) {
  packet(messages_dat({download_message(fields("", 1), {"Text"})}));
  EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
  // The blank number keeps its 16 columns, so "Ref:" stands where it does for a numbered message.
  EXPECT_NE(std::string::npos,
            listing().find("Date: 12-24-26 (21:00)              Number:                 Ref: NONE\r\n"))
      << listing();
}

// The number as boards read its field, shown as its digits alone.
TEST_F(DownloadReaderTest, MessageNumbersAsTheirFieldsGiveThem) {
  // The field is seven characters wide, as the case full of digits shows. The case with NULs gives
  // its length, 7, because a string made from the literal alone would end at the first NUL and
  // hold just "12". A field such as "12x" is refused as a whole: its leading 12 must not be shown.
  const struct {
    const char* label;
    std::string field;
    std::string shown;
  } kCases[] = {
      {"digits, then blanks", "345", "345"},
      {"the field full of digits", "1234567", "1234567"},
      {"zero", "0", "0"},
      {"zeros before the digits", "0012", "12"},
      {"blanks before the digits", "  12", "12"},
      {"NULs after the digits", std::string("12\0\0\0\0\0", 7), "12"},
      {"no number", "12x", ""},
  };
  for (const auto& c : kCases) {
    packet(messages_dat({download_message(fields(c.field, 1), {"Text"})}));
    EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"})) << c.label;
    // The number is padded to 16 columns: "345" is followed by 13 blanks and an empty number by
    // 16. Zeros and blanks before the digits do not count, so "0012" is followed by 14 blanks, as
    // "12" is.
    const std::string line = "Date: 12-24-26 (21:00)              Number: " + c.shown +
                             std::string(16 - c.shown.size(), ' ') + "Ref: NONE\r\n";
    EXPECT_NE(std::string::npos, listing().find(line)) << c.label << "\n" << listing();
  }
}

// -k shows what the top of a body holds, and deleted messages, marked.
TEST_F(DownloadReaderTest, KludgesAndDeletedMessagesWhenAsked) {
  // This is the only message in conference 2, so the count checked for Sysop at the end can be 1
  // only if the deleted message was counted.
  DownloadFields deleted = fields("348", 2);
  deleted.active = download::kDeletedFlag;
  packet(messages_dat({download_message(fields("1", 1), {"@MSGID: x", "@TZ: 0100", "Text"}),
                       download_message(deleted, {"Gone"})}));
  // The same packet is scanned without -k and then with it. The first scan must show neither the
  // kludge lines nor the deleted text, which proves that the lines found afterwards come from the
  // option.
  EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
  EXPECT_EQ(std::string::npos, listing().find("@MSGID"));
  EXPECT_EQ(std::string::npos, listing().find("Gone"));
  EXPECT_EQ(kExitSuccess, scan({"-k", "home.qwk", "list.txt"}));
  // Both kludge lines come back in their own order as part of the text, right after the blank line
  // that ends the heading.
  EXPECT_NE(std::string::npos,
            listing().find("Conf: 1 General\r\n\r\n@MSGID: x\r\n@TZ: 0100\r\nText\r\n\r\n"));
  EXPECT_NE(std::string::npos,
            listing().find(
                "Read: No                            Status: PUBLIC, DELETED\r\nConf: 2 Sysop\r\n\r\nGone"));
  EXPECT_NE(std::string::npos, listing().find("Conference: 2 Sysop (1 message)"));
}

TEST_F(DownloadReaderTest, SelectionsChooseTheMessagesListed) {
  packet(three_messages());
  // Options of one kind add to each other: -C 0 with -C General lists all three messages. Options
  // of different kinds narrow each other: --personal with -C 1 leaves 345 alone, since 346 is in
  // conference 0 and 347 is to ALL. A conference may be given by number or by name in any case. A
  // number that no message has, such as 999, is a success with nothing listed.
  static const struct {
    std::vector<std::string> options;
    std::vector<const char*> numbers;  // listed
    const char* console;
  } cases[] = {
      {{"-C", "1"}, {"345", "347"}, "Conference 1 General: 2 messages\r\n"},
      {{"--conference=main board"}, {"346"}, "Conference 0 Main Board: 1 message\r\n"},
      {{"-C", "0", "-C", "General"}, {"345", "346", "347"}, ""},
      {{"-m", "347", "-m", "346"}, {"346", "347"}, ""},
      {{"--personal"}, {"345", "346"}, ""},
      {{"--personal", "-C", "1"}, {"345"}, "Conference 1 General: 1 message\r\n"},
      {{"-m", "999"}, {}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back("home.qwk");
    arguments.push_back("list.txt");
    EXPECT_EQ(kExitSuccess, scan(arguments)) << c.options[0];
    const std::string listed = listing();
    // The board's part counts every message all the same.
    EXPECT_EQ(0u, listed.find(kBoardPart)) << c.options[0];
    // All three numbers are looked for in each case, so a message listed by mistake fails as
    // surely as a missing one.
    for (const char* number : {"345", "346", "347"}) {
      // The string_view makes the search compare characters; two plain char pointers would be
      // compared as addresses.
      const bool want =
          std::find(c.numbers.begin(), c.numbers.end(), std::string_view(number)) != c.numbers.end();
      // The search needs the "Number: " before the digits: message 346 refers to 345, so "345"
      // alone would be found in its "Ref:" even where message 345 is not listed.
      EXPECT_EQ(want, listed.find(std::string("Number: ") + number) != std::string::npos)
          << c.options[0] << number;
    }
    // An empty console text means that the case does not check the console.
    if (*c.console != '\0') {
      EXPECT_NE(std::string::npos, platform.output.find(c.console)) << c.options[0];
    }
  }
  // A selection that names what the packet cannot have is a usage error,
  // before the listing is made.
  platform.files.erase("list.txt");
  // The cases above left a list.txt behind; with it erased, finding none afterwards proves that
  // these scans made no listing. The message has to come first in the errors, but more text may
  // follow it.
  for (const auto& [arguments, told] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-C", "Files"}, "quillscan: the packet has no conference named 'Files'\n"},
           {{"-m", "x1"}, "quillscan: 'x1' is no message number\n"},
       }) {
    std::vector<std::string> all = arguments;
    all.push_back("home.qwk");
    all.push_back("list.txt");
    EXPECT_EQ(kExitUsage, scan(all)) << told;
    EXPECT_EQ(0u, platform.errors.find(told)) << platform.errors;
    EXPECT_FALSE(platform.files.contains("list.txt"));
    EXPECT_EQ(0, platform.open_count);
  }
  // They are for download packets only.
  platform.files["HOME.MSG"] = testing::board_bytes("HOME") + testing::message_bytes(testing::kToAll, {"x"});
  EXPECT_EQ(kExitUsage, scan({"-C", "1", "home.msg", "list.txt"}));
}

// Boards write the packet in many ways; each is read as a reader needs it.
TEST_F(DownloadReaderTest, EveryStyleOfPacket) {
  // The count includes the header, so 2 is the header and one block of text. Here blanks fill the
  // field before the digit, and the count must still be read as 2, or the next message would be
  // looked for in the wrong place.
  DownloadFields right_justified = fields("7", 1);
  right_justified.block_count = "     2";
  // The low byte is 2 and the high byte is 0x20, a blank. Read as one 16-bit number this would be
  // conference 8194; the listing must show 2, Sysop.
  DownloadFields one_byte_conference = fields("8", 0);
  one_byte_conference.conference = 0x2002;  // conference 2 in one byte, then a blank
  DownloadFields long_name = fields("9", 2);
  const std::string messages = messages_dat({download_message(right_justified, {"right-justified count"}),
                                             download_message(one_byte_conference, {"old board"})});
  // Member names in lower case, LF line ends in CONTROL.DAT, TOREADER.EXT.
  std::string lf_control = control_dat(kConferences);
  // Each round turns one CR LF into LF and makes the text a byte shorter, so the loop ends when no
  // CR LF is left.
  for (std::size_t at; (at = lf_control.find("\r\n")) != std::string::npos;) lf_control.replace(at, 2, "\n");
  // The two members beside CONTROL.DAT and MESSAGES.DAT must not disturb the scan: it has to
  // succeed and report nothing.
  platform.files["HOME.QWK"] = zip_of({{"control.dat", lf_control},
                                       {"messages.dat", messages},
                                       {"TOREADER.EXT", "AREA 1 X\r\n"},
                                       {"HOME.NDX", "ignored"}});
  EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
  EXPECT_NE(std::string::npos, listing().find("Number: 7 "));
  EXPECT_NE(std::string::npos, listing().find("Conf: 2 Sysop\r\n\r\nold board\r\n"));
  EXPECT_EQ("", platform.errors);
  // No mail: no MESSAGES.DAT at all, or its first block alone.
  for (const auto& members :
       {std::vector<std::pair<std::string, std::string>>{{"CONTROL.DAT", control_dat(kConferences)}},
        std::vector<std::pair<std::string, std::string>>{{"CONTROL.DAT", control_dat(kConferences)},
                                                         {"MESSAGES.DAT", messages_dat({})}}}) {
    // Both forms of an empty packet are a success, not a problem, and the board's part is still
    // written with each conference's count at 0.
    platform.files["HOME.QWK"] = zip_of(members);
    EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
    EXPECT_EQ(0u, listing().find("Board: HOME\r\n"));
    EXPECT_NE(std::string::npos, listing().find("Conference: 2 Sysop (0 messages)\r\n\r\n"));
  }
  // Unpacked: MESSAGES.DAT named so, the folder's CONTROL.DAT beside it.
  platform.files["UNPACKED/messages.dat"] = three_messages();
  // The folder is called UNPACKED, so the "Board: HOME" wanted below cannot come from the path and
  // has to come from CONTROL.DAT.
  platform.files["UNPACKED/CONTROL.DAT"] = control_dat(kConferences);
  EXPECT_EQ(kExitSuccess, scan({"unpacked/MESSAGES.DAT", "list.txt"}));
  EXPECT_EQ(0u, listing().find(kBoardPart));
  // Without it the conferences have numbers only, and that is told.
  platform.files.erase("UNPACKED/CONTROL.DAT");
  // The scan ends with the status for problems, yet the listing is made.
  EXPECT_EQ(kExitProblems, scan({"unpacked/messages.dat", "list.txt"}));
  // Without CONTROL.DAT the listing starts with the conferences, as nothing tells the board's name
  // or user. They stand in the order in which the messages first name them: 345 is in conference
  // 1, so 1 comes before 0, and conference 2, which no message names, is absent.
  EXPECT_EQ(0u, listing().find("Conference: 1 (2 messages)\r\nConference: 0 (1 message)\r\n\r\nDate: "));
  EXPECT_EQ(
      "quillscan: UNPACKED/MESSAGES.DAT: there is no CONTROL.DAT beside MESSAGES.DAT: the conferences have "
      "no names\n",
      platform.errors);
}

// HEADERS.DAT gives fields whole and tells a UTF-8 body, whose lines end in
// LF.
TEST_F(DownloadReaderTest, HeadersDatGivesWholeFieldsAndUtf8Bodies) {
  platform.utf8_locale = true;
  // The '\n' ends the first message's lines in place of the builder's usual separator. Its first
  // line also has a CR before the LF, which must not show up as a second CR in the listing. The
  // second message's 0x82 is an e with an acute accent in code page 437 and has to be converted
  // for a UTF-8 locale.
  const std::string messages =
      messages_dat({download_message(fields("1", 1), {"caf\xC3\xA9 \xE2\x98\x95\r", "second"}, '\n'),
                    download_message(fields("2", 1), {"in code page 437: caf\x82"})});
  // The section name is the header's offset in MESSAGES.DAT in hexadecimal: 80 is 128, just past
  // the first block, so it belongs to message 1. Message 2 has no section and is therefore still
  // read as code page 437.
  platform.files["HOME.QWK"] = zip_of(
      {{"CONTROL.DAT", control_dat(kConferences)},
       {"MESSAGES.DAT", messages},
       {"HEADERS.DAT",
        "[80]\r\nSender: Bob Smith of the Northern Region\r\nSubject: Caf\xC3\xA9s\r\nUtf8 = true\r\n"}});
  EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
  EXPECT_NE(std::string::npos,
            listing().find("From: Bob Smith of the Northern Region\r\nSubj: Caf\xC3\xA9s\r\n"));
  EXPECT_NE(std::string::npos, listing().find("\r\n\r\ncaf\xC3\xA9 \xE2\x98\x95\r\nsecond\r\n\r\n"));
  EXPECT_NE(std::string::npos, listing().find("in code page 437: caf\xC3\xA9\r\n"));
  // -b keeps the bytes of code page 437.
  EXPECT_EQ(kExitSuccess, scan({"-b", "home.qwk", "list.txt"}));
  EXPECT_NE(std::string::npos, listing().find("in code page 437: caf\x82\r\n"));
}

// The checks a reader needs of a download packet, after the listing.
TEST_F(DownloadReaderTest, ProblemsAreToldAfterTheListing) {
  // 'V' is byte 0x56, the value that the message has to give.
  DownloadFields bad_status = fields("1", 1);
  bad_status.status = 'V';
  DownloadFields unknown_conference = fields("2", 7);
  // The message starts at block 2, so a count of 9 would take it to block 2 + 9 - 1 = 10, but the
  // file ends at block 3: the first block, the header and one block of text.
  DownloadFields past_the_end = fields("3", 1);
  past_the_end.block_count = "9";
  // The lines wanted, in order, without the program and packet names they share. In the stray
  // bytes case, 7 blocks of 128 are 896 bytes, and three more make 899. In the last case
  // CONTROL.DAT stops after five lines, so no conference is known and each message is told as
  // well.
  static const struct {
    const char* label;
    std::string messages;
    std::string control;
    std::vector<std::string> told;  // after "quillscan: HOME.QWK"
  } cases[] = {
      {"a clean packet", three_messages(), control_dat(kConferences), {}},
      {"a status byte",
       messages_dat({download_message(bad_status, {"x"})}),
       control_dat(kConferences),
       {", message 1 (block 2): status byte 0x56 is not a status"}},
      {"a conference not in CONTROL.DAT",
       messages_dat({download_message(unknown_conference, {"x"})}),
       control_dat(kConferences),
       {", message 1 (block 2): conference 7 is not in CONTROL.DAT"}},
      {"a count past the end",
       messages_dat({download_message(past_the_end, {"x"})}),
       control_dat(kConferences),
       {", message 1 (block 2): block count 9 runs past the end of MESSAGES.DAT (to block 10 of 3)"}},
      {"stray bytes",
       three_messages() + "abc",
       control_dat(kConferences),
       {": MESSAGES.DAT's length, 899 bytes, is not a multiple of 128 (3 stray bytes at the end)"}},
      {"a CONTROL.DAT without its conferences",
       three_messages(),
       "Board\r\nTown\r\n555\r\nSam\r\n1,HOME\r\n",
       {": CONTROL.DAT: no line 11 (the number of conferences)",
        ", message 1 (block 2): conference 1 is not in CONTROL.DAT",
        ", message 2 (block 4): conference 0 is not in CONTROL.DAT",
        ", message 3 (block 6): conference 1 is not in CONTROL.DAT"}},
  };
  for (const auto& c : cases) {
    packet(c.messages, c.control);
    // The checks must tell the same whether a listing is made or not, and -c must print nothing on
    // the console, even where there are problems.
    for (const bool check_only : {false, true}) {
      const int status = check_only ? scan({"-c", "home.qwk"}) : scan({"home.qwk", "list.txt"});
      EXPECT_EQ(c.told.empty() ? kExitSuccess : kExitProblems, status) << c.label;
      std::string want;
      for (const std::string& line : c.told) want += "quillscan: HOME.QWK" + line + "\n";
      // Comparing the whole text catches a problem told twice, out of order or beyond those
      // expected.
      EXPECT_EQ(want, platform.errors) << c.label;
      if (check_only) {
        EXPECT_EQ("", platform.output) << c.label;
      }
    }
  }
}

// A download packet has no 32767-block ceiling.
// A body's bytes as they lie, its last block filled with `fill`, and the
// lines listed of it: copied at once where the body is short, a run at a
// time where it is longer than a stretch.
TEST_F(DownloadReaderTest, ABodysLinesAndItsFill) {
  // 300 lines of 100 characters and a 0xE3, which ends a line in the body: 30,300 bytes.
  const std::string long_lines = [] {
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += std::string(100, 'x') + '\xE3';
    return lines;
  }();
  // The same lines as they are listed, each 0xE3 having become CR LF.
  const std::string long_listed = [] {
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += std::string(100, 'x') + "\r\n";
    return lines;
  }();
  struct Case {
    const char* label;
    std::string body;
    char fill;
    std::string listed;
  };
  // Blanks and NULs after the last text are taken for fill and dropped, but empty lines ended by a
  // 0xE3 are text and stay: "one" with three separators gives "one" and two empty lines. Text
  // after the last separator still gets a line end, and a body of nothing but fill lists no line.
  // The case with a NUL inside gives its length, since the literal would otherwise end there.
  const Case cases[] = {
      {"lines, blank fill", "one\xE3\xE3two\xE3", ' ', "one\r\n\r\ntwo\r\n"},
      {"lines, NUL fill", "one\xE3\xE3two\xE3", '\0', "one\r\n\r\ntwo\r\n"},
      {"empty lines last", "one\xE3\xE3\xE3", ' ', "one\r\n\r\n\r\n"},
      {"an empty line first", "\xE3one\xE3", ' ', "\r\none\r\n"},
      {"text in the last part", "one\xE3tail  ", ' ', "one\r\ntail\r\n"},
      {"text, blanks and NULs last", std::string("one\xE3tail \0 ", 10), '\0', "one\r\ntail\r\n"},
      {"no separator", "only text", ' ', "only text\r\n"},
      {"fill alone", "", ' ', ""},
      {"controls kept", "a\tb\x1B[1mc\xE3", ' ', "a\tb\x1B[1mc\r\n"},
      {"lines that begin with a DEL", "\x7Fone\xE3\xE3\x7F\xE3two\xE3", ' ',
       "\x7Fone\r\n\r\n\x7F\r\ntwo\r\n"},
      {"a DEL first in the last part", "one\xE3\x7Ftail", ' ', "one\r\n\x7Ftail\r\n"},
      {"a whole block of text", std::string(127, 'y') + '\xE3', ' ', std::string(127, 'y') + "\r\n"},
      {"longer than a stretch", long_lines + "tail", ' ', long_listed + "tail\r\n"},
      {"longer than a stretch, with empty lines and a DEL first",
       long_lines + "\xE3\x7Fz\xE3" + long_lines + "tail", ' ',
       long_listed + "\r\n\x7Fz\r\n" + long_listed + "tail\r\n"},
  };
  for (const Case& c : cases) {
    // An empty body gets one byte of fill, which the next step extends to a whole block; left
    // empty it would get no block at all, as 0 is already a multiple of the block size.
    std::string body = c.body.empty() ? std::string(1, c.fill) : c.body;
    // Fills up to the next whole block: 9 bytes get 119 more. The outer remainder keeps a body of
    // exactly 128 bytes as it is instead of adding a block of fill.
    body.append((kBlockSize - body.size() % kBlockSize) % kBlockSize, c.fill);
    DownloadFields f = fields("5", 1);
    // The header counts as a block. The 30,304 bytes of the long lines with "tail" fill 237
    // blocks, so that count is 238.
    f.block_count = std::to_string(1 + body.size() / kBlockSize);
    // With no lines, download_message() has to give the header block alone, so that the body made
    // here follows it directly.
    packet(messages_dat({download_message(f, {}) + body}));
    EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"})) << c.label;
    // Compares everything from the end of the heading to the end of the listing, so a stray line
    // at either end of the body fails. The last CR LF is the blank line after the message.
    EXPECT_TRUE(listing().ends_with("Conf: 1 General\r\n\r\n" + c.listed + "\r\n")) << c.label;
  }
}

// Each body is 20 lines of 121 bytes, 2,420 bytes or 19 blocks, and with its header a message
// takes 20. The 2,000 messages and the first block make 40,001, more than a signed 16-bit block
// number can hold.
TEST_F(DownloadReaderTest, APacketOfManyBlocks) {
  std::vector<std::string> messages;
  const std::string line(120, 'x');
  for (int i = 1; i <= 2000; ++i) {
    messages.push_back(download_message(fields(std::to_string(i), 1), std::vector<std::string>(20, line)));
  }
  const std::string file = messages_dat(messages);
  // Makes sure that the packet is as large as the test needs; the margin is a single block, so
  // fewer or shorter lines stop the test here.
  ASSERT_GT(file.size() / kBlockSize, 40000u);
  packet(file);
  EXPECT_EQ(kExitSuccess, scan({"home.qwk", "list.txt"}));
  // The last message starts at block 39,982, so finding it shows that reading went on past block
  // 32,767.
  EXPECT_NE(std::string::npos, listing().find("Number: 2000 "));
  EXPECT_NE(std::string::npos, platform.output.find("Conference 1 General: 2000 messages\r\n"));
}

}  // namespace
}  // namespace quill
