// quillscan as a user runs it: real files in a folder of their own.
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
using testing::header_bytes;
using testing::HeaderFields;
using testing::message_bytes;
using testing::run_program;
using testing::RunOptions;
using testing::TempFolder;

using testing::padded;
using testing::report;

// Runs the built quillscan as a child process and checks its exit status, console output, standard
// error and the files it leaves. A test writes a packet into its own temporary folder, calls
// scan() with arguments and run options such as environment, closed streams or a command prefix,
// and compares the listing with text built by the shared expected-output helpers. The cases turn
// on what a real system supplies: locale, symbolic links, permissions, full disks and closed
// descriptors. Setup must come before scan(), because the program sees the folder as it stands at
// that moment.
const std::string& kBanner = testing::kReaderBanner;
const std::string& kEnd = testing::kEndLines;
const std::string& kEmptyBodyListing = testing::kEmptyBodyListing;

// Failure is what went wrong and Site is where the program noticed it, so a test that compares
// these lines pins both.
std::string error_line(Failure failure, Site site) { return testing::stop_lines("QUILLSCAN", failure, site); }

class ReaderProgramTest : public ::testing::Test {
 protected:
  // The program runs with the fixture's folder as its working folder, so the bare names in the
  // arguments resolve there.
  testing::RunResult scan(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLSCAN_PROGRAM, arguments, folder.path(), options);
  }
  // GoogleTest builds a new fixture object for each test, so files left by one test cannot be seen
  // by the next.
  TempFolder folder;
};

// The locale decides, as the C library tells it: under a UTF-8 locale the
// bytes of code page 437 are listed as UTF-8, under C as they are.
TEST_F(ReaderProgramTest, TheLocaleDecidesHowCodePage437IsListed) {
  std::string every_high_byte;
  for (int b = 0x80; b <= 0xFF; ++b) {
    // 0xE3 ends a body line inside a packet. Left in, it would split this line in two and the
    // searches for the whole run of bytes would fail.
    if (b != 0xE3) every_high_byte.push_back(static_cast<char>(b));
  }
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {every_high_byte}));
  RunOptions c_locale;
  c_locale.environment = {"LC_ALL=C"};
  RunOptions utf8_locale;
  utf8_locale.environment = {"LC_ALL=C.UTF-8"};
  ASSERT_EQ(0, scan({"p", "c.lst"}, c_locale).status);
  ASSERT_EQ(0, scan({"p", "utf8.lst"}, utf8_locale).status);
  // With -b the UTF-8 locale must make no difference, so this listing has to equal the one made
  // under C.
  ASSERT_EQ(0, scan({"-b", "p", "bytes.lst"}, utf8_locale).status);
  const std::string listed = folder.read("c.lst");
  EXPECT_NE(std::string::npos, listed.find(every_high_byte));
  EXPECT_EQ(listed, folder.read("bytes.lst"));
  // The body line, character by character: é is 0x82, ▒ is 0xB1, and
  // 0xFF the no-break space.
  const std::string utf8 = folder.read("utf8.lst");
  EXPECT_NE(std::string::npos, utf8.find("\xC3\x87\xC3\xBC\xC3\xA9"));  // Çüé from 0x80
  EXPECT_NE(std::string::npos, utf8.find("\xE2\x96\x92"));
  EXPECT_NE(std::string::npos, utf8.find("\xE2\x96\xA0\xC2\xA0\r\n"));  // ■ and the no-break space end it
  EXPECT_EQ(std::string::npos, utf8.find(every_high_byte.substr(0, 3)));
}

TEST_F(ReaderProgramTest, AMissingPacketStops) {
  const auto result = scan({"missing", "list.txt"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + error_line(Failure::kFileNotFound, Site::kOpenPacketInput), result.output);
  EXPECT_EQ("quillscan: MISSING: File not found\n", result.errors);
  // The packet is opened before the listing is created, so a mistyped packet name leaves no empty
  // listing behind.
  EXPECT_FALSE(folder.exists("list.txt"));
  EXPECT_FALSE(folder.exists("missing"));
}

TEST_F(ReaderProgramTest, ListingNamedLikeThePacket) {
  const std::string packet = board_bytes("X") + message_bytes(HeaderFields{}, {"x"});
  folder.write("P.REP", packet);
  // LINK is a second name for the packet, so comparing the two names as text would not notice that
  // the listing would overwrite its own input.
  ASSERT_EQ(0, symlink("P.REP", folder.file("LINK").c_str()));
  for (const char* name : {"p.rep", "link"}) {
    const auto result = scan({"p.rep", name});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(kBanner + error_line(Failure::kFileAlreadyOpen, Site::kReaderSameFile), result.output);
    EXPECT_EQ(packet, folder.read("P.REP"));
  }
}

TEST_F(ReaderProgramTest, OverflowingCountKeepsWhatWasListed) {
  HeaderFields good;
  HeaderFields bad;
  // A count of 40000 is past 32767, the largest the reader takes, so it stops with an overflow.
  bad.block_count = "40000";
  folder.write("P", board_bytes("P") + message_bytes(good, {"kept"}) + header_bytes(bad));
  const auto result = scan({"p", "l"});
  EXPECT_EQ(1, result.status);
  // The body block is 128 bytes: 4 for "kept", 1 for its separator and 123 blanks, which are
  // listed as a last line. The bad message's header report is there too, because it is listed
  // before its count is converted.
  EXPECT_EQ(report(good, "NONE", "PUBLIC") + "kept\r\n" + std::string(123, ' ') + "\r\n \r\n" +
                report(bad, "NONE", "PUBLIC"),
            folder.read("l"));
  EXPECT_NE(std::string::npos, result.output.find(error_line(Failure::kOverflow, Site::kBlockCount)));
  EXPECT_EQ(std::string::npos, result.output.find("---End of File---"));
}

TEST_F(ReaderProgramTest, DiskFullForTheListing) {
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  // Writes to /dev/full fail with "no space left", which gives a full disk without filling one.
  ASSERT_EQ(0, symlink("/dev/full", folder.file("L").c_str()));
  const auto result = scan({"p", "l"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + "To: " + testing::padded("ALL", 25) + "Subj: " + std::string(25, ' ') + "\r\n" +
                error_line(Failure::kDiskFull, Site::kWriteTextOutput),
            result.output);
}

TEST_F(ReaderProgramTest, DiskFullKeepsTheLinesListedBefore) {
  if (testing::programs_are_wrapped()) GTEST_SKIP() << "the limit would hold for the wrapper too";
  // A file size limit fails the write the way a full disk does, after the
  // bytes below the limit are on disk: those are the listing's first bytes,
  // also when the listing is written out in several pieces.
  HeaderFields h;
  h.to = "ALL";
  const std::string line(300, 'x');
  std::string packet = board_bytes("P");
  std::string listing;
  for (int i = 0; i < 300; ++i) {
    packet += message_bytes(h, {line});
    // 300 characters and a separator take 301 bytes, so the body needs three blocks of 128, or 384
    // bytes, and 83 blanks of fill remain.
    listing += report(h, "NONE", "PUBLIC") + line + "\r\n" + std::string(3 * 128 - 301, ' ') + "\r\n \r\n";
  }
  folder.write("P", packet);
  const std::string console_line = "To: " + padded("ALL", 25) + "Subj: " + std::string(25, ' ') + "\r\n";
  const std::string end = error_line(Failure::kDiskFull, Site::kWriteTextOutput);
  // The limits fail the very first byte, a point early in the listing, and one 1000 bytes short of
  // its end.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1000}, listing.size() - 1000}) {
    RunOptions limited;
    limited.prefix = testing::file_size_limit(limit);
    const auto result = scan({"p", "l"}, limited);
    EXPECT_EQ(1, result.status) << limit;
    EXPECT_EQ(listing.substr(0, limit), folder.read("l")) << limit;
    // The run stops at the write that fails, after the console line of
    // each message it has listed so far.
    const std::string& out = result.output;
    // This has to stop the test, since the subtractions below are unsigned and would wrap if the
    // output were shorter than the banner and the stop lines together.
    ASSERT_TRUE(out.size() >= kBanner.size() + end.size()) << limit;
    EXPECT_EQ(kBanner, out.substr(0, kBanner.size())) << limit;
    EXPECT_EQ(end, out.substr(out.size() - end.size())) << limit;
    const std::string told = out.substr(kBanner.size(), out.size() - kBanner.size() - end.size());
    // The division rounds down, so a console line cut short would make the comparison with whole
    // copies fail.
    const std::size_t messages = told.size() / console_line.size();
    EXPECT_EQ(testing::repeat(console_line, messages), told) << limit;
    // The bytes on disk came from messages already announced on the console, so their count times
    // the length of one message's listing must reach the limit.
    EXPECT_GE(messages * (listing.size() / 300), limit) << limit;
  }
}

TEST_F(ReaderProgramTest, UnreadablePacket) {
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  chmod(folder.file("P").c_str(), 0);
  // Root may read a file whatever its mode bits say, so the program has to run as an ordinary user
  // for mode 0 to refuse it.
  const auto as_user = testing::unprivileged();
  if (!as_user) GTEST_SKIP() << "root without setpriv: cannot drop privileges";
  RunOptions options;
  options.prefix = *as_user;
  const auto result = scan({"p", "l"}, options);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + error_line(Failure::kPermissionDenied, Site::kOpenPacketInput), result.output);
  EXPECT_FALSE(folder.exists("l"));
}

TEST_F(ReaderProgramTest, FolderAsListing) {
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  mkdir(folder.file("SUB").c_str(), 0755);
  const auto result = scan({"p", "sub"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + error_line(Failure::kPathFileAccessError, Site::kOpenTextOutput), result.output);
}

TEST_F(ReaderProgramTest, InputEndingBeforeAnAnswer) {
  RunOptions closed;
  closed.close_input = true;
  static const struct {
    std::vector<std::string> arguments;
    // No packet is written in this test, yet the failure is the missing answer and not a missing
    // file: both names are settled before the packet is opened.
    const char* prompt;
  } cases[] = {{{}, " Input file name ? "}, {{"p"}, "Output file name ? "}};
  for (const auto& c : cases) {
    const auto result = scan(c.arguments, closed);
    EXPECT_EQ(1, result.status) << c.prompt;
    EXPECT_EQ(kBanner + c.prompt + error_line(Failure::kInputPastEndOfFile, Site::kPromptAnswer),
              result.output);
  }
}

TEST_F(ReaderProgramTest, ReadOnlyPacketIsAccepted) {
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  // Mode 0444 refuses writing, so the packet must be opened for reading only.
  chmod(folder.file("P").c_str(), 0444);
  EXPECT_EQ(0, scan({"p", "l"}).status);
  EXPECT_TRUE(folder.exists("l"));
}

TEST_F(ReaderProgramTest, MissingFolderAndFolderAsPacket) {
  auto result = scan({"nodir/p", "l"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + error_line(Failure::kPathNotFound, Site::kOpenPacketInput), result.output);
  mkdir(folder.file("SUB").c_str(), 0755);
  result = scan({"sub", "l"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + error_line(Failure::kPathFileAccessError, Site::kOpenPacketInput), result.output);
  // The packet has to exist now, or the run would stop at opening it and never reach the listing's
  // missing folder.
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  result = scan({"p", "nodir/l"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(kBanner + error_line(Failure::kPathNotFound, Site::kOpenTextOutput), result.output);
}

TEST_F(ReaderProgramTest, ClosedStandardStreamsDoNotReachTheListing) {
  // Enough messages that console lines are written out while the listing is open.
  folder.write("P", board_bytes("P") + testing::repeat(message_bytes(testing::kToAll, {}), 100));
  RunOptions closed;
  closed.close_input = true;
  // A newly opened file gets the lowest free descriptor. With 0 and 1 closed, the packet or the
  // listing could land on descriptor 1 and receive the console lines.
  closed.close_output = true;
  ASSERT_EQ(0, scan({"p", "l"}, closed).status);
  EXPECT_EQ(testing::repeat(report(testing::kToAll, "NONE", "PUBLIC") + kEmptyBodyListing, 100),
            folder.read("l"));
}

TEST_F(ReaderProgramTest, NamesAskedWithTheReadersPrompts) {
  folder.write("ONE", board_bytes("ONE"));  // too short to list: an empty listing
  RunOptions answers;
  answers.input = bytes("one\r\nl\r\n");
  const auto result = scan({}, answers);
  // A packet with no message still gets its empty listing, but the status tells of the problem
  // instead of success.
  EXPECT_EQ(kExitProblems, result.status);
  EXPECT_EQ(kBanner + " Input file name ? \r\nOutput file name ? \r\n", result.output);
  EXPECT_EQ("", folder.read("l"));
}

}  // namespace
}  // namespace quill
