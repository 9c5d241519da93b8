// quillpack --board: conferences by number or name, what the board's
// TOREADER.EXT says it refuses, and the board packets it cannot pack for;
// quillscan -c --board, which finds what the packer told.
#include "common/packet.h"
#include "quillpack/writer.h"
#include "quillscan/reader.h"
#include "tests/download_builder.h"
#include "tests/memory_platform.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

// The names are picked to overlap: "Gen" begins both General and General Chat, while "general" is
// the whole name of conference 1 and "main" begins only one. Numbers 2, 3, 4 and 6 are left out so
// that a test can ask for a conference the board lacks; adding a 3 would break the cases below.
const std::vector<testing::BoardConference> kConferences = {{0, "Main Board"},   {1, "General"},
                                                            {5, "General Chat"}, {7, "Announcements"},
                                                            {8, "Sysop Only"},   {9, "Local News"}};

// Read-only, private only, closed to replies; the rest take anything.
const std::string kToreader = "AREA 0 X\r\nAREA 1 X\r\nAREA 5 Xa\r\nAREA 7 R\r\nAREA 8 P\r\nAREA 9 B\r\n";

// Runs both programs in memory: a test puts files in platform.files under upper-case names, names
// them in lower case on the command line, and reads what was told from platform.errors. Each test
// starts from a fresh platform, so a changed HOME.QWK does not reach the next test.
class BoardPackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.clock = ClockReading{2026, 12, 26, 9, 30, 0, 0};
    platform.files["HOME.QWK"] =
        testing::zip_of({{"CONTROL.DAT", testing::control_dat(kConferences)}, {"TOREADER.EXT", kToreader}});
  }

  // The header of the one message of the packet that `header_line` gives.
  std::string pack_one(const std::string& header_line, const std::vector<std::string>& directives = {}) {
    platform.files["REPLIES.TXT"] = header_line + "\nhi\n";
    // Callers compare platform.errors after this returns, so it must hold this run's warnings and
    // nothing from the run before.
    platform.errors.clear();
    std::vector<std::string> arguments = {"-q", "--board", "home.qwk", "replies.txt", "home.msg"};
    // Directives follow the packet's name on the command line, apart from the ones in the
    // message's own header line.
    arguments.insert(arguments.end(), directives.begin(), directives.end());
    // A warning does not change the status: it is 0 even for a message the board will refuse.
    EXPECT_EQ(0, run_quillpack(platform, arguments)) << header_line;
    const std::string& packet = platform.file("HOME.MSG");
    const auto headers = testing::walk_headers(packet);
    // Without exactly one message the test is marked failed, but a whole blank block is still
    // returned, so callers can read fields at fixed offsets without running past the end.
    if (!headers || headers->size() != 1) {
      ADD_FAILURE() << header_line;
      return std::string(kBlockSize, ' ');
    }
    // Blocks are counted from 1, so a header in block 2 starts at byte 1 * kBlockSize.
    return packet.substr(static_cast<std::size_t>(headers->front() - 1) * kBlockSize, kBlockSize);
  }

  MemoryPlatform platform;
};

// The header gives the conference twice, here as text and below as a binary number; the tests
// check that the two agree.
std::string conference_text(const std::string& header) {
  return header.substr(static_cast<std::size_t>(header::kConferenceText.offset),
                       static_cast<std::size_t>(header::kConferenceText.width));
}
// Needs a header long enough to hold both bytes of the number; the blocks pack_one returns are.
unsigned conference_number(const std::string& header) {
  return decode_uint16(std::span<const char>(header.data() + header::kConferenceNumber.offset, 2));
}

// A number is kept even when the board lacks it, while a name that fits none or several falls back
// to conference 0. A whole name wins over a longer one it begins. With several CONF: in one line
// the last counts, and nothing is told of the earlier ones: "Gener" fits two conferences, yet only
// the warning for 9 is expected.
TEST_F(BoardPackingTest, ConferencesByNumberOrName) {
  static const struct {
    const char* label;
    const char* line;
    unsigned conference;
    const char* told;  // after "quillpack: REPLIES.TXT, line 1: warning: "
  } cases[] = {
      {"a number of the board's", "#TO:All CONF:1", 1, ""},
      {"a name, in any case", "#TO:All CONF:general", 1, ""},
      {"a name of several words, blanks as typed", "#TO:All CONF:general   CHAT", 5, ""},
      {"the start of one name", "#TO:All CNF=main", 0, ""},
      {"the later of two", "#TO:All CONF:main CONF:Gener SUBJ:x CONF:local news", 9,
       "conference 9 takes no replies (B): the board will refuse the message"},
      {"a name that begins several", "#TO:All CONF:Gen", 0,
       "'Gen' names several of the board's conferences: 1 'General', 5 'General Chat'; the message is for "
       "conference 0"},
      {"a name the board does not have", "#TO:All CONF:Files", 0,
       "the board has no conference named 'Files'; the message is for conference 0"},
      {"a number the board does not have", "#TO:All CONF:3", 3, "the board has no conference 3"},
      {"written otherwise", "#TO:All CONF:03", 3,
       "the board has no conference 03; the message is for conference 3"},
      {"no conference: the first", "#TO:All SUBJ:Hello", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string header = pack_one(c.line);
    EXPECT_EQ(c.conference, conference_number(header)) << c.label;
    // The text field is padded with blanks on the right: conference 5 is "5" and six blanks.
    std::string text = std::to_string(c.conference);
    text.resize(7, ' ');
    EXPECT_EQ(text, conference_text(header)) << c.label;
    // The whole error text is compared, so a second warning, or one where none is due, fails the
    // case too.
    EXPECT_EQ(*c.told ? std::string("quillpack: REPLIES.TXT, line 1: warning: ") + c.told + "\n" : "",
              platform.errors)
        << c.label;
  }
  // The command line's conference reaches no message: nothing to tell.
  EXPECT_EQ(0u, conference_number(pack_one("#TO:All", {"CONF:Files"})));
  EXPECT_EQ("", platform.errors);
}

TEST_F(BoardPackingTest, WhatTheBoardRefusesIsToldAndPackedAllTheSame) {
  static const struct {
    const char* line;
    const char* told;  // after "warning: "; empty: nothing
  } cases[] = {
      {"#TO:All CONF:Announcements", "conference 7 is read-only (R): the board will refuse the message"},
      {"#PVT TO:Sam CONF:7", "conference 7 is read-only (R): the board will refuse the message"},
      {"#TO:Sam CONF:local REF:12", "conference 9 takes no replies (B): the board will refuse the message"},
      {"#TO:Sam CONF:sysop",
       "conference 8 takes private messages only (P): the board will refuse a public one; PVT makes it "
       "private"},
      {"#PVT TO:Sam CONF:sysop", ""},
      {"#PVT TO:Sam CONF:5", ""},
      {"#TO:All CONF:3", "the board has no conference 3"},  // nothing said of what it does not have
  };
  for (const auto& c : cases) {
    const std::string header = pack_one(c.line);
    EXPECT_EQ(*c.told ? std::string("quillpack: REPLIES.TXT, line 1: warning: ") + c.told + "\n" : "",
              platform.errors)
        << c.line;
    // The first byte of the header is the status: '*' for a private message, a blank for a public
    // one.
    EXPECT_EQ(std::string(c.line).starts_with("#PVT") ? '*' : ' ', header[0]) << c.line;
  }
  // A board that sends no TOREADER.EXT says nothing of what it refuses.
  platform.files["HOME.QWK"] = testing::zip_of({{"CONTROL.DAT", testing::control_dat(kConferences)}});
  // "ann" is still found, since names come from CONTROL.DAT; only the read-only warning goes away
  // with TOREADER.EXT.
  EXPECT_EQ(7u, conference_number(pack_one("#TO:All CONF:ann")));
  EXPECT_EQ("", platform.errors);
}

// quillscan -c --board checks a packet as that board would take it, under
// any name: what it finds is what the packer told.
TEST_F(BoardPackingTest, TheCheckForTheBoardFindsWhatThePackerTold) {
  platform.files["REPLIES.TXT"] =
      "#TO:All CONF:general\nfine\n#TO:All CONF:ann\nread-only\n#TO:Sam CONF:3\nnowhere\n"
      "#TO:Sam CONF:sysop\npublic\n";
  ASSERT_EQ(0, run_quillpack(platform, {"-q", "--board", "home.qwk", "replies.txt", "out.msg"}));
  EXPECT_EQ(
      "quillpack: REPLIES.TXT, line 3: warning: conference 7 is read-only (R): the board will refuse the "
      "message\n"
      "quillpack: REPLIES.TXT, line 5: warning: the board has no conference 3\n"
      "quillpack: REPLIES.TXT, line 7: warning: conference 8 takes private messages only (P): the board will "
      "refuse a public one; PVT makes it private\n",
      platform.errors);
  platform.errors.clear();
  // Findings give status 3, where the packer gave 0 for the same messages.
  EXPECT_EQ(3, run_quillscan(platform, {"-c", "--board", "home.qwk", "out.msg"}));
  EXPECT_EQ(
      "quillscan: OUT.MSG, message 2 (block 4): conference 7 is read-only (R): the board will refuse the "
      "message\n"
      "quillscan: OUT.MSG, message 3 (block 6): the board has no conference 3\n"
      "quillscan: OUT.MSG, message 4 (block 8): conference 8 takes private messages only (P): the board will "
      "refuse a public one; PVT makes it private\n",
      platform.errors);
  // Without the board, the name gives the board id, and it is not the board's.
  platform.errors.clear();
  EXPECT_EQ(3, run_quillscan(platform, {"-c", "out.msg"}));
  EXPECT_NE(std::string::npos, platform.errors.find("not the board id 'OUT'")) << platform.errors;
  // The board's download packet itself is not what --board checks.
  platform.errors.clear();
  // Status 2, not 3: the command line is turned down, rather than something found in a packet.
  EXPECT_EQ(2, run_quillscan(platform, {"-c", "--board", "home.qwk", "home.qwk"}));
  EXPECT_NE(std::string::npos, platform.errors.find("--board is for a reply packet")) << platform.errors;
}

TEST_F(BoardPackingTest, ABoardPacketThatCannotBeReadStopsBeforeAnythingIsWritten) {
  static const struct {
    const char* label;
    // A std::string, since archive bytes can hold zeros that would end a C string early.
    std::string packet;  // HOME.QWK; empty: none
    const char* told;
  } cases[] = {
      {"no such file", "", "quillpack: HOME.QWK: File not found\n"},
      {"an archive without CONTROL.DAT", testing::zip_of({{"MESSAGES.DAT", std::string(128, ' ')}}),
       "quillpack: HOME.QWK: File not found (no CONTROL.DAT: it is no board's download packet)\n"},
      {"a file that is no archive", "#TO:All\nhi\n",
       "quillpack: HOME.QWK: File not found (no CONTROL.DAT: it is no board's download packet)\n"},
      {"a broken archive",
       testing::zip_of({{"CONTROL.DAT", testing::control_dat(kConferences)}}).substr(0, 60),
       "quillpack: HOME.QWK: Disk-media error (the archive has no readable central directory)\n"},
      {"no board id", testing::zip_of({{"CONTROL.DAT", "HOME BBS\r\nTown\r\n555\r\nSam\r\n12345\r\n"}}),
       "quillpack: HOME.QWK: File not found (its CONTROL.DAT gives no board id on its line 5)\n"},
  };
  for (const auto& c : cases) {
    // Also drops the HOME.QWK that SetUp made, which the first case needs gone.
    platform.files.clear();
    if (!c.packet.empty()) platform.files["HOME.QWK"] = c.packet;
    platform.files["REPLIES.TXT"] = "#TO:All\nhi\n";
    platform.errors.clear();
    // Each case runs twice, first with no packet named, then with one, as the output's name is
    // settled differently.
    for (const char* packet : {"", "home.msg"}) {
      std::vector<std::string> arguments = {"-q", "--board", "home.qwk", "replies.txt"};
      if (*packet) arguments.push_back(packet);
      EXPECT_EQ(1, run_quillpack(platform, arguments)) << c.label;
      EXPECT_EQ(c.told, platform.errors) << c.label;
      platform.errors.clear();
      // Only the inputs may remain: REPLIES.TXT, and HOME.QWK where the case has one. Any output,
      // even a partly written one, would raise the count.
      EXPECT_EQ(c.packet.empty() ? 1u : 2u, platform.files.size()) << c.label;
    }
  }
}

}  // namespace
}  // namespace quill
