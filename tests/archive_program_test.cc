// The zip archive a board takes a reply packet in, as the programs write
// it (quillpack -z) and read it (quillscan), checked with the tools people
// use on archives.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>

#include "common/error_stop.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using testing::kSanitized;
using testing::repeat;
using testing::run_program;
using testing::RunningProgram;
using testing::RunOptions;
using testing::TempFolder;

const std::string kText = bytes("#TO:all SUBJ:Hi\r\nHello\r\n#TO:bob\r\nBye\r\n");

// What a run may take, measured as wait4 reports it: the programs' own
// buffers are a few pieces of 64 KiB, whatever the size of the files.
constexpr long kPeakKiB = 4 * 1024;

class ArchiveProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { folder.write("in.txt", kText); }
  testing::RunResult pack(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLPACK_PROGRAM, arguments, folder.path(), options);
  }
  testing::RunResult scan(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return run_program(QUILLSCAN_PROGRAM, arguments, folder.path(), options);
  }
  testing::RunResult tool(const std::string& name, const std::vector<std::string>& arguments) {
    testing::RunOptions options;
    options.wrapped = false;
    return run_program(name, arguments, folder.path(), options);
  }
  // Run through the launcher that tells the program's peak memory.
  static RunOptions measured(RunOptions options = {}) {
    options.prefix = {QUILL_PEAK_LAUNCHER, "peak.kib"};
    return options;
  }
  long peak_kib() { return std::stol(folder.read("peak.kib")); }
  // The packet member of an archive, as unzip gives it.
  std::string member(const std::string& archive, const std::string& name) {
    const auto result = tool("unzip", {"-p", archive, name});
    EXPECT_EQ(0, result.status) << result.errors;
    return result.output;
  }
  TempFolder folder;
};

TEST_F(ArchiveProgramTest, WritesThePlainArchiveBoardsTake) {
  ASSERT_EQ(0, pack({"in.txt", "HOME.MSG"}).status);
  const std::string raw = folder.read("HOME.MSG");
  const auto packed = pack({"-z", "in.txt", "HOME.REP"});
  ASSERT_EQ(0, packed.status);
  EXPECT_EQ("", packed.errors);
  const auto tested = tool("unzip", {"-t", "HOME.REP"});
  EXPECT_EQ(0, tested.status) << tested.output;
  EXPECT_NE(std::string::npos, tested.output.find("testing: HOME.MSG")) << tested.output;
  const std::string info = tool("zipinfo", {"-v", "HOME.REP"}).output;
  EXPECT_NE(std::string::npos, info.find("compression method:                             deflated")) << info;
  EXPECT_NE(std::string::npos, info.find("extended local header:                          no")) << info;
  EXPECT_NE(std::string::npos, info.find("length of extra field:                          0 bytes")) << info;
  EXPECT_NE(std::string::npos, info.find("There is no zipfile comment.")) << info;
  EXPECT_EQ(std::string::npos, info.find("Zip64")) << info;
  EXPECT_EQ(std::string::npos, info.find("second file")) << info;  // one member
  // The member is the packet a run without -z writes, date and time aside.
  EXPECT_EQ(testing::unstamped(raw), testing::unstamped(member("HOME.REP", "HOME.MSG")));
  // Nothing else is left.
  EXPECT_FALSE(folder.exists("HOME.REP.part"));
}

TEST_F(ArchiveProgramTest, AStoppedRunLeavesAnArchiveOfWholeMessages) {
  folder.write("stops.txt", repeat(kText, 3) + "#TO:c\r\nhalf way\r\n#CONF:99999\r\nlost\r\n");
  EXPECT_EQ(1, pack({"-z", "stops.txt", "HOME.REP"}).status);
  EXPECT_EQ(0, tool("unzip", {"-t", "HOME.REP"}).status);
  const auto stopped = testing::walk_headers(member("HOME.REP", "HOME.MSG"));
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(7u, stopped->size());

  RunningProgram run(QUILLPACK_PROGRAM, {"-z", "-", "SIGNAL.REP"}, folder.path());
  run.feed(repeat(kText, 2) + "#TO:c\r\nhalf a");
  ASSERT_TRUE(run.wait_until_input_taken());
  run.send_signal(SIGTERM);
  EXPECT_EQ(128 + SIGTERM, run.finish(false).status);
  EXPECT_EQ(0, tool("unzip", {"-t", "SIGNAL.REP"}).status);
  const auto signalled = testing::walk_headers(member("SIGNAL.REP", "SIGNAL.MSG"));
  ASSERT_TRUE(signalled.has_value());
  EXPECT_EQ(4u, signalled->size());
  EXPECT_FALSE(folder.exists("HOME.REP.part"));
  EXPECT_FALSE(folder.exists("SIGNAL.REP.part"));
}

TEST_F(ArchiveProgramTest, AnArchiveIsReplacedNeverAddedTo) {
  folder.write("OTHER.TXT", "other");
  ASSERT_EQ(0, tool("zip", {"-q", "HOME.REP", "in.txt", "OTHER.TXT"}).status);
  ASSERT_EQ(0, pack({"-z", "in.txt", "HOME.REP"}).status);
  const std::string listed = tool("unzip", {"-Z1", "HOME.REP"}).output;
  EXPECT_EQ("HOME.MSG\n", listed);
}

// Another run that holds the archive, or the file its archive is made in
// beside it, stops this one, and both are left as they are.
TEST_F(ArchiveProgramTest, AnArchiveAnotherRunWritesIsLeftAlone) {
  for (const char* name : {"HOME.REP", "HOME.REP.part"}) {
    folder.write("HOME.REP", "the old archive");
    folder.write(name, "being written");
    const int held = open(folder.file(name).c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    const auto second = pack({"-z", "in.txt", "home.rep"});
    close(held);
    EXPECT_EQ(1, second.status) << name;
    EXPECT_NE(std::string::npos, second.output.find(testing::stop_lines(
                                     "QUILLPACK", Failure::kFileAlreadyOpen, Site::kOpenPacketOutput)))
        << name;
    EXPECT_EQ("being written", folder.read(name));
    if (std::string(name) != "HOME.REP") {
      EXPECT_EQ("the old archive", folder.read("HOME.REP"));
    }
  }
}

TEST_F(ArchiveProgramTest, APacketNamedLikeAnArchiveIsWorthAWarning) {
  const auto raw = pack({"in.txt", "HOME.REP"});
  EXPECT_EQ(0, raw.status);
  EXPECT_EQ("quillpack: HOME.REP: warning: boards expect a zip archive in a .REP file; -z writes one\n",
            raw.errors);
  EXPECT_EQ(0u, folder.read("HOME.REP").find("HOME "));  // the packet as it is
}

TEST_F(ArchiveProgramTest, TheReaderListsAnArchiveAsItsPacket) {
  ASSERT_EQ(0, pack({"-z", "in.txt", "HOME.REP"}).status);
  folder.write("HOME.MSG", member("HOME.REP", "HOME.MSG"));
  ASSERT_EQ(0, scan({"home.msg", "RAW.LST"}).status);
  const std::string listing = folder.read("RAW.LST");
  ASSERT_EQ(0, scan({"home.rep", "ZIP.LST"}).status);
  EXPECT_EQ(listing, folder.read("ZIP.LST"));
  RunOptions piped;
  piped.input = folder.read("HOME.REP");
  const auto from_pipe = scan({"-", "-"}, piped);
  EXPECT_EQ(0, from_pipe.status);
  EXPECT_EQ(listing, from_pipe.output);
  // Archives made by hand with the packet and something else, in the
  // plain form and in zip64's.
  folder.write("NOTE.TXT", "a note");
  ASSERT_EQ(0, tool("zip", {"-q", "HOME.ZIP", "HOME.MSG", "NOTE.TXT"}).status);
  ASSERT_EQ(0, tool("mkdir", {"Z64"}).status);
  ASSERT_EQ(0, tool("zip", {"-q", "-fz", "Z64/HOME.ZIP", "HOME.MSG", "NOTE.TXT"}).status);
  for (const char* archive : {"home.zip", "z64/home.zip"}) {
    const auto scanned = scan({archive, "hand.lst"});
    EXPECT_EQ(0, scanned.status) << archive << scanned.errors;
    EXPECT_EQ(listing, folder.read("hand.lst")) << archive;
  }
}

// What quillpack writes checks clean, as a packet and as an archive; a
// check names and writes no listing.
TEST_F(ArchiveProgramTest, WhatTheWriterWritesChecksClean) {
  ASSERT_EQ(0, pack({"in.txt", "HOME.MSG"}).status);
  ASSERT_EQ(0, pack({"-z", "in.txt", "HOME.REP"}).status);
  for (const char* packet : {"home.msg", "home.rep"}) {
    const auto checked = scan({"-c", packet});
    EXPECT_EQ(0, checked.status) << packet << checked.errors;
    EXPECT_EQ("", checked.output) << packet;
    EXPECT_EQ("", checked.errors) << packet;
  }
  // A packet named for another board is one the board would not take.
  ASSERT_EQ(0, tool("cp", {"HOME.REP", "WORK.REP"}).status);
  const auto other = scan({"-c", "work.rep"});
  EXPECT_EQ(3, other.status);
  EXPECT_EQ("quillscan: WORK.REP, block 1: block 1 holds 'HOME', not the board id 'WORK'\n", other.errors);
}

// From a pipe an archive is copied into the temporary folder and read
// from there, whatever its length up to 1 GiB: memory stays a few pieces.
TEST_F(ArchiveProgramTest, AnArchiveFromAPipeIsReadInBoundedMemory) {
  ASSERT_EQ(0, pack({"in.txt", "home.msg"}).status);
  ASSERT_EQ(0, scan({"home.msg", "raw.lst"}).status);
  std::string big;
  for (int i = 0; big.size() < (70u << 20); ++i) big += "block " + std::to_string(i) + " of a large member\n";
  folder.write("BIG.BIN", big);
  big.clear();
  ASSERT_EQ(0, tool("zip", {"-q", "-0", "BIG.ZIP", "BIG.BIN", "home.msg"}).status);
  RunOptions piped = measured();
  piped.input = folder.read("BIG.ZIP");
  ASSERT_GT(piped.input.size(), 64u << 20);
  const auto listed = scan({"-", "pipe.lst"}, piped);
  EXPECT_EQ(0, listed.status) << listed.errors;
  EXPECT_EQ(folder.read("raw.lst"), folder.read("pipe.lst"));
  if (!testing::programs_are_wrapped() && !kSanitized) {
    EXPECT_LT(peak_kib(), kPeakKiB);
  }

  // Past 1 GiB the copy stops, and the run with it.
  RunningProgram endless(QUILLSCAN_PROGRAM, {"-c", "-"}, folder.path());
  std::string piece(1 << 20, 'z');
  piece.replace(0, 4, "PK\3\4", 4);
  for (int i = 0; i <= 1024; ++i) {
    endless.feed(piece);
    piece.replace(0, 4, "zzzz");
  }
  const auto stopped = endless.finish();
  EXPECT_EQ(1, stopped.status);
  EXPECT_EQ("quillscan: -: Overflow (an archive longer than 1 GiB)\n", stopped.errors);
}

TEST_F(ArchiveProgramTest, TheReaderStopsAtAnArchiveItCannotList) {
  folder.write("NOTE.TXT", "a note");
  ASSERT_EQ(0, tool("zip", {"-q", "NONE.REP", "NOTE.TXT"}).status);
  ASSERT_EQ(0, pack({"-z", "in.txt", "HOME.REP"}).status);
  folder.write("HOME.MSG", std::string(128, ' '));
  folder.write("WORK.MSG", std::string(128, ' '));
  ASSERT_EQ(0, tool("zip", {"-q", "TWO.REP", "HOME.MSG", "WORK.MSG"}).status);
  folder.write("HOME.MSG", std::string(5 << 20, ' '));  // more than a packet can hold
  ASSERT_EQ(0, tool("zip", {"-q", "BIG.REP", "HOME.MSG"}).status);
  std::string damaged = folder.read("HOME.REP");
  damaged[40] = static_cast<char>(damaged[40] ^ 0x55);  // in the member's deflated bytes
  folder.write("DAMAGED.REP", damaged);
  // Written to a pipe, the sizes follow the data in a descriptor: a
  // directory that gives them as zero holds no empty packet.
  folder.write("HOME.MSG", member("HOME.REP", "HOME.MSG"));
  std::string zero = tool("zip", {"-q", "-", "HOME.MSG"}).output;
  const std::size_t end = zero.size() - 22;
  std::size_t entry = 0;
  for (int i = 3; i >= 0; --i) entry = entry << 8 | static_cast<unsigned char>(zero[end + 16 + i]);
  zero.replace(entry + 16, 12, 12, '\0');  // CRC, compressed and uncompressed size
  folder.write("ZERO.REP", zero);
  static const struct {
    const char* archive;
    Failure failure;
    const char* told;
  } cases[] = {
      {"none.rep", Failure::kFileNotFound,
       "quillscan: NONE.REP: File not found (the archive holds no .MSG member)\n"},
      {"damaged.rep", Failure::kDiskMediaError, "quillscan: DAMAGED.REP: Disk-media error ("},
      {"zero.rep", Failure::kDiskMediaError,
       "quillscan: ZERO.REP: Disk-media error (HOME.MSG does not match its data descriptor)\n"},
      {"two.rep", Failure::kTooManyFiles, "quillscan: TWO.REP: Too many files ("},
      {"big.rep", Failure::kOverflow, "quillscan: BIG.REP: Overflow ("},
  };
  for (const auto& c : cases) {
    const auto result = scan({c.archive, "OUT.LST"});
    EXPECT_EQ(1, result.status) << c.archive;
    EXPECT_NE(std::string::npos,
              result.output.find(testing::stop_lines("QUILLSCAN", c.failure, Site::kReadArchive)))
        << c.archive << result.output;
    EXPECT_EQ(0u, result.errors.find(c.told)) << result.errors;
    EXPECT_FALSE(folder.exists("out.lst")) << c.archive;
  }
}

}  // namespace
}  // namespace quill
