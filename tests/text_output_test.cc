#include "common/text_output.h"

#include <cstddef>
#include <span>
#include <string>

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
    return platform.files["L"];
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
  EXPECT_EQ("abc", platform.files["L"]);
  EXPECT_EQ(0, platform.open_count);
}

TEST_F(TextOutputTest, DiskFullIsReportedAndTheFileStillClosed) {
  platform.write_budget = 10;
  print_line(file, {"more than ten bytes"});
  EXPECT_STOPS_WITH(close_text_output(file), Failure::kDiskFull);
  EXPECT_EQ(0, platform.open_count);
}

// A caller laying out lines itself holds back a line under way; when the
// window lacks the room, what is written goes out without the held bytes,
// which move to the front and still come first in the next window. The
// lines marked written leave the column at 0 even when it was not before.
TEST_F(TextOutputTest, WindowWithoutRoomFlushesAndKeepsTheHeldBytes) {
  constexpr std::size_t kBufferSize = 64 * 1024;
  print_line(file, {"first"});
  print_items(file, {"begun "});  // column 6 from here
  const std::string held = "held part";
  std::span<char> window = text_output_window(file, 0, held.size());
  held.copy(window.data(), held.size());
  EXPECT_EQ("", platform.files["L"]);  // there was room

  window = text_output_window(file, held.size(), kBufferSize - held.size());
  EXPECT_EQ("first\r\nbegun ", platform.files["L"]);
  ASSERT_GE(window.size(), kBufferSize - held.size());
  const std::string rest = " and rest\r\n";
  rest.copy(window.data(), rest.size());
  mark_lines_written(file, held.size() + rest.size());

  print_line(file, {tab_to_column(4), "X"});
  close_text_output(file);
  EXPECT_EQ("first\r\nbegun held part and rest\r\n   X\r\n", platform.files["L"]);
}

}  // namespace
}  // namespace quill
