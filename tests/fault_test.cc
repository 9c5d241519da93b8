// A failure at any file of either program: the run stops with the exact
// error line, and every file it had opened is closed.
#include <csignal>
#include <cstring>
#include <optional>

#include "common/error_stop.h"
#include "common/zip_archive.h"
#include "quillpack/writer.h"
#include "quillscan/reader.h"
#include "tests/expected_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

struct FaultCase {
  const char* what;
  bool writer;               // quillpack, else quillscan
  const char* failing_name;  // opening it fails; nullptr: writing runs out of room
  Failure failure;
  Site site;
  const char* option = nullptr;
  long long write_budget = 0;  // with no failing name: the bytes that fit
};

const FaultCase kCases[] = {
    {"text not readable", true, "IN.TXT", Failure::kPermissionDenied, Site::kOpenTextInput},
    {"packet not writable", true, "HOME.MSG", Failure::kPermissionDenied, Site::kOpenPacketOutput},
    {"packet is a folder", true, "HOME.MSG", Failure::kPathFileAccessError, Site::kOpenPacketOutput},
    {"packet disk full", true, nullptr, Failure::kDiskFull, Site::kWritePacketBlock},
    // The three blocks of the packet fit; the archive made over them does not.
    {"archive disk full", true, nullptr, Failure::kDiskFull, Site::kWriteArchive, "-z", 3 * 128},
    {"packet not readable", false, "HOME.MSG", Failure::kPermissionDenied, Site::kOpenPacketInput},
    {"listing not writable", false, "LIST.TXT", Failure::kPermissionDenied, Site::kOpenTextOutput},
    {"listing path missing", false, "LIST.TXT", Failure::kPathNotFound, Site::kOpenTextOutput},
    {"listing disk full", false, nullptr, Failure::kDiskFull, Site::kWriteTextOutput},
};

TEST(FaultTest, EveryFileFailureStopsWithItsLineAndClosesTheFiles) {
  for (const FaultCase& c : kCases) {
    MemoryPlatform platform;
    platform.files["IN.TXT"] = testing::bytes("#TO:a\r\nbody\r\n");
    platform.files["HOME.MSG"] = testing::board_bytes("HOME") + testing::message_bytes({}, {"body"});
    if (c.failing_name != nullptr) {
      platform.open_failures[c.failing_name] = c.failure;
    } else {
      platform.write_budget = c.write_budget;
    }
    std::vector<std::string> arguments = {c.writer ? "in.txt" : "home.msg",
                                          c.writer ? "home.msg" : "list.txt"};
    if (c.option != nullptr) arguments.insert(arguments.begin(), c.option);
    const int status = c.writer ? run_quillpack(platform, arguments) : run_quillscan(platform, arguments);
    EXPECT_EQ(kExitFailure, status) << c.what;
    const std::string line = testing::stop_lines(c.writer ? "QUILLPACK" : "QUILLSCAN", c.failure, c.site);
    const std::string& output = platform.output;
    EXPECT_TRUE(output.size() >= line.size() && output.substr(output.size() - line.size()) == line)
        << c.what << ": " << output;
    EXPECT_EQ(0, platform.open_count) << c.what;
  }
}

// However a run of the writer stops once its packet is open, the packet
// holds the board block and the whole messages before the failure, and
// nothing of the message under way.
TEST(FaultTest, AStoppedWriterLeavesWholeMessagesOnly) {
  using testing::repeat;
  const std::string small = "#TO:a\r\nx\r\n";
  // 1000 lines of 100 bytes: more than the output buffer holds, so part of
  // its body is in the file before the message is finished.
  const std::string big = "#TO:b LCX:2000\r\n" + repeat(std::string(99, 'b') + "\r\n", 1000);
  const std::string empties = repeat("#TO:e\r\n", 16382);  // blocks 2 to 32765
  static const struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> directives;
    long long write_budget;
    Failure failure;
    std::size_t whole;  // messages left
  } cases[] = {
      {"line too long",
       small + big + std::string(40000, 'L') + "\r\n",
       {},
       -1,
       Failure::kOutOfStringSpace,
       1},
      {"line too long while a message is under way",
       small + "#" + std::string(40000, 'L'),
       {},
       -1,
       Failure::kOutOfStringSpace,
       0},
      {"negative line length",
       small + big + "#TO:c LLX:-1\r\nz\r\n",
       {},
       -1,
       Failure::kIllegalFunctionCall,
       2},
      {"bad number in a header line", small + "#CONF:1.5%\r\nz\r\n", {}, -1, Failure::kTypeMismatch, 1},
      {"past block 32767",
       empties + "#TO:z\r\n" + repeat(std::string(127, 'z') + "\r\n", 3),
       {},
       -1,
       Failure::kBadRecordNumber,
       16382},
      {"disk full inside a message", small + big + small, {}, 300 * 128, Failure::kDiskFull, 1},
      {"disk full inside finished messages", repeat(small, 100), {}, 51 * 128 + 100, Failure::kDiskFull, 25},
      {"disk full right after a message", repeat(small, 100), {}, 51 * 128, Failure::kDiskFull, 25},
      {"disk full a byte before a message's end",
       repeat(small, 100),
       {},
       51 * 128 - 1,
       Failure::kDiskFull,
       24},
      {"disk full at the board block", small, {}, 100, Failure::kDiskFull, 0},
  };
  for (const Case& c : cases) {
    MemoryPlatform platform;
    platform.files["IN.TXT"] = c.text;
    platform.write_budget = c.write_budget;
    std::vector<std::string> arguments = {"in.txt", "home.msg"};
    arguments.insert(arguments.end(), c.directives.begin(), c.directives.end());
    EXPECT_EQ(kExitFailure, run_quillpack(platform, arguments)) << c.what;
    EXPECT_NE(std::string::npos, platform.output.find(std::string(failure_message(c.failure)) + " in line"))
        << c.what;
    const std::string& packet = platform.file("HOME.MSG");
    if (c.write_budget >= 0 && c.write_budget < 128) {
      EXPECT_EQ("", packet) << c.what;
      continue;
    }
    EXPECT_EQ(testing::board_bytes("HOME"), packet.substr(0, 128)) << c.what;
    const auto headers = testing::walk_headers(packet);
    ASSERT_TRUE(headers.has_value()) << c.what;
    EXPECT_EQ(c.whole, headers->size()) << c.what;
    EXPECT_EQ(0, platform.open_count) << c.what;
  }
}

// The packet inside an archive, when `archive` is one whose member reads
// back whole: the archive's one member, HOME.MSG.
std::optional<std::string> archived_packet(const std::string& archive) {
  const ByteSource source{archive.size(), [&archive](std::uint64_t offset, char* buffer, std::size_t size) {
                            const std::size_t n = std::min<std::size_t>(size, archive.size() - offset);
                            std::memcpy(buffer, archive.data() + offset, n);
                            return n;
                          }};
  std::vector<ZipMember> members;
  std::string detail;
  ZipMemberStream stream;
  if (list_zip_members(source, members, detail) != ZipProblem::kNone || members.size() != 1 ||
      members[0].name != "HOME.MSG" ||
      open_zip_member(stream, source, members[0], detail) != ZipProblem::kNone) {
    return std::nullopt;
  }
  std::string packet(members[0].size + 1, '\0');
  std::size_t at = 0;
  for (std::size_t got = 1; got > 0; at += got) {
    if (read_zip_member(stream, packet.data() + at, packet.size() - at, got, detail) != ZipProblem::kNone)
      return std::nullopt;
  }
  packet.resize(at);
  return packet;
}

// However a run with -z ends, the old file is as it was or a whole archive
// of the whole messages the run wrote has replaced it, made durable first;
// the archive's file beside it and the packet's scratch file are gone.
TEST(FaultTest, AnArchiveIsWholeOrTheOldFileStays) {
  const std::string old = "the old archive";
  const std::string small = "#TO:a\r\nx\r\n";
  const std::string big = "#TO:b LCX:2000\r\n" + testing::repeat(std::string(99, 'b') + "\r\n", 1000);
  const std::string text = testing::repeat(small, 20) + big + testing::repeat(small, 20);
  // The packet's 864 blocks fit, and 10 bytes of its archive.
  const long long packet_and_a_bit = 864 * 128 + 10;
  const struct Case {
    const char* what;
    std::string text;
    long long write_budget;
    std::optional<Failure> scratch_failure;
    const char* locked_elsewhere;
    std::optional<Failure> failure;
    Site site;
    int whole;  // messages in the archive; -1: the old file stays
  } cases[] = {
      {"a whole run", text, -1, std::nullopt, nullptr, std::nullopt, Site::kWriteArchive, 41},
      {"an error stop", testing::repeat(small, 5) + "#CONF:99999\r\nz\r\n", -1, std::nullopt, nullptr,
       Failure::kOverflow, Site::kConferenceDirective, 5},
      {"disk full in the packet", text, 300 * 128, std::nullopt, nullptr, Failure::kDiskFull,
       Site::kWritePacketBlock, -1},
      // No archive of nothing takes the old file's place.
      {"disk full at the board block", text, 100, std::nullopt, nullptr, Failure::kDiskFull,
       Site::kWritePacketBlock, -1},
      {"disk full in the archive", text, packet_and_a_bit, std::nullopt, nullptr, Failure::kDiskFull,
       Site::kWriteArchive, -1},
      {"no room for the packet", text, -1, Failure::kDiskFull, nullptr, Failure::kDiskFull,
       Site::kOpenPacketOutput, -1},
      {"the old file held by another run", text, -1, std::nullopt, "HOME.REP", Failure::kFileAlreadyOpen,
       Site::kOpenPacketOutput, -1},
      {"the archive's file held by another run", text, -1, std::nullopt, "HOME.REP.part",
       Failure::kFileAlreadyOpen, Site::kOpenPacketOutput, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform platform;
    platform.files["IN.TXT"] = c.text;
    platform.files["HOME.REP"] = old;
    if (c.locked_elsewhere != nullptr) {
      platform.locked_elsewhere.insert(c.locked_elsewhere);
      platform.files[c.locked_elsewhere] = old;
    }
    platform.write_budget = c.write_budget;
    platform.scratch_failure = c.scratch_failure;
    const int status = run_quillpack(platform, {"-z", "in.txt", "home.rep"});
    EXPECT_EQ(c.failure ? kExitFailure : kExitSuccess, status);
    if (c.failure) {
      EXPECT_NE(std::string::npos,
                platform.output.find(testing::stop_lines("QUILLPACK", *c.failure, c.site)));
    }
    const std::optional<std::string> packet = archived_packet(platform.files["HOME.REP"]);
    if (c.whole < 0) {
      EXPECT_EQ(old, platform.files["HOME.REP"]);
      EXPECT_TRUE(platform.renames.empty());
    } else {
      ASSERT_TRUE(packet.has_value());
      const auto headers = testing::walk_headers(*packet);
      ASSERT_TRUE(headers.has_value());
      EXPECT_EQ(static_cast<std::size_t>(c.whole), headers->size());
      ASSERT_EQ(1u, platform.renames.size());
      // Made under the name as typed, renamed over the old file found.
      EXPECT_EQ("home.rep.part", platform.renames[0].from);
      EXPECT_EQ("HOME.REP", platform.renames[0].to);
      EXPECT_TRUE(platform.renames[0].durable);
    }
    // Only the text, the target and what another run holds.
    EXPECT_EQ(c.locked_elsewhere != nullptr && std::string(c.locked_elsewhere) == "HOME.REP.part" ? 3u : 2u,
              platform.files.size());
    EXPECT_EQ(0, platform.open_count);
    if (!c.scratch_failure && c.locked_elsewhere == nullptr) {
      EXPECT_EQ(std::vector<std::string>{"home.rep"}, platform.scratch_beside);
    }
  }
}

// A signal met at any write, the archive's own included, leaves a whole
// archive of whole messages: the archive is made with signals held.
TEST(FaultTest, SignalsAtAnyWriteLeaveAWholeArchive) {
  const std::string big = "#TO:b LCX:2000\r\n" + testing::repeat(std::string(99, 'b') + "\r\n", 1500);
  const std::string text = testing::repeat("#TO:a\r\nx\r\n", 400) + big + "#TO:c\r\ny\r\n";
  for (int write = 0;; ++write) {
    MemoryPlatform platform;
    platform.files["IN.TXT"] = text;
    platform.signals_at_writes[write] = SIGTERM;
    const int status = run_quillpack(platform, {"-z", "in.txt", "home.rep"});
    if (platform.write_calls <= write) {
      EXPECT_EQ(kExitSuccess, status);
      EXPECT_GT(write, 3);
      break;
    }
    // One that arrives while the archive is made waits for its end.
    EXPECT_TRUE(status == kExitSignalBase + SIGTERM || status == kExitSuccess) << write;
    EXPECT_EQ(SIGTERM, platform.ended_by_signal) << write;
    const std::optional<std::string> packet = archived_packet(platform.file("home.rep"));
    ASSERT_TRUE(packet.has_value()) << write;
    EXPECT_EQ(testing::board_bytes("HOME"), packet->substr(0, 128)) << write;
    EXPECT_TRUE(testing::walk_headers(*packet).has_value()) << write;
    EXPECT_EQ(2u, platform.files.size()) << write;
    EXPECT_EQ(0, platform.open_count) << write;
  }
}

// A run killed at any moment leaves what is in the file: whole messages,
// and at most one message under way at the end, whose header is still zero.
TEST(FaultTest, NoHeaderReachesThePacketBeforeItsBody) {
  MemoryPlatform platform;
  const std::string big = "#TO:b LCX:2000\r\n" + testing::repeat(std::string(99, 'b') + "\r\n", 1500);
  platform.files["IN.TXT"] = "#TO:a\r\nx\r\n" + big + big + "#TO:c\r\n";
  int writes = 0;
  platform.after_write = [&](const std::string& name) {
    ++writes;
    ASSERT_TRUE(testing::walk_headers(platform.files[name], true))
        << "a header counts blocks not yet written";
  };
  ASSERT_EQ(kExitSuccess, run_quillpack(platform, {"in.txt", "home.msg"}));
  EXPECT_GT(writes, 4);
}

// A signal to end the run, met at any write of the packet, leaves the
// packet with whole messages and ends the run by the signal; so does one
// with a second signal at any write after it, while the packet is cut
// back: the cut-back completes, and the first signal ends the run.
TEST(FaultTest, SignalsAtAnyWriteLeaveWholeMessages) {
  const std::string big = "#TO:b LCX:2000\r\n" + testing::repeat(std::string(99, 'b') + "\r\n", 1500);
  const std::string text = testing::repeat("#TO:a\r\nx\r\n", 400) + big + "#TO:c\r\ny\r\n";
  for (int write = 0;; ++write) {
    bool reached = true;
    for (const int second : {0, 1, 2, 3}) {
      MemoryPlatform platform;
      platform.files["IN.TXT"] = text;
      platform.signals_at_writes[write] = SIGTERM;
      if (second > 0) platform.signals_at_writes[write + second] = SIGINT;
      const int status = run_quillpack(platform, {"in.txt", "home.msg"});
      if (platform.write_calls <= write) {
        EXPECT_EQ(kExitSuccess, status);  // the run ended before that write
        EXPECT_GT(write, 3);
        reached = false;
        break;
      }
      const std::string what = std::to_string(write) + " +" + std::to_string(second);
      EXPECT_EQ(kExitSignalBase + SIGTERM, status) << what;
      EXPECT_EQ(SIGTERM, platform.ended_by_signal) << what;
      const std::string& packet = platform.file("HOME.MSG");
      EXPECT_EQ(testing::board_bytes("HOME"), packet.substr(0, 128)) << what;
      EXPECT_TRUE(testing::walk_headers(packet).has_value()) << what;
      EXPECT_EQ(0, platform.open_count) << what;
    }
    if (!reached) break;
  }
}

// A signal that arrives during an error stop waits until the stop has put
// the files in order and told its line whole, and then ends the run.
TEST(FaultTest, ASignalDuringAnErrorStopEndsTheRunAfterIt) {
  const std::string text = testing::repeat("#TO:a\r\nx\r\n", 300) + "#CONF:99999\r\n";
  // The packet's 601 blocks go out in two writes, when the run stops.
  for (int write = 0; write < 2; ++write) {
    MemoryPlatform platform;
    platform.files["IN.TXT"] = text;
    platform.signals_at_writes[write] = SIGTERM;
    EXPECT_EQ(kExitFailure, run_quillpack(platform, {"in.txt", "home.msg"})) << write;
    EXPECT_EQ(2, platform.write_calls) << write;
    EXPECT_EQ(SIGTERM, platform.ended_by_signal) << write;
    EXPECT_EQ("quillpack: IN.TXT, line 601: Overflow\n", platform.errors) << write;
    const auto headers = testing::walk_headers(platform.file("HOME.MSG"));
    ASSERT_TRUE(headers.has_value()) << write;
    EXPECT_EQ(300u, headers->size()) << write;
    EXPECT_EQ(0, platform.open_count) << write;
  }
}

}  // namespace
}  // namespace quill
