// Download packets through the built programs: archives as the system's zip
// makes them, from a file and from a pipe, unpacked ones, and a large one
// in little memory.
#include <sys/stat.h>

#include "tests/download_builder.h"
#include "tests/program_runner.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::kSanitized;
using testing::RunOptions;
using testing::TempFolder;

constexpr long kPeakKiB = 8 * 1024;

class DownloadProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(folder.file("home").c_str(), 0755);
    folder.write("home/control.dat", testing::control_dat({{0, "Main Board"}, {1, "General"}}));
    testing::DownloadFields f;
    f.number = "345";
    f.subject = "the new file area";
    folder.write("home/messages.dat",
                 testing::messages_dat({testing::download_message(f, {"Hi Ann,", "It works!"})}));
    // As boards make it: members in lower case, in a folder of their own.
    RunOptions tool;
    tool.wrapped = false;
    ASSERT_EQ(0,
              testing::run_program("zip", {"-q", "-j", "HOME.QWK", "home/control.dat", "home/messages.dat"},
                                   folder.path(), tool)
                  .status);
  }
  testing::RunResult scan(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return testing::run_program(QUILLSCAN_PROGRAM, arguments, folder.path(), options);
  }
  TempFolder folder;
};

TEST_F(DownloadProgramTest, AnArchiveAFolderAndAPipeListAlike) {
  const auto zipped = scan({"HOME.QWK", "zipped.lst"});
  EXPECT_EQ(0, zipped.status) << zipped.errors;
  const std::string listing = folder.read("zipped.lst");
  EXPECT_EQ(0u, listing.find("Board: HOME\r\n"));
  EXPECT_NE(std::string::npos, listing.find("Number: 345 "));
  EXPECT_NE(std::string::npos, zipped.output.find("Conference 1 General: 1 message\r\n"));
  EXPECT_EQ(0, scan({"home/MESSAGES.DAT", "folder.lst"}).status);
  EXPECT_EQ(listing, folder.read("folder.lst"));
  RunOptions piped;
  piped.input = folder.read("HOME.QWK");
  const auto from_pipe = scan({"-", "-"}, piped);
  EXPECT_EQ(0, from_pipe.status) << from_pipe.errors;
  EXPECT_EQ(listing, from_pipe.output);
  // The name is no guide: a second download of the day, renamed.
  ASSERT_EQ(0, rename(folder.file("HOME.QWK").c_str(), folder.file("home.qw1").c_str()));
  EXPECT_EQ(0, scan({"home.qw1", "renamed.lst"}).status);
  EXPECT_EQ(listing, folder.read("renamed.lst"));
  // -c checks it: nothing is wrong.
  const auto checked = scan({"-c", "home.qw1"});
  EXPECT_EQ(0, checked.status);
  EXPECT_EQ("", checked.output + checked.errors);
}

// A packet of 40 MiB of messages, 300,000 blocks and more, lists in little
// memory: the member is inflated as a stream, a piece at a time.
TEST_F(DownloadProgramTest, AFortyMebibytePacketInLittleMemory) {
  const std::vector<std::string> lines(40, std::string(99, 'x'));
  std::string file = testing::messages_dat({});
  for (int i = 1; file.size() < (40u << 20); ++i) {
    testing::DownloadFields f;
    f.number = std::to_string(i);
    f.conference = static_cast<unsigned>(i % 2);
    file += testing::download_message(f, lines);
  }
  ASSERT_GT(file.size() / kBlockSize, 300000u);
  folder.write("home/messages.dat", file);
  file.clear();
  RunOptions tool;
  tool.wrapped = false;
  ASSERT_EQ(0, testing::run_program("zip", {"-q", "-j", "BIG.QWK", "home/control.dat", "home/messages.dat"},
                                    folder.path(), tool)
                   .status);
  for (const char* packet : {"BIG.QWK", "home/messages.dat"}) {
    RunOptions measured;
    measured.prefix = {QUILL_PEAK_LAUNCHER, "peak.kib"};
    const auto result = scan({"-q", packet, "big.lst"}, measured);
    EXPECT_EQ(0, result.status) << packet << result.errors;
    if (!testing::programs_are_wrapped() && !kSanitized) {
      EXPECT_LT(std::stol(folder.read("peak.kib")), kPeakKiB) << packet;
    }
  }
  const std::string listing = folder.read("big.lst");
  EXPECT_NE(std::string::npos, listing.find("Conference: 1 General ("));
}

}  // namespace
}  // namespace quill
