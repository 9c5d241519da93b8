/*
 * Runs quillscan with --reply on a small download packet in memory and checks which messages a
 * list chooses, what is refused before anything is written, and how the reply text grows. The
 * fixture builds the packet, runs the program on a list and picks the header lines back out of the
 * text. The platform is the shared state: its files last from run to run within a test, so a case
 * that needs a known text must erase or set it first.
 */
#include "quillscan/starters.h"

#include "common/exit_status.h"
#include "quillscan/reader.h"
#include "tests/download_builder.h"
#include "tests/expected_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::download_message;
using testing::DownloadFields;

DownloadFields message(std::string number, unsigned conference, std::string from,
                       std::string to = "ANN READER") {
  DownloadFields f;
  f.number = std::move(number);
  f.conference = conference;
  f.from = std::move(from);
  f.to = std::move(to);
  // Reads f.number, as the parameter has been moved from by now. The number in the subject lets a
  // header show which message it answers; the two messages 345 differ by sender.
  f.subject = "Topic " + f.number;
  return f;
}

class StartersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 345 is in two conferences; 350 is to all.
    platform.files["HOME.QWK"] = testing::zip_of(
        {{"CONTROL.DAT", testing::control_dat({{0, "Main Board"}, {1, "General"}})},
         {"MESSAGES.DAT",
          testing::messages_dat({download_message(message("345", 1, "BOB SMITH"), {"From Bob."}),
                                 download_message(message("345", 0, "CAROL"), {"From Carol."}),
                                 download_message(message("350", 1, "DAVE", "ALL"), {"From Dave."}),
                                 download_message(message("351", 0, "ERIN"), {"From Erin."})})}});
  }
  // Clears what earlier runs showed, so the checks see this run alone. The files are left as they
  // are.
  int reply(const std::string& list, const std::string& text = "replies.txt") {
    platform.output.clear();
    platform.errors.clear();
    return run_quillscan(platform, {"--reply", list, "home.qwk", text});
  }
  // The header lines of the reply text, in order.
  std::vector<std::string> headers() {
    std::vector<std::string> found;
    const std::string& text = platform.file("replies.txt");
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      // On a last line without an end, end is npos and the count is huge; substr then takes what
      // is left.
      const std::string line = text.substr(at, end - at);
      if (line.starts_with("#")) found.push_back(line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return found;
  }
  MemoryPlatform platform;
};

// A bare number will do when one conference has it; otherwise the conference's number or name goes
// before a colon. Replies come in the list's order, and "personal" adds those to the reader in the
// packet's order, without 350, which is to ALL. A message named twice is answered once:
// "351,personal,351" gives 351, then both 345s.
TEST_F(StartersTest, TheListChoosesTheMessages) {
  static const struct {
    const char* list;
    std::vector<std::string> headers;
  } cases[] = {
      {"350", {"#TO:DAVE SUBJ:Re: Topic 350 CONF:1 REF:350"}},
      {"1:345", {"#TO:BOB SMITH SUBJ:Re: Topic 345 CONF:1 REF:345"}},
      {"Main Board:345", {"#TO:CAROL SUBJ:Re: Topic 345 CONF:0 REF:345"}},
      {" 351 , 350 ",
       {"#TO:ERIN SUBJ:Re: Topic 351 CONF:0 REF:351", "#TO:DAVE SUBJ:Re: Topic 350 CONF:1 REF:350"}},
      {"personal",
       {"#TO:BOB SMITH SUBJ:Re: Topic 345 CONF:1 REF:345", "#TO:CAROL SUBJ:Re: Topic 345 CONF:0 REF:345",
        "#TO:ERIN SUBJ:Re: Topic 351 CONF:0 REF:351"}},
      {"351,personal,351",
       {"#TO:ERIN SUBJ:Re: Topic 351 CONF:0 REF:351", "#TO:BOB SMITH SUBJ:Re: Topic 345 CONF:1 REF:345",
        "#TO:CAROL SUBJ:Re: Topic 345 CONF:0 REF:345"}},
  };
  for (const auto& c : cases) {
    // The program appends, so headers of the case before would otherwise be counted again.
    platform.files.erase("replies.txt");
    EXPECT_EQ(kExitSuccess, reply(c.list)) << c.list;
    EXPECT_EQ(c.headers, headers()) << c.list;
    EXPECT_EQ("", platform.errors) << c.list;
  }
  // The output is that of the last case, since reply() clears it before each run.
  EXPECT_NE(std::string::npos,
            platform.output.find("To: ERIN                     Subj: Re: Topic 351            Conf: 0\r\n"));
}

// A list that names nothing the packet has is told before anything is
// written.
TEST_F(StartersTest, AListThatNamesNothingWritesNothing) {
  static const struct {
    const char* list;
    // An empty string marks a list that is accepted.
    const char* told;
  } cases[] = {
      {"999", "message 999 is not in the packet"},
      {"345", "message 345 is in conferences 1 and 0: name one, as 1:345"},
      {"0:350", "message 350 of conference 0 is not in the packet"},
      {"Files:345", "the packet has no conference named 'Files'"},
      {"x", "'x' is no message number"},
      {"350,,", ""},  // (empty items are nothing)
      {"", "the list names no message"},
      {" , ", "the list names no message"},
  };
  for (const auto& c : cases) {
    // Set anew each time, because the accepted list appends to it.
    platform.files["REPLIES.TXT"] = "kept\n";
    const int status = reply(c.list);
    if (*c.told == '\0') {
      EXPECT_EQ(kExitSuccess, status) << c.list;
      continue;
    }
    EXPECT_EQ(kExitUsage, status) << c.list;
    // Position 0 means that the message comes before anything else in the errors.
    EXPECT_EQ(0u, platform.errors.find("quillscan: " + std::string(c.told) + "\n")) << platform.errors;
    EXPECT_EQ("kept\n", platform.file("replies.txt")) << c.list;
    // The packet must be opened to learn that 999 is not in it, so zero here means that it was
    // closed again.
    EXPECT_EQ(0, platform.open_count) << c.list;
  }
  // A reply packet is no download packet.
  platform.files["HOME.MSG"] = testing::board_bytes("HOME") + testing::message_bytes(testing::kToAll, {"x"});
  EXPECT_EQ(kExitUsage, run_quillscan(platform, {"--reply", "1", "home.msg", "replies.txt"}));
  // The reply text cannot be the packet.
  EXPECT_EQ(kExitFailure, reply("350", "home.qwk"));
  // This refusal is a stop shown in the output with the failure status, unlike the list errors,
  // which go to errors with the usage status.
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines(
                                   "QUILLSCAN", Failure::kFileAlreadyOpen, Site::kReaderSameFile)));
  EXPECT_EQ(0, platform.open_count);
}

// The text is appended to, in its own line ends, never cut.
TEST_F(StartersTest, TheTextIsAppendedToInItsOwnLineEnds) {
  platform.files["REPLIES.TXT"] = "#TO:sysop\r\nmy own reply";
  EXPECT_EQ(kExitSuccess, reply("350"));
  // The old text lacks an end on its last line, so one is added first. Without it "#TO:DAVE" would
  // run on from "my own reply" and begin no line.
  EXPECT_EQ(
      "#TO:sysop\r\nmy own reply\r\n#TO:DAVE SUBJ:Re: Topic 350 CONF:1 REF:350\r\n"
      "On 12-24-26 21:00, DAVE wrote to ALL:\r\n D> From Dave.\r\n\r\n",
      platform.file("replies.txt"));
  // A new text takes LF, and a Ctrl-Z in one is worth a word: quillpack
  // reads nothing after it.
  platform.files.erase("REPLIES.TXT");
  EXPECT_EQ(kExitSuccess, reply("350"));
  EXPECT_EQ(0u, platform.file("replies.txt").find("#TO:DAVE SUBJ:Re: Topic 350 CONF:1 REF:350\nOn "));
  platform.file("replies.txt") = "old\x1a";
  // The Ctrl-Z brings a warning only; the run still succeeds.
  EXPECT_EQ(kExitSuccess, reply("350"));
  EXPECT_EQ(
      "quillscan: REPLIES.TXT: warning: the text holds a Ctrl-Z (0x1A), after which quillpack reads "
      "nothing\n",
      platform.errors);
}

}  // namespace
}  // namespace quill
