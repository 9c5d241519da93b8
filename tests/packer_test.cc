#include "quillpack/packer.h"

#include <algorithm>
#include <vector>

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

constexpr char kSep = '\xE3';

// One message packed after the board block, as the writer packs it.
class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override { open_packer(state, platform, "P", "BOARD"); }

  // The packet once everything is written out.
  const std::string& packet() {
    close_packer(state);
    return platform.file("P");
  }

  // Packs messages of two blocks, and one of three where needed, until the
  // next message starts at block n.
  void fill_to_block(long n) {
    if ((n - next_block()) % 2 != 0) {
      start_message(state);
      add_line(state, std::string(200, 'f'));
      finish_message(state);
    }
    while (next_block() < n) {
      start_message(state);
      finish_message(state);
    }
    ASSERT_EQ(n, next_block());
  }

  // The block the body stream fills, and its bytes so far (128 when it is
  // full but waits for what comes next).
  long next_block() const { return static_cast<long>(state.packet.counted / 128) + 1; }
  std::uint64_t pending() const { return state.packet.end - state.packet.counted; }

  std::string block(int n) { return packet().substr(static_cast<std::size_t>(n - 1) * 128, 128); }
  std::string block_count(int header) { return block(header).substr(116, 6); }

  MemoryPlatform platform;
  PackerState state;
};

TEST_F(PackerTest, BoardBlockFirst) {
  EXPECT_EQ("BOARD" + std::string(123, ' '), packet());
  EXPECT_EQ(2, next_block());
}

TEST_F(PackerTest, EmptyMessageGetsABlockHoldingOneSeparator) {
  start_message(state);
  finish_message(state);
  EXPECT_EQ(3u * 128, packet().size());
  EXPECT_EQ("2     ", block_count(2));
  EXPECT_EQ(std::string(1, kSep).append(127, ' '), block(3));
  EXPECT_EQ(4, next_block());
}

TEST_F(PackerTest, BodyOfExactly128BytesHasNoBlankFill) {
  start_message(state);
  add_line(state, std::string(99, 'a'));  // 100 bytes with separator
  add_line(state, std::string(27, 'b'));  // 28 more: the block is full and written
  EXPECT_EQ(4, next_block());
  EXPECT_EQ(0u, pending());
  finish_message(state);
  EXPECT_EQ(3u * 128, packet().size());
  EXPECT_EQ("2     ", block_count(2));
  EXPECT_EQ(std::string(99, 'a') + kSep + std::string(27, 'b') + kSep, block(3));
}

TEST_F(PackerTest, LongLineOnAlmostFullBlock) {
  start_message(state);
  add_line(state, std::string(126, 'p'));  // 127 pending
  add_line(state, std::string(150, 'x'));  // 151 with separator: 1 + 128 + 22
  EXPECT_EQ(22u, pending());
  finish_message(state);
  EXPECT_EQ(std::string(126, 'p') + kSep + 'x', block(3));
  EXPECT_EQ(std::string(128, 'x'), block(4));
  EXPECT_EQ(std::string(21, 'x') + kSep + std::string(106, ' '), block(5));
  EXPECT_EQ("4     ", block_count(2));
}

TEST_F(PackerTest, RemainderOfExactlyABlockWaitsForWhatFollows) {
  start_message(state);
  add_line(state, std::string(100, 'p'));       // 101 pending
  add_line(state, std::string(27 + 127, 'x'));  // 155 with separator: 27 + 128
  EXPECT_EQ(128u, pending());
  EXPECT_EQ(4, next_block());  // the second block is held back
  add_line(state, "z");
  finish_message(state);
  EXPECT_EQ(std::string(127, 'x') + kSep, block(4));
  EXPECT_EQ("z" + std::string(1, kSep) + std::string(126, ' '), block(5));
  EXPECT_EQ("4     ", block_count(2));
}

TEST_F(PackerTest, ContinuationLinesBytes) {
  start_message(state);
  add_line(state, "");
  add_line(state, "--->>> Continued into the next message");
  finish_message(state);
  // (Put together in place: GCC 12 warns wrongly about the concatenation.)
  std::string want(1, kSep);
  want.append("--->>> Continued into the next message").push_back(kSep);
  EXPECT_EQ(want + std::string(128 - want.size(), ' '), block(3));
}

TEST_F(PackerTest, HeaderIsWrittenAtItsReservedPlaceAfterTheBody) {
  state.header.block.fill('H');
  start_message(state);
  for (int i = 0; i < 300; ++i) add_line(state, "line");  // 1500 bytes: 12 blocks
  finish_message(state);
  start_message(state);
  finish_message(state);
  EXPECT_EQ(16u * 128, packet().size());
  EXPECT_EQ("13    ", block_count(2));
  EXPECT_EQ("2     ", block_count(15));
  EXPECT_EQ(std::string(116, 'H'), block(15).substr(0, 116));
}

TEST_F(PackerTest, BlockCountsSpanManyPieces) {
  // Bodies longer than the packet's window still get their header in place.
  start_message(state);
  for (int i = 0; i < 3000; ++i) add_line(state, std::string(127, 'q'));
  finish_message(state);
  EXPECT_EQ("3001  ", block_count(2));
  EXPECT_EQ(3002u * 128, packet().size());
  EXPECT_EQ(std::string(127, 'q') + kSep, block(1500));
  EXPECT_EQ(std::string(127, 'q') + kSep, block(3002));
}

TEST_F(PackerTest, LastBodyBlockAt32767IsWritten) {
  fill_to_block(32766);
  start_message(state);
  add_line(state, "x");
  finish_message(state);
  EXPECT_EQ(32767u * 128, packet().size());
  EXPECT_EQ("2     ", block_count(32766));
  EXPECT_EQ("x" + std::string(1, kSep) + std::string(126, ' '), block(32767));
}

TEST_F(PackerTest, NoBlockPast32767) {
  fill_to_block(32767);
  start_message(state);  // header at 32767, body would start at 32768
  EXPECT_STOPS_WITH(add_line(state, std::string(127, 'x')), Failure::kBadRecordNumber);
}

TEST_F(PackerTest, NoBlockPast32767EvenForAnEmptyBody) {
  fill_to_block(32767);
  start_message(state);
  EXPECT_STOPS_WITH(finish_message(state), Failure::kBadRecordNumber);
}

// Lines added a run at a time give the packet that adding them one by one
// gives, also where a run passes the window's room.
TEST(PackerRunsTest, ARunIsItsLinesOneByOne) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i)
    lines.push_back(std::string(static_cast<std::size_t>(i * 37 % 151), 'a' + i % 26));
  for (const std::size_t run : {1, 7, 32, 3000}) {
    MemoryPlatform one_by_one;
    MemoryPlatform in_runs;
    PackerState by_line;
    PackerState by_run;
    open_packer(by_line, one_by_one, "P", "BOARD");
    open_packer(by_run, in_runs, "P", "BOARD");
    start_message(by_line);
    start_message(by_run);
    for (std::size_t at = 0; at < lines.size(); at += run) {
      const std::vector<std::string_view> views(
          lines.begin() + static_cast<long>(at),
          lines.begin() + static_cast<long>(std::min(at + run, lines.size())));
      for (const std::string_view line : views) add_line(by_line, line);
      add_lines(by_run, views.data(), views.size());
      ASSERT_EQ(by_line.packet.end, by_run.packet.end) << run;
      ASSERT_EQ(by_line.packet.counted, by_run.packet.counted) << run;
    }
    finish_message(by_line);
    finish_message(by_run);
    close_packer(by_line);
    close_packer(by_run);
    EXPECT_EQ(one_by_one.file("P"), in_runs.file("P")) << run;
  }
}

// The packet goes to the file in whole 64 KiB pieces at 64 KiB offsets: a
// piece is written short only as the packet's end at the close, or as the
// end of a body longer than a piece, right before its header, the one
// write of a single block.
TEST(PackerWritesTest, WholePiecesAtPieceOffsets) {
  struct Write {
    std::uint64_t offset;
    std::size_t size;
  };
  struct RecordingPlatform : MemoryPlatform {
    std::vector<Write> writes;
    void write_file_at(int file, std::uint64_t offset, const char* bytes, std::size_t size,
                       Site site) override {
      writes.push_back({offset, size});
      MemoryPlatform::write_file_at(file, offset, bytes, size, site);
    }
  };
  constexpr std::size_t kPiece = 64 * 1024;
  RecordingPlatform platform;
  PackerState state;
  open_packer(state, platform, "P", "BOARD");
  for (int message = 0; message < 400; ++message) {
    start_message(state);
    // Every 50th message is longer than the window of two pieces.
    const int lines = message % 50 == 7 ? 3000 : 1 + message % 9;
    for (int i = 0; i < lines; ++i)
      add_line(state, std::string(static_cast<std::size_t>(20 + (i * 13) % 90), 'b'));
    finish_message(state);
  }
  const std::size_t before_close = platform.writes.size();
  close_packer(state);
  const std::string& packet = platform.file("P");
  ASSERT_EQ(0u, packet.size() % 128);
  const std::vector<Write>& writes = platform.writes;
  ASSERT_GT(before_close, 10u);
  ASSERT_TRUE(std::any_of(writes.begin(), writes.end(), [](const Write& w) { return w.size == 128; }));
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const Write& w = writes[i];
    if (w.size == 128 && w.offset % kPiece != 0) continue;  // a header after its long body
    ASSERT_EQ(0u, w.offset % kPiece) << i;
    const bool short_one_allowed = i >= before_close ||
                                   (i + 1 < writes.size() && writes[i + 1].size == 128) ||
                                   (i + 2 < writes.size() && writes[i + 2].size == 128);
    EXPECT_TRUE(w.size == kPiece || short_one_allowed) << i << ": " << w.size << " bytes at " << w.offset;
  }
}

TEST_F(PackerTest, LineTooLongForItsSeparator) {
  start_message(state);
  EXPECT_STOPS_WITH(add_line(state, std::string(32767, 'x')), Failure::kIllegalFunctionCall);
}

}  // namespace
}  // namespace quill
