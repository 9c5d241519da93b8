#include "common/text_output.h"

#include <cstddef>
#include <string>
#include <vector>

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;

class TextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { open_text_output(file, platform, "L"); }
  const std::string& written() {
    flush_text_output(file);
    return platform.file("L");
  }
  MemoryPlatform platform;
  TextOutputFile file;
};

TEST_F(TextOutputTest, TabStopAfterTheDateLine) {
  print_line(file, {"Date: ", "12-22-26", " (", "14:05", ")", tab_to_column(37), "",
                    "Number: Unassigned      Ref: ", "NONE"});
  const std::string want =
      "Date: 12-22-26 (14:05)" + std::string(14, ' ') + "Number: Unassigned      Ref: NONE\r\n";
  EXPECT_EQ(want, written());
  EXPECT_EQ('N', written()[36]);
}

TEST_F(TextOutputTest, ControlBytesDoNotCountTowardTheColumn) {
  print_line(file, {"Date: ", bytes("\0\0\0\0\0\0\0\0"), " (", "14:05", ")", tab_to_column(37), "X"});
  EXPECT_EQ("Date: " + bytes("\0\0\0\0\0\0\0\0") + " (14:05)" + std::string(22, ' ') + "X\r\n", written());
}

TEST_F(TextOutputTest, CrInsideAnItemRestartsTheColumn) {
  print_line(file, {bytes("abcdef\rab\n\t"), tab_to_column(5), "X"});
  EXPECT_EQ(bytes("abcdef\rab\n\t  X\r\n"), written());
}

TEST_F(TextOutputTest, TabStopBehindTheColumnStartsANewLine) {
  print_line(file, {std::string(36, 'a'), tab_to_column(37), "X"});
  print_line(file, {std::string(40, 'b'), tab_to_column(37), "Y"});
  EXPECT_EQ(std::string(36, 'a') + "X\r\n" + std::string(40, 'b') + "\r\n" + std::string(36, ' ') + "Y\r\n",
            written());
}

TEST_F(TextOutputTest, ColumnCountsModulo256) {
  print_items(file, {std::string(300, 'a')});
  EXPECT_EQ(44, file.column);
  print_line(file, {tab_to_column(50), "X"});
  EXPECT_EQ(std::string(300, 'a') + std::string(5, ' ') + "X\r\n", written());
}

TEST_F(TextOutputTest, LongLinesAndEmptyLinesAreWrittenWhole) {
  print_line(file, {std::string(1000, 'z')});
  print_line(file);
  print_line(file, {""});
  EXPECT_EQ(std::string(1000, 'z') + "\r\n\r\n\r\n", written());
}

TEST_F(TextOutputTest, NothingIsAddedAtClose) {
  print_items(file, {"abc"});
  close_text_output(file);
  EXPECT_EQ("abc", platform.file("L"));
  EXPECT_EQ(0, platform.open_count);
}

TEST_F(TextOutputTest, DiskFullIsReportedAndTheFileStillClosed) {
  platform.write_budget = 10;
  print_line(file, {"more than ten bytes"});
  EXPECT_STOPS_WITH(close_text_output(file), Failure::kDiskFull);
  EXPECT_EQ(0, platform.open_count);
}

// A line put together in parts is written once it is ended; one that is
// not ended is not in the file when it is closed, as when a run stops in
// the middle of a line too long.
TEST_F(TextOutputTest, ALineInPartsCountsOnceEnded) {
  const std::string body = "one\xE3two and more";
  std::string_view rest = body;
  const std::size_t taken = add_line_part(file, rest, '\xE3');
  EXPECT_EQ(3u, taken);
  rest.remove_prefix(taken);
  end_line(file);
  rest.remove_prefix(1);
  EXPECT_EQ(rest.size(), add_line_part(file, rest, '\xE3'));
  close_text_output(file);
  EXPECT_EQ("one\r\n", platform.file("L"));
}

// Whole lines a stretch at a time come out as they went in, each separator
// a line end, wherever a piece of the file ends among them: also where a
// "#" inside a line comes right after the place the copy paused at to hand
// the piece over. The stretch's last line stays under way.
TEST_F(TextOutputTest, WholeLinesAcrossThePiecesOfTheFile) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string stretch;
  std::string want;
  for (int i = 0; stretch.size() < kLongestStretch - 300; ++i) {
    const std::string line = "x" + std::string(static_cast<std::size_t>(i % 97), '#') + "z";
    stretch += line + '\xE3';
    want += line + "\r\n";
  }
  stretch += "under way";
  for (std::size_t before = kPiece - 2000; before < kPiece; before += 13) {
    MemoryPlatform p;
    TextOutputFile out;
    open_text_output(out, p, "L");
    print_line(out, {std::string(before, '-')});
    const LinesAdded added = add_whole_lines(out, stretch, '\xE3', '#', false);
    EXPECT_EQ(stretch.size(), added.stop) << before;
    EXPECT_EQ(9u, added.under_way) << before;
    end_line(out);
    close_text_output(out);
    ASSERT_EQ(std::string(before, '-') + "\r\n" + want + "under way\r\n", p.file("L")) << before;
  }
}

// Where the copy pauses at a piece's end, a line that begins there with
// "#" is still left to the caller, with the lines before it written.
TEST_F(TextOutputTest, WholeLinesStopAtAHashLineWhereAPieceEnds) {
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t before = kPiece - 3000; before < kPiece - 100; before += 97) {
    // The lines before the "#" line end where the piece's end would fall
    // if each byte took one.
    const std::size_t first = kPiece - (before + 2);
    std::string lines;
    while (lines.size() + 41 < first) lines += std::string(40, 'a') + '\xE3';
    lines += std::string(first - lines.size() - 1, 'b') + '\xE3';
    ASSERT_EQ(first, lines.size());
    MemoryPlatform p;
    TextOutputFile out;
    open_text_output(out, p, "L");
    print_line(out, {std::string(before, '-')});
    const LinesAdded added = add_whole_lines(out, lines + "#guarded" + '\xE3' + "after", '\xE3', '#', true);
    EXPECT_EQ(first, added.stop) << before;
    EXPECT_EQ(0u, added.under_way) << before;
  }
}

// The file is written a piece of 64 KiB at a time, whatever lines fill
// it; only the last piece is shorter.
TEST_F(TextOutputTest, WrittenInWholePieces) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<std::size_t> sizes;
  platform.after_write = [&](const std::string& name) { sizes.push_back(platform.files[name].size()); };
  const std::string line(997, 'x');
  for (int i = 0; i < 200; ++i) {
    add_line_part(file, line, '\xE3');
    end_line(file);
    print_line(file, {"a report line", tab_to_column(37), "X"});
  }
  close_text_output(file);
  ASSERT_GE(sizes.size(), 3u);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ((i + 1) * kPiece, sizes[i]) << i;
  EXPECT_EQ(200u * (999 + 39), sizes.back());
}

}  // namespace
}  // namespace quill
