/*
 * Pins the packet's fixed layout to exact bytes: text fields cut and filled to their width, 16-bit
 * numbers, number fields, the header as a whole, the board block and the board id taken from a
 * file name. Tests of assignment first fill the block with a marker byte, so that a write beyond
 * the field shows at its edges. Number fields are read in two ways, out of a header and from the
 * field's bytes alone, and the two must agree.
 */
#include "common/packet.h"

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(FieldTest, AssignCutsAndFills) {
  MessageHeader h;
  h.block.fill('x');
  // The subject is 25 bytes wide, so 8 of these 33 characters are cut off.
  set_field(h, header::kSubject, "Meeting about the new budget plan");
  EXPECT_EQ("Meeting about the new bud", field_text(h, header::kSubject));
  // A short value after a long one: without the blanks, the rest of "Meeting" would still stand
  // behind it.
  set_field(h, header::kSubject, "Hi");
  EXPECT_EQ("Hi" + std::string(23, ' '), field_text(h, header::kSubject));
  set_field(h, header::kSubject, "");
  EXPECT_EQ(std::string(25, ' '), field_text(h, header::kSubject));
  // Neighbours are untouched.
  EXPECT_EQ('x', h.block[header::kSubject.offset - 1]);
  // Offset plus width is the first byte after the field.
  EXPECT_EQ('x', h.block[header::kSubject.offset + header::kSubject.width]);
}

// Every length of value, each byte of it in its place, into a field and
// into a whole block: the copy takes values of different lengths apart.
TEST(FieldTest, AssignTakesValuesOfEveryLength) {
  std::string value;
  // The letters repeat only after 26, so the 25 bytes of a full field all differ and one in the
  // wrong place is noticed. 140 goes past both limits met below, 25 for the field and 128 for the
  // block.
  for (std::size_t i = 0; i < 140; ++i) value.push_back(static_cast<char>('A' + i % 26));
  for (std::size_t size = 0; size <= value.size(); ++size) {
    const std::string_view s = std::string_view(value).substr(0, size);
    MessageHeader h;
    h.block.fill('x');
    set_field(h, header::kTo, s);
    const std::size_t kept = std::min<std::size_t>(size, 25);
    EXPECT_EQ(std::string(s.substr(0, kept)) + std::string(25 - kept, ' '), field_text(h, header::kTo))
        << size;
    EXPECT_EQ('x', h.block[header::kTo.offset - 1]) << size;
    EXPECT_EQ('x', h.block[header::kTo.offset + header::kTo.width]) << size;
    // The same rule with the block's width: of 130 bytes 128 are kept and no blank is added.
    const PacketBlock block = text_block(s);
    const std::size_t in_block = std::min<std::size_t>(size, kBlockSize);
    EXPECT_EQ(std::string(s.substr(0, in_block)) + std::string(kBlockSize - in_block, ' '),
              std::string_view(block.data(), block.size()))
        << size;
  }
}

// Reading gives the field's whole width, with fill blanks, NULs and control bytes left in;
// trimming is up to the caller.
TEST(FieldTest, ReadingGivesEveryByte) {
  MessageHeader h;
  set_field(h, header::kTo, "ALL");
  EXPECT_EQ("ALL" + std::string(22, ' '), field_text(h, header::kTo));
  // Ten bytes for a field of eight, so the closing "26" is cut.
  set_field(h, header::kDate, testing::bytes("\0\xE3\xE1\x01-01-26"));
  EXPECT_EQ(testing::bytes("\0\xE3\xE1\x01-01-"), field_text(h, header::kDate));
}

// The low byte comes first: 258 is 1 * 256 + 2 and is stored as 2, 1. The bytes of -1, FF FF, read
// as 65535 when taken as unsigned.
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
    // The positions are written out, not taken from the field's description, so a field that moved
    // would fail here.
    EXPECT_EQ(c.low, static_cast<unsigned char>(block[123])) << c.value;
    EXPECT_EQ(c.high, static_cast<unsigned char>(block[124])) << c.value;
    EXPECT_EQ(c.value, decode_int16(field));
    EXPECT_EQ(c.unsigned_value, decode_uint16(field)) << c.value;
  }
}

// Number fields as boards read them: a table of labelled fields, then
// every field of six bytes over the bytes that matter to the rule, read
// from a header, where the common field is read eight bytes at a time,
// against the reading of the field's bytes alone.
TEST(FieldTest, NumberFields) {
  static const struct {
    const char* label;
    // A std::string, as some values hold NULs. One of them is split into two literals because \0
    // with the digit 2 right after it would be read as a single octal escape.
    std::string field;
    std::optional<long> want;
  } cases[] = {
      {"as writers make it", "17    ", 17},
      {"all digits", "123456", 123456},
      {"right-justified", "    17", 17},
      {"NULs after the digits", testing::bytes("2\0\0   "), 2},
      {"a leading zero", "02    ", 2},
      {"blank", "      ", std::nullopt},
      {"letters", "abc   ", std::nullopt},
      {"more after the blanks", "2 x   ", std::nullopt},
      {"a sign", "+2    ", std::nullopt},
      {"a fraction", "2.4   ", std::nullopt},
      {"a NUL before the digits",
       testing::bytes("\0"
                      "2    "),
       std::nullopt},
      {"digits' neighbours in the table", "9:/0  ", std::nullopt},
  };
  for (const auto& c : cases) {
    MessageHeader h = blank_header();
    set_field(h, header::kBlockCount, c.field);
    EXPECT_EQ(c.want, plain_block_count(h)) << c.label;
    EXPECT_EQ(c.want, number_field_value(c.field)) << c.label;
  }
  // Digits, the two fills, a sign, the characters on either side of the digits ('/' and ':'), a
  // letter, and two bytes with the top bit set, of which \xB0 is '0' with that bit added.
  constexpr char kBytes[] = {'0', '1', '9', ' ', '\0', '-', '/', ':', 'a', '\xB0', '\xE3'};
  MessageHeader h = blank_header();
  std::string field(6, ' ');
  for (std::size_t n = 0; n < 11 * 11 * 11 * 11 * 11 * 11; ++n) {
    // Takes n as six digits in base 11, lowest first, each picking one byte: 13 is 2 and then 1,
    // which gives "910000". Counting to 11^6 meets all 1771561 fields.
    for (std::size_t i = 0, rest = n; i < field.size(); ++i, rest /= 11) field[i] = kBytes[rest % 11];
    set_field(h, header::kBlockCount, field);
    // ASSERT ends the test at the first difference instead of reporting a flood of them;
    // PrintToString makes NULs and high bytes readable.
    ASSERT_EQ(number_field_value(field), plain_block_count(h)) << ::testing::PrintToString(field);
  }
  // The conference text, signed, whose field is seven bytes long.
  for (const char* text : {"-5", "12", "0", "65535", "-", " 3", "1a"}) {
    set_field(h, header::kConferenceText, text);
    // The last argument lets a sign through. What is tested is that both readings agree, not which
    // value they give.
    EXPECT_EQ(number_field_value(field_text(h, header::kConferenceText), true),
              number_field_of(h, header::kConferenceText, true))
        << text;
  }
}

// The list must stay in block order, as each field has to start where the one before it ended: the
// status is byte 0, the conference text 1 to 7, the date starts at 8. A gap or an overlap fails at
// the field after it, and the last field must end the block.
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
  // One character too long for the seven of the field; "12 extr" is expected below.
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
  // The password is never set, so its twelve blanks from the blank header remain.
  want += std::string(12, ' ');
  want += "812     ";
  want += "7     ";
  want += testing::bytes("\xE1\x0C\0\0\0 ");
  // Checks the expected string itself, so that a miscounted fill is told apart from a wrong
  // header.
  ASSERT_EQ(static_cast<std::size_t>(kBlockSize), want.size());
  EXPECT_EQ(want, std::string(h.block.data(), h.block.size()));
  // Five digits replace the "7" and leave one blank of the six.
  set_block_count(h, 32767);
  EXPECT_EQ("32767 ", field_text(h, header::kBlockCount));
}

TEST(HeaderLayoutTest, BoardBlockIsBlankFilled) {
  const PacketBlock block = text_block("HOME");
  EXPECT_EQ("HOME" + std::string(124, ' '), std::string(block.data(), block.size()));
}

// What stands before the last slash, backslash or colon goes, then all from the first dot on, and
// the rest is put in upper case: "A:B\\C.D.E" gives C. A dot in first place starts no extension,
// so ".REP" stays whole, and a name that ends in a separator gives an empty id.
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
