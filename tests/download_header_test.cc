/*
 * Checks how a 128-byte message header from a board is decoded into typed fields, a read state and
 * a list of problems. The tests start from one well-formed header, overwrite bytes at fixed
 * offsets and decode the result, usually against a shared CONTROL.DAT that lists conferences 0, 5
 * and 300. Odd input does not stop the decoding: the field gets a fallback or keeps its raw value,
 * and a problem text may be added. Problems are compared as whole lists, so an extra or a missing
 * one fails the test.
 */
#include "common/download_header.h"

#include <vector>

#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using Lines = std::vector<std::string>;

// std::copy does not check the room in the block, so the string must not be longer than
// kBlockSize. The callers here pass the sample header with edits that keep its length.
MessageHeader block_of(const std::string& bytes) {
  MessageHeader h;
  std::copy(bytes.begin(), bytes.end(), h.block.begin());
  return h;
}

// A header as a board sends it, byte by byte.
std::string board_header() {
  // The pieces are padded to their full widths, which add up to 128. A piece of another length
  // would shift the fields after it away from the offsets noted beside them.
  std::string b;
  b += "-";                                  // 0: public, read
  b += "1234   ";                            // 1: the message number
  b += "12-22-26";                           // 8
  b += "14:05";                              // 16
  b += "ANN READER" + std::string(15, ' ');  // 21
  b += "SAM SYSOP" + std::string(16, ' ');   // 46
  b += "Re: the new file area    ";          // 71
  b += std::string(12, ' ');                 // 96: password
  b += "812     ";                           // 108: reference
  b += "3     ";                             // 116: block count
  b += bytes("\xE1");                        // 122: active
  // The low byte comes first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
  b += bytes("\x2C\x01");                    // 123: conference 300
  b += bytes("\x07\x00");                    // 125: logical number 7
  b += "*";                                  // 127: network tag
  return b;
}

// A CONTROL.DAT that lists conferences 0, 5 and 300.
const ControlDat kControl = parse_control_dat(
    "HOME\r\nTown\r\n555\r\nSam\r\n1,HOME\r\n12-22-2026,14:05:09\r\nANN\r\n\r\n0\r\n3\r\n2\r\n"
    "0\r\nMain\r\n5\r\nFiles\r\n300\r\nBig\r\nW\r\nN\r\nG\r\n");

TEST(DownloadHeaderTest, EveryFieldOfABoardsHeader) {
  const std::string b = board_header();
  // Checked before decoding, since a piece padded wrongly would otherwise show up as confusing
  // failures in later fields.
  ASSERT_EQ(static_cast<std::size_t>(kBlockSize), b.size());
  const DownloadHeader h = decode_download_header(block_of(b), &kControl);
  EXPECT_EQ('-', h.status);
  EXPECT_EQ(MessageKind::kPublic, h.kind);
  EXPECT_EQ(ReadState::kRead, h.read);
  EXPECT_EQ(1234, h.number);
  EXPECT_EQ("12-22-26", h.date);
  EXPECT_EQ("14:05", h.time);
  EXPECT_EQ("ANN READER", h.to);
  EXPECT_EQ("SAM SYSOP", h.from);
  EXPECT_EQ("Re: the new file area", h.subject);
  EXPECT_EQ(812, h.reference);
  EXPECT_EQ(3, h.block_count);
  EXPECT_EQ(kActiveFlag, h.active);
  EXPECT_FALSE(h.deleted);
  EXPECT_EQ(300, h.conference);
  EXPECT_FALSE(h.conference_from_one_byte);
  EXPECT_EQ(7, h.logical_number);
  EXPECT_TRUE(h.network_tag);
  EXPECT_EQ(Lines{}, h.problems);
}

// One byte carries both the kind of message and whether it was read. The '$' status is known but
// says nothing about reading, so it gives kUntold without a problem, unlike the unknown bytes
// further down.
TEST(DownloadHeaderTest, StatusBytes) {
  static const struct {
    char status;
    MessageKind kind;
    ReadState read;
  } cases[] = {
      {' ', MessageKind::kPublic, ReadState::kUnread},
      {'-', MessageKind::kPublic, ReadState::kRead},
      {'*', MessageKind::kPrivate, ReadState::kUnread},
      {'+', MessageKind::kPrivate, ReadState::kRead},
      {'~', MessageKind::kCommentToSysop, ReadState::kUnread},
      {'`', MessageKind::kCommentToSysop, ReadState::kRead},
      {'%', MessageKind::kSenderPassword, ReadState::kUnread},
      {'^', MessageKind::kSenderPassword, ReadState::kRead},
      {'!', MessageKind::kGroupPassword, ReadState::kUnread},
      {'#', MessageKind::kGroupPassword, ReadState::kRead},
      {'$', MessageKind::kGroupPasswordToAll, ReadState::kUntold},
  };
  for (const auto& c : cases) {
    std::string b = board_header();
    b[0] = c.status;
    const DownloadHeader h = decode_download_header(block_of(b), &kControl);
    EXPECT_EQ(c.kind, h.kind) << c.status;
    EXPECT_EQ(c.read, h.read) << c.status;
    EXPECT_EQ(Lines{}, h.problems) << c.status;
  }
  // Any other byte is decoded all the same, as unknown.
  static const struct {
    char status;
    // The byte is shown as two hex digits, so '\xFF' must give 0xFF even where plain char is
    // signed and would widen to a negative number.
    const char* problem;
  } unknown[] = {{'V', "status byte 0x56 is not a status"},
                 {'\0', "status byte 0x00 is not a status"},
                 {'\xFF', "status byte 0xFF is not a status"},
                 {'x', "status byte 0x78 is not a status"}};
  for (const auto& c : unknown) {
    std::string b = board_header();
    b[0] = c.status;
    const DownloadHeader h = decode_download_header(block_of(b), &kControl);
    EXPECT_EQ(MessageKind::kUnknown, h.kind);
    EXPECT_EQ(ReadState::kUntold, h.read);
    EXPECT_EQ(c.status, h.status);
    EXPECT_EQ("ANN READER", h.to);
    EXPECT_EQ(Lines{c.problem}, h.problems);
  }
}

// The board's header with `bytes` written at `offset`, decoded.
DownloadHeader with_bytes(int offset, const std::string& bytes) {
  std::string b = board_header();
  // Replaces as many bytes as it is given, so the header keeps its length and later fields stay in
  // place. A field shorter than its width leaves the old bytes behind it, so callers pad it
  // themselves.
  b.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
  return decode_download_header(block_of(b), &kControl);
}

// Blanks on either side and trailing NULs do not spoil a count. A count under 2 is still returned,
// with a problem beside it, while text that is no number gives no value. The problem quotes the
// field without its padding: "1x    " appears as '1x'.
TEST(DownloadHeaderTest, BlockCountsAsBoardsReadThem) {
  static const struct {
    std::string field;
    std::optional<long> count;
    Lines problems;
  } cases[] = {
      {"    12", 12, {}},  // right-justified
      {bytes("12\0\0\0\0"), 12, {}},
      {"2     ", 2, {}},
      {"999999", 999999, {}},
      {"1     ", 1, {"block count 1 is under 2"}},
      {"0     ", 0, {"block count 0 is under 2"}},
      {"      ", std::nullopt, {"block count '' is not a number"}},
      {"1x    ", std::nullopt, {"block count '1x' is not a number"}},
      {"-3    ", std::nullopt, {"block count '-3' is not a number"}},
  };
  for (const auto& c : cases) {
    const DownloadHeader h = with_bytes(header::kBlockCount.offset, c.field);
    EXPECT_EQ(c.count, h.block_count) << "'" << c.field << "'";
    EXPECT_EQ(c.problems, h.problems) << "'" << c.field << "'";
  }
}

// Unlike a bad block count, a missing or malformed number here is no problem, just an empty value.
// A reference of 0 is empty too, the same as a blank one.
TEST(DownloadHeaderTest, NumbersOfMessages) {
  static const struct {
    FieldSpot spot;
    std::string field;
    std::optional<long> want;
  } cases[] = {
      {header::kReference, "        ", std::nullopt},  // blank: no reply
      {header::kReference, "0       ", std::nullopt},      {header::kReference, "     812", 812},
      {header::kReference, "812x    ", std::nullopt},      {download::kMessageNumber, "   1234", 1234},
      {download::kMessageNumber, "none   ", std::nullopt},
  };
  for (const auto& c : cases) {
    const DownloadHeader h = with_bytes(c.spot.offset, c.field);
    // The table serves two fields, so the offset picks which decoded number to compare.
    EXPECT_EQ(c.want, c.spot.offset == header::kReference.offset ? h.reference : h.number) << c.field;
    EXPECT_EQ(Lines{}, h.problems) << c.field;
  }
}

TEST(DownloadHeaderTest, ActiveAndDeleted) {
  static const struct {
    char flag;
    // True for 0xE2 alone; an unrecognised flag is reported but does not mark the message as
    // deleted.
    bool deleted;
    Lines problems;
  } cases[] = {
      {'\xE1', false, {}},
      {'\xE2', true, {}},
      {' ', false, {"active flag is 0x20, neither 0xE1 (active) nor 0xE2 (deleted)"}},
      {'\0', false, {"active flag is 0x00, neither 0xE1 (active) nor 0xE2 (deleted)"}},
  };
  for (const auto& c : cases) {
    // Built by count because a '\0' flag passed as a C string would be empty and overwrite
    // nothing.
    const DownloadHeader h = with_bytes(header::kActive.offset, std::string(1, c.flag));
    EXPECT_EQ(c.flag, h.active);
    EXPECT_EQ(c.deleted, h.deleted) << static_cast<int>(c.flag);
    EXPECT_EQ(c.problems, h.problems) << static_cast<int>(c.flag);
  }
}

TEST(DownloadHeaderTest, TextsAndTheLastFields) {
  // With all 25 bytes in use there is no padding to trim, and the last letter must survive.
  EXPECT_EQ("Twenty-five bytes exactly", with_bytes(71, "Twenty-five bytes exactly").subject);
  // Trimming takes the blanks at the end, not the two inside the name.
  EXPECT_EQ("A  B", with_bytes(21, "A  B" + std::string(21, ' ')).to);
  EXPECT_EQ("", with_bytes(46, std::string(25, ' ')).from);
  EXPECT_EQ(bytes("1\0-22-26"), with_bytes(8, bytes("1\0")).date);  // as it is
  EXPECT_EQ(0x2020, with_bytes(125, "  ").logical_number);          // blank, as some boards leave it
  // The number is unsigned: 0xFF 0xFF is 65535, not -1.
  EXPECT_EQ(65535, with_bytes(125, bytes("\xFF\xFF")).logical_number);
  EXPECT_FALSE(with_bytes(127, " ").network_tag);
}

// The two bytes are first taken as one number, and a listed number stands. Otherwise, if the
// second byte is a blank and the first alone is listed, the first is the conference: 0x05 0x20 is
// 0x2005 = 8197, not in kControl, so it becomes 5. If neither is listed, the two-byte number is
// kept and reported.
TEST(DownloadHeaderTest, ConferenceNumbersOldAndNew) {
  // Lists both 5 and 8197, so the bytes 0x05 0x20 fit either form and the case shows that the
  // two-byte reading wins.
  const ControlDat with_8197 = parse_control_dat(
      "HOME\r\nTown\r\n555\r\nSam\r\n1,HOME\r\n\r\nANN\r\n\r\n0\r\n3\r\n1\r\n5\r\nFiles\r\n8197\r\nWide\r\n");
  static const struct {
    const char* label;
    std::string bytes;
    // Null means there is no list to look in, so the old form is not recognised and no conference
    // is reported.
    const ControlDat* control;
    unsigned conference;
    bool one_byte;
    Lines problems;
  } cases[] = {
      {"two bytes, listed", bytes("\x2C\x01"), &kControl, 300, false, {}},
      {"one byte and a blank", bytes("\x05\x20"), &kControl, 5, true, {}},
      {"a blank after a byte not listed",
       bytes("\x07\x20"),
       &kControl,
       0x2007,
       false,
       {"conference 8199 is not in CONTROL.DAT"}},
      {"two bytes, listed, that look like the old form", bytes("\x05\x20"), &with_8197, 8197, false, {}},
      {"a low byte listed, no blank after it",
       bytes("\x05\x01"),
       &kControl,
       0x105,
       false,
       {"conference 261 is not in CONTROL.DAT"}},
      {"past 32767", bytes("\xFF\xFF"), &kControl, 65535, false, {"conference 65535 is not in CONTROL.DAT"}},
      {"without CONTROL.DAT: as it is, unchecked", bytes("\x05\x20"), nullptr, 0x2005, false, {}},
  };
  for (const auto& c : cases) {
    std::string b = board_header();
    b.replace(123, 2, c.bytes);
    const DownloadHeader h = decode_download_header(block_of(b), c.control);
    EXPECT_EQ(c.conference, h.conference) << c.label;
    EXPECT_EQ(c.one_byte, h.conference_from_one_byte) << c.label;
    EXPECT_EQ(c.problems, h.problems) << c.label;
  }
}

// Spoils four fields of one header, at offsets 0, 116, 122 and 123, to show that one problem does
// not hide the next and that they are listed by offset.
TEST(DownloadHeaderTest, ProblemsInTheOrderOfTheFields) {
  std::string b = board_header();
  b[0] = 'V';
  b.replace(116, 6, "x     ");
  b[122] = 0;
  // Conference 9 is unlisted, and its high byte is 0 rather than a blank, so the one-byte form
  // does not apply.
  b.replace(123, 2, bytes("\x09\x00"));
  EXPECT_EQ((Lines{"status byte 0x56 is not a status", "block count 'x' is not a number",
                   "active flag is 0x00, neither 0xE1 (active) nor 0xE2 (deleted)",
                   "conference 9 is not in CONTROL.DAT"}),
            decode_download_header(block_of(b), &kControl).problems);
}

}  // namespace
}  // namespace quill
