#include "common/packet.h"

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(FieldTest, AssignCutsAndFills) {
  MessageHeader h;
  h.block.fill('x');
  set_field(h, header::kSubject, "Meeting about the new budget plan");
  EXPECT_EQ("Meeting about the new bud", field_text(h, header::kSubject));
  set_field(h, header::kSubject, "Hi");
  EXPECT_EQ("Hi" + std::string(23, ' '), field_text(h, header::kSubject));
  set_field(h, header::kSubject, "");
  EXPECT_EQ(std::string(25, ' '), field_text(h, header::kSubject));
  // Neighbours are untouched.
  EXPECT_EQ('x', h.block[header::kSubject.offset - 1]);
  EXPECT_EQ('x', h.block[header::kSubject.offset + header::kSubject.width]);
}

TEST(FieldTest, ReadingGivesEveryByte) {
  MessageHeader h;
  set_field(h, header::kTo, "ALL");
  EXPECT_EQ("ALL" + std::string(22, ' '), field_text(h, header::kTo));
  set_field(h, header::kDate, testing::bytes("\0\xE3\xE1\x01-01-26"));
  EXPECT_EQ(testing::bytes("\0\xE3\xE1\x01-01-"), field_text(h, header::kDate));
}

TEST(FieldTest, LittleEndianIntegers) {
  PacketBlock block{};
  const auto field = field_of(block, header::kConferenceNumber);
  // A download packet's numbers are the same bytes read as unsigned.
  static const struct {
    std::int16_t value;
    unsigned char low, high;
    std::uint16_t unsigned_value;
  } cases[] = {{0, 0, 0, 0},
               {12, 12, 0, 12},
               {258, 2, 1, 258},
               {-1, 0xFF, 0xFF, 65535},
               {-32768, 0, 0x80, 32768},
               {32767, 0xFF, 0x7F, 32767}};
  for (const auto& c : cases) {
    encode_int16(field, c.value);
    EXPECT_EQ(c.low, static_cast<unsigned char>(block[123])) << c.value;
    EXPECT_EQ(c.high, static_cast<unsigned char>(block[124])) << c.value;
    EXPECT_EQ(c.value, decode_int16(field));
    EXPECT_EQ(c.unsigned_value, decode_uint16(field)) << c.value;
  }
}

TEST(HeaderLayoutTest, FieldsTileTheBlock) {
  const FieldSpot fields[] = {header::kStatus,
                              header::kConferenceText,
                              header::kDate,
                              header::kTime,
                              header::kTo,
                              header::kFrom,
                              header::kSubject,
                              header::kPassword,
                              header::kReference,
                              header::kBlockCount,
                              header::kActive,
                              header::kConferenceNumber,
                              header::kLogicalNumber,
                              header::kNetworkTag};
  int next = 0;
  for (const FieldSpot& f : fields) {
    EXPECT_EQ(next, f.offset);
    next = f.offset + f.width;
  }
  EXPECT_EQ(kBlockSize, next);
}

TEST(HeaderLayoutTest, HeaderBuiltByteByByte) {
  EXPECT_EQ(std::string(122, ' ') + testing::bytes("\xE1\0\0\0\0 "),
            std::string(blank_header().block.data(), kBlockSize));
  MessageHeader h = blank_header();
  set_field(h, header::kStatus, "*");
  set_field(h, header::kConferenceText, "12 extra");
  set_field(h, header::kDate, "12-22-26");
  set_field(h, header::kTime, "14:05");
  set_field(h, header::kTo, "BOB SMITH");
  set_field(h, header::kFrom, "ANN");
  set_field(h, header::kSubject, "Hi there");
  set_field(h, header::kReference, "812");
  set_block_count(h, 7);
  encode_int16(field_of(h.block, header::kConferenceNumber), 12);

  std::string want = "*12 extr12-22-2614:05";
  want += "BOB SMITH" + std::string(16, ' ');
  want += "ANN" + std::string(22, ' ');
  want += "Hi there" + std::string(17, ' ');
  want += std::string(12, ' ');
  want += "812     ";
  want += "7     ";
  want += testing::bytes("\xE1\x0C\0\0\0 ");
  ASSERT_EQ(static_cast<std::size_t>(kBlockSize), want.size());
  EXPECT_EQ(want, std::string(h.block.data(), h.block.size()));
  set_block_count(h, 32767);
  EXPECT_EQ("32767 ", field_text(h, header::kBlockCount));
}

TEST(HeaderLayoutTest, BoardBlockIsBlankFilled) {
  const PacketBlock block = text_block("HOME");
  EXPECT_EQ("HOME" + std::string(124, ' '), std::string(block.data(), block.size()));
}

TEST(BoardIdTest, DirectoriesDriveAndExtensionGo) {
  static const struct {
    const char* name;
    const char* id;
  } cases[] = {
      {"C:\\MAIL\\HOME.REP", "HOME"},
      {"HOME", "HOME"},
      {".REP", ".REP"},
      {"A:B\\C.D.E", "C"},
      {"OUT/HOME.MSG", "HOME"},
      {"a/b\\c:d.x", "D"},
      {"C:", ""},
      {"X.", "X"},
      {"DIR\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.id, board_id(c.name)) << c.name;
}

}  // namespace
}  // namespace quill
