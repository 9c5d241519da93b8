// quillpack -z through the built program: the archive is whole or the old
// file stays, whatever ends the run, and memory stays small.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "common/error_stop.h"
#include "tests/expected_output.h"
#include "tests/packet_builder.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::kSanitized;
using testing::repeat;
using testing::run_program;
using testing::RunningProgram;
using testing::RunOptions;
using testing::TempFolder;

const std::string kOld = "the old archive, as the last run left it";

// Messages of one line of 100 bytes, two blocks each, filling a packet to
// its last block.
std::string full_text() {
  std::string text;
  for (int i = 0; i < 16383; ++i)
    text += "#TO:all SUBJ:Note " + std::to_string(i) + "\r\n" + std::string(100, 'a' + i % 26) + "\r\n";
  return text;
}

class ArchiveOutputProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { folder.write("HOME.REP", kOld); }
  testing::RunResult pack(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLPACK_PROGRAM, arguments, folder.path(), options);
  }
  testing::RunResult tool(const std::string& name, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.wrapped = false;
    return run_program(name, arguments, folder.path(), options);
  }
  // The names in the folder, sorted.
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  // What HOME.REP holds: -1 for the old file, else the number of whole
  // messages in the whole archive it is; it must be one or the other.
  int messages_left() {
    const std::string left = folder.read("HOME.REP");
    if (left == kOld) return -1;
    const auto tested = tool("unzip", {"-tqq", "HOME.REP"});
    EXPECT_EQ(0, tested.status) << "neither the old file nor a whole archive: " << tested.output;
    const auto listed = tool("unzip", {"-Z1", "HOME.REP"});
    EXPECT_EQ("HOME.MSG\n", listed.output);
    const std::string packet = tool("unzip", {"-p", "HOME.REP", "HOME.MSG"}).output;
    EXPECT_EQ(testing::board_bytes("HOME"), packet.substr(0, 128)) << "no packet in the archive";
    const auto headers = testing::walk_headers(packet);
    EXPECT_TRUE(headers.has_value()) << "a packet of more than whole messages";
    return headers ? static_cast<int>(headers->size()) : -2;
  }
  TempFolder folder;
};

// While the run lasts the packet is written into a file with no name, in
// the target's folder, and the archive's file beside the target is held
// locked; the target is the old file until the archive is whole.
TEST_F(ArchiveOutputProgramTest, WhileItRunsThePacketHasNoNameAndTheOldFileStays) {
  ASSERT_TRUE(std::filesystem::create_directory(folder.file("out")));
  folder.write("out/HOME.REP", kOld);
  RunningProgram run(QUILLPACK_PROGRAM, {"-z", "-", "out/home.rep"}, folder.path());
  run.feed(repeat("#TO:a\r\nline\r\n", 2000));
  ASSERT_TRUE(run.wait_until_input_taken());
  std::vector<std::string> unnamed;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(run.pid()) + "/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.starts_with(folder.path()) && target.ends_with(" (deleted)")) unnamed.push_back(target);
  }
  ASSERT_EQ(1u, unnamed.size());
  EXPECT_EQ(0u, unnamed[0].find(folder.file("out/"))) << unnamed[0];
  EXPECT_EQ(kOld, folder.read("out/HOME.REP"));
  // Made under the name as typed, renamed over the old file found.
  const int part = open(folder.file("out/home.rep.part").c_str(), O_RDONLY);
  ASSERT_GE(part, 0);
  EXPECT_NE(0, flock(part, LOCK_EX | LOCK_NB)) << "the archive's file is not locked";
  close(part);
  const auto result = run.finish();
  EXPECT_EQ(0, result.status) << result.errors;
  EXPECT_EQ(0, tool("unzip", {"-tqq", "out/HOME.REP"}).status);
  EXPECT_EQ(std::vector<std::string>{"HOME.REP"}, [&] {
    std::vector<std::string> in_out;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("out")))
      in_out.push_back(entry.path().filename().string());
    return in_out;
  }());
}

// A file that fills (a file size limit here) at any point leaves the old
// file, or an archive of the whole messages that reached the packet;
// never the packet as it is, nor an archive of nothing.
TEST_F(ArchiveOutputProgramTest, AFullDiskLeavesTheOldFileOrWholeMessages) {
  if (testing::programs_are_wrapped()) GTEST_SKIP() << "the limit would hold for the wrapper too";
  std::string text;
  for (int i = 0; i < 4; ++i) text += "#TO:a\r\n" + std::string(140, static_cast<char>('a' + i)) + "\r\n";
  folder.write("in.txt", text);
  static const struct {
    std::size_t limit;
    int messages;  // -1: the old file stays
  } cases[] = {{0, -1}, {127, -1}, {4 * 128, 1}, {12 * 128, 3}};
  for (const auto& c : cases) {
    folder.write("HOME.REP", kOld);
    RunOptions limited;
    limited.prefix = testing::file_size_limit(c.limit);
    const auto result = pack({"-z", "in.txt", "home.rep"}, limited);
    EXPECT_EQ(1, result.status) << c.limit;
    EXPECT_EQ("quillpack: HOME.REP: Disk full\n", result.errors) << c.limit;
    EXPECT_EQ(c.messages, messages_left()) << c.limit;
    EXPECT_EQ((std::vector<std::string>{"HOME.REP", "in.txt"}), names()) << c.limit;
  }
}

// Under any memory limit a run ends whole, or with "Out of memory" and the
// old file, or an archive of whole messages. The limits start where the
// program runs at all (below, the system ends it before it runs), where
// it stops for memory, and go on past where it runs whole.
TEST_F(ArchiveOutputProgramTest, TightMemoryLeavesTheOldFileOrAWholeArchive) {
  if (testing::programs_are_wrapped()) GTEST_SKIP() << "the limit would hold for the wrapper too";
  if (kSanitized) GTEST_SKIP() << "the sanitizers need address space of their own";
  const std::string full = full_text();
  const std::string text = full.substr(0, full.find("#TO", 1u << 19));
  folder.write("in.txt", text);
  const int messages_in_text = static_cast<int>(std::count(text.begin(), text.end(), '#'));
  std::size_t lowest = 0;
  for (;; lowest += 64 * 1024) {
    ASSERT_LT(lowest, 64u << 20) << "does not start under any limit";
    RunOptions limited;
    limited.prefix = testing::address_space_limit(lowest);
    const int status = pack({"--version"}, limited).status;
    if (status == 0 || status == 1) break;
  }
  int stopped = 0;
  int whole = 0;
  for (std::size_t limit = lowest; limit < lowest + (3u << 20); limit += 64 * 1024) {
    folder.write("HOME.REP", kOld);
    RunOptions limited;
    limited.output_file = "console.out";
    limited.prefix = testing::address_space_limit(limit);
    const int status = pack({"-z", "-q", "in.txt", "home.rep"}, limited).status;
    const std::string console = folder.read("console.out");
    ASSERT_TRUE(status == 0 || status == 1) << limit << ": " << status;
    const int messages = messages_left();
    if (status == 0) {
      EXPECT_EQ(messages_in_text, messages) << limit;
      ++whole;
    } else {
      EXPECT_NE(std::string::npos, console.find("Out of memory in line ")) << limit << console;
      ++stopped;
    }
    EXPECT_EQ((std::vector<std::string>{"HOME.REP", "console.out", "in.txt"}), names()) << limit;
  }
  EXPECT_GT(stopped, 0);
  EXPECT_GT(whole, 0);
}

// Killed outright at any moment, the run leaves the old file or the whole
// archive: at worst the archive's file beside it, which the next run
// takes over and removes.
TEST_F(ArchiveOutputProgramTest, KilledAtAnyMomentTheOldFileOrAWholeArchive) {
  const std::string text = full_text();
  const auto started = std::chrono::steady_clock::now();
  RunOptions piped;
  piped.input = text;
  ASSERT_EQ(0, pack({"-z", "-q", "-", "home.rep"}, piped).status);
  const auto whole_run = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(16383, messages_left());
  folder.write("HOME.REP", kOld);
  std::mt19937 random(20261225);
  int kept_old = 0;
  for (int round = 0; round < 12; ++round) {
    RunningProgram run(QUILLPACK_PROGRAM, {"-z", "-q", "-", "home.rep"}, folder.path());
    std::thread feeder([&] {
      for (std::size_t at = 0; at < text.size(); at += 4096)
        run.feed(std::string_view(text).substr(at, 4096));
      run.close_input();
    });
    std::this_thread::sleep_for(whole_run * std::uniform_real_distribution<double>(0.0, 1.2)(random));
    run.send_signal(SIGKILL);
    feeder.join();
    const int status = run.finish().status;
    const int messages = messages_left();
    EXPECT_TRUE(messages == -1 || messages == 16383) << round << ": " << messages;
    EXPECT_TRUE(status == 128 + SIGKILL || (status == 0 && messages == 16383)) << round << ": " << status;
    if (messages == -1) ++kept_old;
    folder.write("HOME.REP", kOld);
  }
  EXPECT_GT(kept_old, 0);
  piped.input = repeat("#TO:a\r\nx\r\n", 3);
  ASSERT_EQ(0, pack({"-z", "-q", "-", "home.rep"}, piped).status);
  EXPECT_EQ(3, messages_left());
  EXPECT_EQ(std::vector<std::string>{"HOME.REP"}, names());
}

// A full packet and its archive in a few pieces of memory, measured as
// wait4 reports it.
TEST_F(ArchiveOutputProgramTest, AFullPacketIsArchivedInLittleMemory) {
  if (testing::programs_are_wrapped() || kSanitized) GTEST_SKIP() << "the wrapper's memory would count";
  folder.write("in.txt", full_text());
  RunOptions measured;
  measured.prefix = {QUILL_PEAK_LAUNCHER, "peak.kib"};
  ASSERT_EQ(0, pack({"-z", "-q", "in.txt", "home.rep"}, measured).status);
  EXPECT_EQ(16383, messages_left());
  EXPECT_LT(std::stol(folder.read("peak.kib")), 4 * 1024);
}

}  // namespace
}  // namespace quill
