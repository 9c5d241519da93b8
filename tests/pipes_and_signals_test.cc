// Both programs the way scripts and people run them: output into pipes that
// close early, input from pipes, files another run is writing, signals in
// the middle of a run and tight memory. Each case runs the real program,
// since the kernel is the point.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "common/error_stop.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::board_bytes;
using testing::bytes;
using testing::HeaderFields;
using testing::kSanitized;
using testing::message_bytes;
using testing::repeat;
using testing::run_program;
using testing::RunningProgram;
using testing::RunOptions;
using testing::TempFolder;

class PipesAndSignalsTest : public ::testing::Test {
 protected:
  testing::RunResult pack(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLPACK_PROGRAM, arguments, folder.path(), options);
  }
  testing::RunResult scan(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLSCAN_PROGRAM, arguments, folder.path(), options);
  }
  // Packs `messages` messages and part of one more from a pipe, then sends
  // `first`, and `second` `gap_us` later unless it is 0: the run ends by
  // the first, its packet the board block and the finished messages.
  void expect_signals_leave_whole_messages(int messages, int first, int second, unsigned gap_us,
                                           const std::string& label) {
    const std::string message = testing::bytes("#TO:a\r\nline one\r\nline two\r\n");
    RunningProgram run(QUILLPACK_PROGRAM, {"/dev/stdin", "home.msg"}, folder.path());
    // The last message is finished once the next header is read; the one
    // after it is under way when the signal comes.
    run.feed(testing::repeat(message, static_cast<std::size_t>(messages)) + "half a line");
    ASSERT_TRUE(run.wait_until_input_taken()) << label;
    run.send_signal(first);
    if (second != 0) {
      usleep(gap_us);
      run.send_signal(second);
    }
    const auto result = run.finish(false);  // its input still open: only the signal ends it
    EXPECT_EQ(128 + first, result.status) << label;
    const std::string packet = folder.read("home.msg");
    const auto headers = testing::walk_headers(packet);
    ASSERT_TRUE(headers.has_value()) << label;
    EXPECT_EQ(static_cast<std::size_t>(messages - 1), headers->size()) << label;
    EXPECT_EQ(testing::board_bytes("HOME"), packet.substr(0, 128)) << label;
  }
  TempFolder folder;
};

// Enough messages that both programs write their console well past what a
// pipe holds while the reader of the pipe is long gone.
std::string many_messages() { return repeat(bytes("#TO:all SUBJ:hello\r\nbody line\r\n"), 5000); }

TEST_F(PipesAndSignalsTest, AConsolePipeClosedEarlyLosesNothingElse) {
  folder.write("in.txt", many_messages());
  RunOptions to_null;
  to_null.output_file = "/dev/null";
  ASSERT_EQ(0, pack({"in.txt", "home.msg"}, to_null).status);
  const std::string packet = folder.read("home.msg");
  ASSERT_EQ(0, scan({"home.msg", "home.lst"}, to_null).status);
  const std::string listing = folder.read("home.lst");

  RunOptions head;  // as `| head -c 20`
  head.output_limit = 20;
  EXPECT_EQ(0, pack({"in.txt", "home.msg"}, head).status);
  EXPECT_EQ(testing::unstamped(packet), testing::unstamped(folder.read("home.msg")));
  folder.write("home.msg", packet);
  EXPECT_EQ(0, scan({"home.msg", "home.lst"}, head).status);
  EXPECT_EQ(listing, folder.read("home.lst"));
}

TEST_F(PipesAndSignalsTest, ANameMayHoldBlanks) {
  const std::string unrelated = "an unrelated file\r\n";
  folder.write("my", bytes("#TO:wrong\r\n"));
  folder.write("replies.txt", unrelated);
  folder.write("my replies.txt", bytes("#TO:right\r\nx\r\n"));
  const auto result = pack({"my replies.txt", "out.msg"});
  EXPECT_EQ(0, result.status);
  EXPECT_NE(std::string::npos, result.output.find("Input: MY REPLIES.TXT   Output: OUT.MSG\r\n"));
  EXPECT_EQ(unrelated, folder.read("replies.txt"));
  EXPECT_EQ("RIGHT", folder.read("out.msg").substr(kBlockSize + header::kTo.offset, 5));
}

TEST_F(PipesAndSignalsTest, AFileAnotherRunWritesIsLeftAlone) {
  folder.write("in.txt", bytes("#TO:a\r\nx\r\n"));
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  const std::string held = "another run's bytes";
  for (const char* name : {"HOME.MSG", "LIST.TXT"}) {
    folder.write(name, held);
    const int fd = open(folder.file(name).c_str(), O_RDWR);
    ASSERT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
    const auto result =
        std::string(name) == "HOME.MSG" ? pack({"in.txt", "home.msg"}) : scan({"p", "list.txt"});
    EXPECT_EQ(1, result.status) << name;
    EXPECT_NE(std::string::npos, result.output.find("\r\nFile already open in line ")) << name;
    EXPECT_EQ(held, folder.read(name)) << name;
    close(fd);
  }
}

TEST_F(PipesAndSignalsTest, ASecondRunOnAPacketBeingWrittenStops) {
  folder.write("in.txt", bytes("#TO:b\r\ny\r\n"));
  RunningProgram first(QUILLPACK_PROGRAM, {"/dev/stdin", "home.msg"}, folder.path());
  first.feed(bytes("#TO:a\r\nx\r\n"));
  ASSERT_TRUE(first.wait_until_input_taken());
  const auto second = pack({"in.txt", "home.msg"});
  EXPECT_EQ(1, second.status);
  EXPECT_NE(std::string::npos, second.output.find(testing::stop_lines("QUILLPACK", Failure::kFileAlreadyOpen,
                                                                      Site::kOpenPacketOutput)));
  first.feed(bytes("more\r\n"));
  EXPECT_EQ(0, first.finish().status);
  const std::string packet = folder.read("home.msg");
  HeaderFields h = testing::stamped(packet);
  h.to = "A";
  EXPECT_EQ(board_bytes("HOME") + message_bytes(h, {"x", "more"}), packet);
}

TEST_F(PipesAndSignalsTest, ASignalWhilePackingLeavesWholeMessages) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    expect_signals_leave_whole_messages(4, signal_number, 0, 0, "signal " + std::to_string(signal_number));
  }
}

// Two signals in a row, the second while the packet is cut back after the
// first: the cut-back completes, and the first ends the run.
TEST_F(PipesAndSignalsTest, TwoSignalsInARowLeaveWholeMessages) {
  unsigned seed = 12345;
  for (int round = 0; round < 20; ++round) {
    seed = seed * 1103515245 + 12345;  // 50 to 500 µs apart
    expect_signals_leave_whole_messages(2000, SIGTERM, SIGTERM, 50 + (seed >> 16) % 450,
                                        "round " + std::to_string(round));
  }
}

// A signal that comes while the error stop counts the lines of a long text
// for its line on standard error waits for the stop to end, and then ends
// the run; the line is told whole.
TEST_F(PipesAndSignalsTest, ASignalDuringAnErrorStopEndsTheRunAfterIt) {
  constexpr long kLines = 8 * 1024 * 1024;
  folder.write("in.txt", repeat(bytes("a\r\n"), kLines) + "#TO:a CONF:99999\r\n");
  RunningProgram run(QUILLPACK_PROGRAM, {"in.txt", "home.msg"}, folder.path());
  ASSERT_TRUE(run.wait_for_output("Overflow in line", 20000));
  run.send_signal(SIGTERM);
  const auto result = run.finish();
  EXPECT_EQ(128 + SIGTERM, result.status);
  EXPECT_EQ("quillpack: IN.TXT, line " + std::to_string(kLines + 1) + ": Overflow\n", result.errors);
  EXPECT_EQ(board_bytes("HOME"), folder.read("home.msg"));
}

// Passing over the lines before a header takes about as long as reading
// them one by one, as from a pipe, whatever they hold: a stretch that
// cannot be passed over is read once, not looked at again for every line.
TEST_F(PipesAndSignalsTest, PassingOverLinesCostsNoMoreThanReadingThem) {
  static const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"4 MiB of empty DOS lines", repeat(bytes("\r\n"), 2 * 1024 * 1024) + "#TO:a\r\nbody\r\n"},
      {"empty lines after a short # line",
       bytes("#TO:a\r\nx\r\n#x\r\n") + repeat(bytes("\r\n"), 2 * 1024 * 1024) + "#TO:b\r\nbody\r\n"},
      {"long lines short once their NULs go",
       "x\r\n" + repeat(std::string(40000, '\0') + std::string(100, 'a') + "\r\n", 100) +
           "#TO:a\r\nbody\r\n"},
  };
  using Clock = std::chrono::steady_clock;
  for (const auto& c : cases) {
    folder.write("in.txt", c.text);
    RunOptions piped;
    piped.input = c.text;
    piped.output_file = "/dev/null";
    RunOptions quiet;
    quiet.output_file = "/dev/null";
    // The quickest of a few runs of each, so that a busy machine does not
    // decide.
    double from_file = 1e9;
    double from_pipe = 1e9;
    for (int round = 0; round < 3; ++round) {
      const auto start = Clock::now();
      ASSERT_EQ(0, pack({"in.txt", "file.msg"}, quiet).status) << c.label;
      const auto middle = Clock::now();
      ASSERT_EQ(0, pack({"/dev/stdin", "pipe.msg"}, piped).status) << c.label;
      const auto end = Clock::now();
      from_file = std::min(from_file, std::chrono::duration<double>(middle - start).count());
      from_pipe = std::min(from_pipe, std::chrono::duration<double>(end - middle).count());
    }
    EXPECT_LT(from_file, 3 * from_pipe + 0.01)
        << c.label << ": " << from_file << " s from the file, " << from_pipe << " s from a pipe";
    EXPECT_EQ(testing::unstamped(folder.read("pipe.msg")).substr(128),
              testing::unstamped(folder.read("file.msg")).substr(128))
        << c.label;
  }
}

TEST_F(PipesAndSignalsTest, StandardOutputAsThePacketOrListing) {
  folder.write("in.txt", bytes("#TO:a\r\nx\r\n"));
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  // Into a file, as `> pkt`: nothing at all is written there; the stop is
  // told on standard error.
  RunOptions into_file;
  into_file.output_file = "PKT";
  const auto packed = pack({"in.txt", "/dev/stdout"}, into_file);
  EXPECT_EQ(1, packed.status);
  EXPECT_EQ("", folder.read("PKT"));
  EXPECT_EQ("quillpack: /DEV/STDOUT: File already open\n", packed.errors);
  // Appended to, as `>> SM.MSG`: the file stays as it was.
  const std::string old_packet = board_bytes("SM") + message_bytes(testing::kToAll, {"x"});
  folder.write("SM.MSG", old_packet);
  RunOptions appended;
  appended.output_file = "SM.MSG";
  appended.append_output = true;
  EXPECT_EQ(1, pack({"in.txt", "sm.msg"}, appended).status);
  EXPECT_EQ(old_packet, folder.read("SM.MSG"));
  folder.write("L.LST", "an old listing");
  appended.output_file = "L.LST";
  EXPECT_EQ(1, scan({"p", "l.lst"}, appended).status);
  EXPECT_EQ("an old listing", folder.read("L.LST"));
  // Into the pipe the test reads.
  const auto listed = scan({"p", "/dev/stdout"});
  EXPECT_EQ(1, listed.status);
  EXPECT_EQ("", listed.output);
  EXPECT_EQ("quillscan: /DEV/STDOUT: File already open\n", listed.errors);
  // A device that takes anything is not the console's file.
  RunOptions to_null;
  to_null.output_file = "/dev/null";
  EXPECT_EQ(0, pack({"in.txt", "/dev/null"}, to_null).status);
}

// Standard error into the output file, as `2>OUT.MSG`: the run stops before
// anything is written, and writes nothing into it, not even the line that
// says why.
TEST_F(PipesAndSignalsTest, StandardErrorAsThePacketOrListing) {
  folder.write("in.txt", bytes("#TO:a\r\nx\r\n"));
  folder.write("P", board_bytes("P") + message_bytes(testing::kToAll, {"x"}));
  for (const bool writer : {true, false}) {
    folder.write("OUT", "old");
    RunOptions errors_into_it;
    errors_into_it.errors_file = "OUT";
    const auto result = writer ? pack({"in.txt", "out"}, errors_into_it) : scan({"p", "out"}, errors_into_it);
    EXPECT_EQ(1, result.status) << writer;
    EXPECT_NE(
        std::string::npos,
        result.output.find(
            writer ? testing::stop_lines("QUILLPACK", Failure::kFileAlreadyOpen, Site::kWriterConsoleFile)
                   : testing::stop_lines("QUILLSCAN", Failure::kFileAlreadyOpen, Site::kReaderConsoleFile)))
        << writer << result.output;
    EXPECT_EQ("old", folder.read("OUT")) << writer;
  }
}

TEST_F(PipesAndSignalsTest, APacketFromAPipeListsLikeTheFile) {
  std::string packet = board_bytes("P");
  for (int i = 0; i < 700; ++i) packet += message_bytes(testing::kToAll, {"line " + std::to_string(i)});
  folder.write("P", packet);
  ASSERT_EQ(0, scan({"p", "from_file"}).status);
  RunOptions piped;
  piped.input = packet;
  const auto result = scan({"-", "from_pipe"}, piped);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(folder.read("from_file"), folder.read("from_pipe"));
  // Copied into an unnamed file of the temporary folder: nothing is left
  // there, and a folder that is not there stops the run.
  mkdir(folder.file("tmp").c_str(), 0755);
  piped.environment = {"LC_ALL=C", "TMPDIR=" + folder.file("tmp")};
  EXPECT_EQ(0, scan({"-", "from_pipe"}, piped).status);
  EXPECT_EQ(folder.read("from_file"), folder.read("from_pipe"));
  EXPECT_EQ(0, rmdir(folder.file("tmp").c_str())) << "left in the temporary folder";
  // (A wrapper would need the folder as well.)
  if (!testing::programs_are_wrapped()) {
    const auto no_folder = scan({"-", "none"}, piped);
    EXPECT_EQ(1, no_folder.status);
    EXPECT_NE(std::string::npos, no_folder.output.find(testing::stop_lines(
                                     "QUILLSCAN", Failure::kPathNotFound, Site::kCopyPacketInput)));
    EXPECT_EQ("quillscan: -: Path not found\n", no_folder.errors);
  }
  piped.environment = {"LC_ALL=C"};
  // Too long to be a packet: stopped once that is certain.
  piped.input = std::string(32767 * 128 + 64, ' ');
  const auto too_long = scan({"-", "none"}, piped);
  EXPECT_EQ(1, too_long.status);
  EXPECT_NE(std::string::npos,
            too_long.output.find(testing::stop_lines("QUILLSCAN", Failure::kOverflow, Site::kPacketSize)));
  EXPECT_FALSE(folder.exists("none"));
}

TEST_F(PipesAndSignalsTest, BreakAgainstAPipeClosedRightAfter) {
  for (int round = 0; round < 20; ++round) {
    RunningProgram run(QUILLPACK_PROGRAM, {}, folder.path());
    ASSERT_TRUE(run.wait_for_output("Input file name ? ")) << round;
    run.send_signal(SIGINT);
    run.close_input();
    const auto result = run.finish();
    EXPECT_EQ(1, result.status) << round;
    EXPECT_EQ(testing::kWriterBanner + "Input file name ? *Break*", result.output) << round;
  }
}

// Under any memory limit a run ends with its usual result or with the
// error stop ("Out of memory"), never killed by a signal. Below a certain
// limit no process of this size can be started at all (the system ends it
// before it runs): the limits start where `--version` runs.
TEST_F(PipesAndSignalsTest, TightMemoryGivesTheErrorStopOrACleanEnd) {
  if (testing::programs_are_wrapped()) GTEST_SKIP() << "the limit would hold for the wrapper too";
  if (kSanitized) GTEST_SKIP() << "the sanitizers need address space of their own";
  folder.write("in.txt", repeat(bytes("#TO:a\r\nx\r\n"), 50) + std::string(30000, 'L') + "\r\n");
  folder.write("P", board_bytes("P") + repeat(message_bytes(testing::kToAll, {"x"}), 50));
  using Limit = std::vector<std::string> (*)(std::size_t);
  for (const Limit limit_of : {&testing::address_space_limit, &testing::data_limit}) {
    std::size_t lowest = 0;
    for (;; lowest += 32 * 1024) {
      ASSERT_LT(lowest, 64u << 20) << "does not start under any limit";
      RunOptions limited;
      limited.prefix = limit_of(lowest);
      if (pack({"--version"}, limited).status == 0) break;
    }
    for (std::size_t limit = lowest; limit < lowest + (6u << 20); limit += 96 * 1024) {
      RunOptions limited;
      limited.output_file = "console.out";
      limited.prefix = limit_of(limit);
      for (const bool writer : {true, false}) {
        const int status =
            writer ? pack({"in.txt", "out.msg"}, limited).status : scan({"p", "out.lst"}, limited).status;
        const std::string console = folder.read("console.out");
        EXPECT_TRUE(status == 0 || status == 1) << limit << " " << writer << ": " << status << " " << console;
        if (status == 1) {
          EXPECT_NE(std::string::npos, console.find("Out of memory in line "))
              << limit << " " << writer << console;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quill
