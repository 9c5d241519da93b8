// quillpack as a user runs it: real files in a folder of their own.
#include <sys/stat.h>
#include <unistd.h>

#include "common/error_stop.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::board_bytes;
using testing::bytes;
using testing::HeaderFields;
using testing::message_bytes;
using testing::run_program;
using testing::RunOptions;
using testing::stamped;
using testing::TempFolder;

const std::string& kBanner = testing::kWriterBanner;
const std::string& kEnd = testing::kEndLines;

// The site is part of the expected text, so a test pins both what went wrong and the step that met
// it: a missing directory gives the same failure for the input and the packet, but a different
// site.
std::string error_line(Failure failure, Site site) { return testing::stop_lines("QUILLPACK", failure, site); }

// Holds the banner too, so a test in which prompts come between banner and file names has to cut
// it off again. Names are compared as given here, which is why callers pass them in capitals even
// when the file on disk has small letters.
std::string intro(std::string_view input, std::string_view output, std::string_view board) {
  return kBanner + "Input: " + std::string(input) + "   Output: " + std::string(output) +
         "\r\nBuilding REP Packet for " + std::string(board) + " BBS\r\n\r\n";
}

class WriterProgramTest : public ::testing::Test {
 protected:
  // Arguments name files relative to the test's folder, so the same short names can be used for
  // the command line and for reading the result back.
  testing::RunResult pack(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLPACK_PROGRAM, arguments, folder.path(), options);
  }

  // GoogleTest builds a new fixture for each test, so no test sees files left by another; runs
  // within one test do share the folder.
  TempFolder folder;
};

TEST_F(WriterProgramTest, PacksAReplyText) {
  // Besides the skipped first line this covers a header line ended by a lone CR, an empty body
  // line, and a Ctrl-Z (0x1A), after which nothing may reach the packet.
  folder.write("replies.txt", bytes("ignored before the first header\r\n"
                                    "#TO:Sysop FROM:Ann SUBJ:New files CONF:1\r\nHi,\r\n\r\nthanks.\r\n"
                                    "#PVT TO:Bob SUBJ:Re: lunch REF:#812\rFriday works.\r\n\x1a junk"));
  const auto result = pack({"replies.txt", "home.msg"});
  EXPECT_EQ(0, result.status);
  const std::string packet = folder.read("home.msg");
  // The expected header starts from the packet just read because a real run takes the machine's
  // clock, which the test cannot set. The other fields are then filled in by hand.
  HeaderFields first = stamped(packet);
  first.to = "SYSOP";
  first.from = "ANN";
  first.subject = "New files";
  first.conference_text = "1";
  first.conference_number = 1;
  // Copying the first header keeps the sender, which the second header line does not name and so
  // inherits. Status, addressee, subject, conference and reference do not carry over and are set
  // again; the conference falls back to 0.
  HeaderFields second = first;
  second.status = "*";
  second.to = "BOB";
  second.subject = "Re: lunch";
  second.conference_text = "0";
  second.conference_number = 0;
  second.reference = "812";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(first, {"Hi,", " ", "thanks."}) +
                message_bytes(second, {"Friday works."}),
            packet);
  // A console line is 80 columns: the subject padded to 25 and a blank, the sender padded to 25, "
  // to ", and the addressee padded to 25.
  EXPECT_EQ(intro("REPLIES.TXT", "HOME.MSG", "HOME") +
                "New files                 ANN                       to SYSOP                    \r\n"
                "Re: lunch                 ANN                       to BOB                      \r\n" +
                kEnd,
            result.output);
}

// On Linux a name's case is part of it: an existing file is found under
// any case, the name as typed first, then its upper-case form; a new one is
// made under the name as typed, as the reader that looks for it expects.
TEST_F(WriterProgramTest, NamesAreFoundWhateverTheirCase) {
  folder.write("Replies.Txt", bytes("#TO:a\r\n"));
  mkdir(folder.file("UP").c_str(), 0755);
  ASSERT_EQ(0, pack({"replies.txt", "up/home.rep"}).status);
  // The directory typed as "up" exists as "UP" and is matched, while the packet is new and keeps
  // its typed small letters.
  EXPECT_TRUE(folder.exists("UP/home.rep"));
  EXPECT_FALSE(folder.exists("UP/HOME.REP"));
  ASSERT_EQ(0, pack({"replies.txt", "UP/HOME.REP"}).status);
  const std::string packet = folder.read("UP/home.rep");  // an existing one keeps its name
  HeaderFields h = stamped(packet);
  h.to = "A";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {}), packet);
  EXPECT_FALSE(folder.exists("UP/HOME.REP"));
  // Of two that differ in case, the one typed, then the upper-case one.
  folder.write("UP/HOME.REP", "upper");
  // Both spellings now exist in UP, so the exact match must win and leave the upper-case file's
  // content alone.
  ASSERT_EQ(0, pack({"replies.txt", "up/home.rep"}).status);
  EXPECT_EQ("upper", folder.read("UP/HOME.REP"));
  // With the exact name gone, "Home.rep" matches nothing as typed and has to fall to HOME.REP.
  unlink(folder.file("UP/home.rep").c_str());
  ASSERT_EQ(0, pack({"replies.txt", "up/Home.rep"}).status);
  // Only the board block is compared: the message header after it carries the time of its own run,
  // which may be a minute later than that of the earlier packet.
  EXPECT_EQ(packet.substr(0, 128), folder.read("UP/HOME.REP").substr(0, 128));
  EXPECT_FALSE(folder.exists("UP/Home.rep"));
}

TEST_F(WriterProgramTest, BoardIdFromDirectoriesAndExtensions) {
  mkdir(folder.file("OUT").c_str(), 0755);
  folder.write("in.txt", "");
  // The board id is the last path component up to its first dot, in capitals: "a.b.c" gives A. A
  // leading dot starts no extension, so ".rep" stays whole as .REP.
  static const struct {
    const char* name;
    const char* file;
    const char* board;
  } cases[] = {{"out/home.msg", "OUT/home.msg", "HOME"},
               {"home", "home", "HOME"},
               {".rep", ".rep", ".REP"},
               {"a.b.c", "a.b.c", "A"}};
  for (const auto& c : cases) {
    const auto result = pack({"in.txt", c.name});
    EXPECT_EQ(0, result.status) << c.name;
    // The input is empty, so the board block is the entire packet and can be compared without a
    // time stamp.
    EXPECT_EQ(board_bytes(c.board), folder.read(c.file)) << c.name;
    EXPECT_NE(std::string::npos, result.output.find(std::string("for ") + c.board + " BBS\r\n"));
  }
}

TEST_F(WriterProgramTest, NamesAskedOnRedirectedInput) {
  folder.write("in.txt", bytes("#TO:a\r\n"));
  RunOptions answers;
  // The second answer is in double quotes, which must be taken off before the name is used.
  answers.input = bytes("in.txt\r\n\"out.rep\"\r\n");
  const auto result = pack({}, answers);
  EXPECT_EQ(0, result.status);
  // Redirected answers are not echoed, so each prompt is followed directly by a line end. The
  // prompts stand between the banner and the file names, hence the banner is cut from the intro.
  EXPECT_EQ(kBanner + "Input file name ? \r\nOutput file name ? \r\n" +
                intro("IN.TXT", "OUT.REP", "OUT").substr(kBanner.size()) + "                          " +
                std::string(25, ' ') + " to A" + std::string(24, ' ') + "\r\n" + kEnd,
            result.output);
}

TEST_F(WriterProgramTest, EmptyAnswerEndsWithoutAFile) {
  RunOptions answers;
  // An answer of blanks counts as empty. The run then ends with status 0 before any file is
  // opened, so in.txt need not exist here.
  answers.input = bytes("in.txt\r\n   \r\n");
  const auto result = pack({}, answers);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(kBanner + "Input file name ? \r\nOutput file name ? \r\n", result.output);
}

TEST_F(WriterProgramTest, InputEndingBeforeAnAnswer) {
  RunOptions closed;
  closed.close_input = true;
  auto result = pack({"in.txt"}, closed);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + "Output file name ? " + error_line(Failure::kInputPastEndOfFile, Site::kPromptAnswer),
            result.output);
  RunOptions no_line_end;
  // Input that ends without a line end is no finished answer: the name is complete but must not be
  // used, and the stop is the same as for closed input.
  no_line_end.input = bytes("out.rep");
  result = pack({"in.txt"}, no_line_end);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + "Output file name ? " + error_line(Failure::kInputPastEndOfFile, Site::kPromptAnswer),
            result.output);
}

TEST_F(WriterProgramTest, InterruptAtAPrompt) {
  RunOptions ctrl_c;
  // The Ctrl-C byte (0x03) in the middle of an answer breaks the run; neither the letters before
  // it nor the rest of the line may be taken as a name.
  ctrl_c.input = bytes("out\x03.rep\r\n");
  const auto result = pack({"in.txt"}, ctrl_c);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + "Output file name ? *Break*", result.output);
}

// The input is opened before the packet, so a failure there must neither empty an existing packet
// nor create a new one.
TEST_F(WriterProgramTest, MissingInputLeavesThePacketAlone) {
  folder.write("HOME.REP", "old packet");
  const auto result = pack({"none.txt", "home.rep"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(intro("NONE.TXT", "HOME.REP", "HOME") + error_line(Failure::kFileNotFound, Site::kOpenTextInput),
            result.output);
  EXPECT_EQ("old packet", folder.read("HOME.REP"));
  EXPECT_EQ(1, pack({"none.txt", "new.rep"}).status);
  EXPECT_FALSE(folder.exists("new.rep"));
}

TEST_F(WriterProgramTest, MissingDirectory) {
  folder.write("in.txt", bytes("#TO:a\r\n"));
  auto result = pack({"in.txt", "nodir/home.rep"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(
      intro("IN.TXT", "NODIR/HOME.REP", "HOME") + error_line(Failure::kPathNotFound, Site::kOpenPacketOutput),
      result.output);
  result = pack({"nodir/in.txt", "home.rep"});
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos, result.output.find(error_line(Failure::kPathNotFound, Site::kOpenTextInput)));
}

TEST_F(WriterProgramTest, DirectoryGivenAsAFile) {
  mkdir(folder.file("SUB").c_str(), 0755);
  folder.write("in.txt", bytes("#TO:a\r\n"));
  auto result = pack({"sub", "home.rep"});
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos,
            result.output.find(error_line(Failure::kPathFileAccessError, Site::kOpenTextInput)));
  result = pack({"in.txt", "sub"});
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos,
            result.output.find(error_line(Failure::kPathFileAccessError, Site::kOpenPacketOutput)));
}

TEST_F(WriterProgramTest, DiskFull) {
  folder.write("in.txt", bytes("#TO:a\r\nx\r\n"));
  // Every write to /dev/full fails for lack of space, and the name in capitals is found from the
  // typed "home.rep".
  ASSERT_EQ(0, symlink("/dev/full", folder.file("HOME.REP").c_str()));
  const auto result = pack({"in.txt", "home.rep"});
  EXPECT_EQ(1, result.status);
  // The message's console line comes before its blocks fail to be written, so it is expected
  // although the packet is not; the closing lines are absent.
  EXPECT_EQ(intro("IN.TXT", "HOME.REP", "HOME") + "                          " + std::string(25, ' ') +
                " to A" + std::string(24, ' ') + "\r\n" +
                error_line(Failure::kDiskFull, Site::kWritePacketBlock),
            result.output);
}

TEST_F(WriterProgramTest, DiskFullKeepsTheWholeMessagesWrittenBefore) {
  if (testing::programs_are_wrapped()) GTEST_SKIP() << "the limit would hold for the wrapper too";
  // A file size limit fails the write the way a full disk does, after the
  // bytes below the limit are on disk; the packet is then cut back to the
  // last message all of whose blocks reached it.
  std::string text;
  // A body of 140 bytes and its separator takes two blocks of 128, so a message is 3 blocks with
  // its header and the packet 1 + 4 * 3 = 13. Different letters show which messages were kept.
  for (int i = 0; i < 4; ++i) text += "#TO:a\r\n" + std::string(140, static_cast<char>('a' + i)) + "\r\n";
  folder.write("in.txt", text);
  const std::string console_line = std::string(26 + 25, ' ') + " to A" + std::string(24, ' ') + "\r\n";
  // Every limit is below the full 13 blocks. At 4 * 128 the board block and one message fit
  // exactly; one byte less loses the message. At 12 * 128 two blocks of the fourth message fit and
  // must be cut away, leaving three.
  static const struct {
    std::size_t limit;
    int messages;  // kept whole; -1: not even the board block
  } cases[] = {{0, -1},      {127, -1},         {128, 0},     {4 * 128 - 1, 0},
               {4 * 128, 1}, {5 * 128 + 50, 1}, {12 * 128, 3}};
  for (const auto& c : cases) {
    RunOptions limited;
    limited.prefix = testing::file_size_limit(c.limit);
    const auto result = pack({"in.txt", "home.rep"}, limited);
    EXPECT_EQ(1, result.status) << c.limit;
    // All four console lines are expected under every limit: the failure comes to light after the
    // last message has been told, however early the limit falls.
    EXPECT_EQ(intro("IN.TXT", "HOME.REP", "HOME") + testing::repeat(console_line, 4) +
                  error_line(Failure::kDiskFull, Site::kWritePacketBlock),
              result.output)
        << c.limit;
    const std::string packet = folder.read("home.rep");
    // Without a whole message there is no header in the packet to take a stamp from.
    HeaderFields h = c.messages > 0 ? stamped(packet) : HeaderFields{};
    h.to = "A";
    std::string whole = c.messages < 0 ? "" : board_bytes("HOME");
    for (int i = 0; i < c.messages; ++i)
      whole += message_bytes(h, {std::string(140, static_cast<char>('a' + i))});
    EXPECT_EQ(whole, packet) << c.limit;
  }
}

TEST_F(WriterProgramTest, PacketNamedLikeItsInput) {
  const std::string text = bytes("#TO:a\r\nbody\r\n");
  folder.write("in.txt", text);
  ASSERT_EQ(0, symlink("in.txt", folder.file("LINK.REP").c_str()));
  // The same file is reached as typed, through a different case, and through a link, so comparing
  // names would not do. The check has to come before the packet is opened for writing, or the text
  // would be emptied.
  for (const char* name : {"in.txt", "IN.TXT", "link.rep"}) {
    const auto result = pack({"in.txt", name});
    EXPECT_EQ(1, result.status) << name;
    EXPECT_NE(std::string::npos,
              result.output.find(error_line(Failure::kFileAlreadyOpen, Site::kWriterSameFile)))
        << name;
    EXPECT_EQ(text, folder.read("in.txt")) << name;
  }
}

TEST_F(WriterProgramTest, ClosedStandardStreamsDoNotReachThePacket) {
  // Enough messages that console lines are written out while packet blocks
  // already are in the file.
  folder.write("in.txt", testing::repeat(bytes("#TO:a\r\nx\r\n"), 3000));
  RunOptions closed;
  // A newly opened file gets the lowest free descriptor. With streams 0 and 1 closed, the text or
  // the packet could land on one of them, and console lines would then be written among the
  // blocks.
  closed.close_input = true;
  closed.close_output = true;
  ASSERT_EQ(0, pack({"in.txt", "home.rep"}, closed).status);
  const std::string packet = folder.read("home.rep");
  // The first message's stamp stands for all 3000, since the run reads the clock once and stamps
  // every message alike.
  HeaderFields h = stamped(packet);
  h.to = "A";
  EXPECT_EQ(board_bytes("HOME") + testing::repeat(message_bytes(h, {"x"}), 3000), packet);
}

TEST_F(WriterProgramTest, AnOlderLongerPacketIsCut) {
  // The old packet has 10 blocks and the new one 3, so any leftover tail would show in the
  // comparison of the whole file.
  folder.write("HOME.REP", std::string(10 * 128, 'x'));
  folder.write("in.txt", bytes("#TO:a\r\nx\r\n"));
  ASSERT_EQ(0, pack({"in.txt", "home.rep"}).status);
  const std::string packet = folder.read("HOME.REP");
  HeaderFields h = stamped(packet);
  h.to = "A";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"x"}), packet);
}

TEST_F(WriterProgramTest, StopsAreAlsoToldOnStandardError) {
  folder.write("in.txt", bytes("#TO:a\r\nx\r\n#CONF:99999\r\n"));
  RunOptions to_file;
  // The console goes to a file here, where a user would not see the stop; the line on standard
  // error is what tells them.
  to_file.output_file = "console.out";
  static const struct {
    std::vector<std::string> arguments;
    const char* input;
    const char* told;
  } cases[] = {
      {{"nosuch.txt", "out.msg"}, "", "quillpack: NOSUCH.TXT: File not found\n"},
      {{"in.txt", "out.msg"}, "", "quillpack: IN.TXT, line 3: Overflow\n"},
      {{"in.txt", "out.msg", "LCX:99999"}, "", "quillpack: Overflow\n"},  // the command line is no file
      {{"in.txt", "nodir/out.msg"}, "", "quillpack: NODIR/OUT.MSG: Path not found\n"},
      {{}, "in\x03", "quillpack: *Break*\n"},
  };
  for (const auto& c : cases) {
    // Set anew for each case, so the Ctrl-C of the last one cannot reach a run that expects no
    // input.
    to_file.input = c.input;
    const auto result = pack(c.arguments, to_file);
    EXPECT_EQ(1, result.status) << c.told;
    EXPECT_EQ(c.told, result.errors);
  }
  folder.write("fine.txt", bytes("#TO:a\r\nx\r\n"));
  EXPECT_EQ("", pack({"fine.txt", "fine.msg"}).errors);  // nothing on a normal run
  // Both streams the same file: the line is not told twice.
  RunOptions together;
  together.output_file = "both.out";
  together.errors_to_output = true;
  EXPECT_EQ(1, pack({"nosuch.txt", "out.msg"}, together).status);
  // The whole file is compared, so an extra line beginning "quillpack: " would fail the test.
  EXPECT_EQ(intro("NOSUCH.TXT", "OUT.MSG", "OUT") + error_line(Failure::kFileNotFound, Site::kOpenTextInput),
            folder.read("both.out"));
}

TEST_F(WriterProgramTest, UnreadableInput) {
  folder.write("in.txt", bytes("#TO:a\r\n"));
  chmod(folder.file("in.txt").c_str(), 0);
  RunOptions as_nobody;
  if (geteuid() == 0) {
    // Root reads anything; the check needs an ordinary user.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv: cannot drop privileges";
    as_nobody.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // The other user must be able to enter the folder, so that the refusal comes from the mode of
    // the text itself.
    chmod(folder.path().c_str(), 0777);
  }
  const auto result = pack({"in.txt", "home.rep"}, as_nobody);
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos,
            result.output.find(error_line(Failure::kPermissionDenied, Site::kOpenTextInput)));
  EXPECT_FALSE(folder.exists("HOME.REP"));
}

}  // namespace
}  // namespace quill
