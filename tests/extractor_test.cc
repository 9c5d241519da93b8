#include "quillscan/extractor.h"

#include <vector>

#include "common/text_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

constexpr char kSep = '\xE3';

// The lines of the message whose header is block 2 of a packet made of
// `blocks`, taken the way the reader takes them.
class ExtractorTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines(const std::vector<std::string>& blocks, long count) {
    std::string packet(128, 'B');
    for (const std::string& b : blocks) {
      EXPECT_EQ(128u, b.size());
      packet += b;
    }
    platform.files["P"] = packet;
    open_input_file(file, platform, "P");
    open_packet_input(state.packet, file, "P");
    state.total_blocks = static_cast<long>(packet.size() / 128);
    state.current_block = 2;
    state.last_block = 2 + count - 1;
    {
      TextOutputFile listing;
      open_text_output(listing, platform, "L");
      // After a stop, the listing as the error stop closes it.
      struct Closer {
        TextOutputFile& file;
        ~Closer() { close_text_output(file); }
      } closer{listing};
      list_body_lines(state, listing);
    }
    // Every line ends in CR LF; the test lines hold neither byte.
    std::vector<std::string> out;
    const std::string& listed = platform.file("L");
    for (std::size_t at = 0; at < listed.size();) {
      const std::size_t end = listed.find("\r\n", at);
      out.push_back(listed.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  // A header block, then `body` cut into blocks, the last filled up with `fill`.
  static std::vector<std::string> blocks_of(std::string body, char fill = ' ') {
    body.resize((body.size() + 127) / 128 * 128, fill);
    std::vector<std::string> blocks{std::string(128, 'H')};
    for (std::size_t at = 0; at < body.size(); at += 128) blocks.push_back(body.substr(at, 128));
    return blocks;
  }

  // `text` and blanks after it.
  static std::string block(const std::string& text) {
    std::string filled(128, ' ');
    filled.replace(0, text.size(), text);
    return filled;
  }

  MemoryPlatform platform;
  InputFile file;
  ScanState state;
};

using Lines = std::vector<std::string>;

TEST_F(ExtractorTest, LinesAndTheBlankFill) {
  const std::string header(128, 'H');
  EXPECT_EQ((Lines{"Hello", " ", "Bye", std::string(128 - 12, ' ')}),
            lines({header, block(std::string("Hello") + kSep + " " + kSep + "Bye" + kSep)}, 2));
}

TEST_F(ExtractorTest, SeparatorAtByte128EndsTheLineThere) {
  const std::string full = std::string(127, 'a') + kSep;
  EXPECT_EQ((Lines{std::string(127, 'a'), ""}), lines({std::string(128, 'H'), full}, 2));
  // The next call reads the next block before scanning.
  EXPECT_EQ((Lines{std::string(127, 'a'), "b", std::string(126, ' ')}),
            lines({std::string(128, 'H'), full, block(std::string("b") + kSep)}, 3));
}

TEST_F(ExtractorTest, LinesJoinAcrossBlocks) {
  // A separator at byte 1: the line is the tail of the previous block.
  EXPECT_EQ(
      (Lines{std::string(128, 'x'), "y", std::string(125, ' ')}),
      lines({std::string(128, 'H'), std::string(128, 'x'), block(std::string(1, kSep) + "y" + kSep)}, 3));
  // One byte, a whole block, then 21 bytes and the separator.
  const std::string first = std::string(127, ' ').substr(0, 126) + kSep + "a";
  const std::string third = std::string(21, 'c') + kSep;
  EXPECT_EQ((Lines{std::string(126, ' '), "a" + std::string(128, 'b') + std::string(21, 'c'),
                   std::string(106, ' ')}),
            lines({std::string(128, 'H'), first, std::string(128, 'b'), block(third)}, 4));
}

TEST_F(ExtractorTest, TwoSeparatorsGiveAnEmptyLine) {
  EXPECT_EQ((Lines{"a", "", "b", std::string(123, ' ')}),
            lines({std::string(128, 'H'), block(std::string("a") + kSep + kSep + "b" + kSep)}, 2));
}

TEST_F(ExtractorTest, HashLinesGetALeadingBlank) {
  EXPECT_EQ((Lines{" #TO:x", " ##", std::string(119, ' ')}),
            lines({std::string(128, 'H'), block(std::string("#TO:x") + kSep + "##" + kSep)}, 2));
}

TEST_F(ExtractorTest, MessageWithoutBodyGivesOneEmptyLine) {
  EXPECT_EQ((Lines{""}), lines({std::string(128, 'H')}, 1));
  EXPECT_EQ(3, state.current_block);
}

TEST_F(ExtractorTest, CountPastTheEndIsCutAtTheLastBlock) {
  EXPECT_EQ((Lines{"z", std::string(126, ' ')}),
            lines({std::string(128, 'H'), block(std::string("z") + kSep)}, 50));
  EXPECT_EQ(4, state.current_block);
}

TEST_F(ExtractorTest, BlankInFrontOfALongHashLineMustStillFit) {
  // 32766 bytes and a separator over 256 blocks, the last blank-filled: the
  // guarded line is exactly as long as a text can be.
  EXPECT_EQ(32767u, lines(blocks_of("#" + std::string(32765, 'x') + kSep), 257).front().size());
  // One byte more and the blank no longer fits, also in the last line,
  // which has no separator after it.
  EXPECT_STOPS_AT(lines(blocks_of("#" + std::string(32766, 'x') + kSep), 257), Failure::kIllegalFunctionCall,
                  Site::kBodyLineGuard);
  EXPECT_STOPS_AT(lines(blocks_of(kSep + ("#" + std::string(32766, 'x'))), 257),
                  Failure::kIllegalFunctionCall, Site::kBodyLineGuard);
}

TEST_F(ExtractorTest, LineGrowingPastATextStops) {
  EXPECT_STOPS_AT(lines(blocks_of(std::string(256 * 128, 'x')), 257), Failure::kIllegalFunctionCall,
                  Site::kBodyLineJoin);
  EXPECT_EQ("", platform.file("L"));
}

TEST_F(ExtractorTest, AStopListsTheLinesBeforeTheLongLineOnly) {
  // Whole lines first, so that the long one starts part way into the
  // listing's buffer and outgrows what is left of it.
  std::string body;
  for (int i = 0; i < 600; ++i) body += std::string(99, 'a' + i % 26) + kSep;
  const std::size_t listed = body.size() + 600;  // each separator a CR LF
  body += std::string(40000, 'z');
  const std::vector<std::string> blocks = blocks_of(body, 'z');
  EXPECT_STOPS_AT(lines(blocks, static_cast<long>(blocks.size())), Failure::kIllegalFunctionCall,
                  Site::kBodyLineJoin);
  const std::string& file = platform.file("L");
  ASSERT_EQ(listed, file.size());
  EXPECT_EQ(std::string(99, 'a') + "\r\n", file.substr(0, 101));
  EXPECT_EQ(std::string(99, 'a' + 599 % 26) + "\r\n", file.substr(listed - 101));
}

}  // namespace
}  // namespace quill
