#include "quillscan/reader.h"

#include "common/exit_status.h"

#include <cstring>

#include "common/cp437.h"
#include "common/zip_archive.h"
#include "quillpack/writer.h"
#include "tests/expected_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::board_bytes;
using testing::bytes;
using testing::header_bytes;
using testing::HeaderFields;
using testing::message_bytes;

using testing::padded;
using testing::report;

const std::string& kBanner = testing::kReaderBanner;
const std::string& kEnd = testing::kEndLines;
const std::string& kEmptyBodyListing = testing::kEmptyBodyListing;

class ReaderTest : public ::testing::Test {
 protected:
  int run(const std::string& packet, std::vector<std::string> arguments = {"home.rep", "list.txt"}) {
    platform.files["HOME.REP"] = packet;
    return run_quillscan(platform, arguments);
  }
  std::string listing() { return platform.file("LIST.TXT"); }
  MemoryPlatform platform;
};

TEST_F(ReaderTest, ListsAMessage) {
  HeaderFields h;
  h.to = "ALL";
  h.from = "ANN";
  h.subject = "Hello";
  EXPECT_EQ(0, run(board_bytes("HOME") + message_bytes(h, {"Hi", "#not a header", ""})));
  EXPECT_EQ(
      report(h, "NONE", "PUBLIC") + "Hi\r\n #not a header\r\n\r\n" + std::string(128 - 18, ' ') + "\r\n \r\n",
      listing());
  EXPECT_EQ(kBanner + "To: " + padded("ALL", 25) + "Subj: " + padded("Hello", 25) + "\r\n" + kEnd,
            platform.output);
  EXPECT_EQ(0, platform.open_count);
}

// Where the locale is UTF-8, every byte from 0x80 up of a field or a body
// is listed and shown as its character in code page 437; the tab stop and
// the console's fit rule count characters. -b lists the bytes as they are.
TEST_F(ReaderTest, CodePage437AsUtf8WhereTheLocaleIsUtf8) {
  std::string every_high_byte;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b != 0xE3) every_high_byte.push_back(static_cast<char>(b));
  }
  HeaderFields h;
  h.date = "\x82\x82-01-26";  // two characters, each shown in two bytes
  h.to = "ZO\x82";
  h.subject = std::string(24, 's') + "\x82";
  const std::string packet = board_bytes("HOME") + message_bytes(h, {every_high_byte});
  run(packet);
  const std::string as_bytes = listing();
  platform.utf8_locale = true;
  platform.output.clear();
  run(packet);
  std::string every_character;
  for (const unsigned char b : every_high_byte) every_character += cp437_byte_as_utf8(b);
  const std::string e = "\xC3\xA9";
  std::string want = as_bytes;
  const auto replace = [&](const std::string& from, const std::string& to) {
    want.replace(want.find(from), from.size(), to);
  };
  replace("\x82\x82-01-26", e + e + "-01-26");  // and still 14 blanks to column 37
  replace("ZO\x82", "ZO" + e);
  replace(std::string(24, 's') + "\x82", std::string(24, 's') + e);
  replace(every_high_byte, every_character);
  EXPECT_EQ(want, listing());
  EXPECT_NE(std::string::npos, listing().find(e + e + "-01-26 (14:06)" + std::string(14, ' ') + "Number:"));
  EXPECT_EQ(
      kBanner + "To: ZO" + e + std::string(22, ' ') + "Subj: " + std::string(24, 's') + e + "\r\n" + kEnd,
      platform.output);
  run(packet, {"-b", "home.rep", "list.txt"});
  EXPECT_EQ(as_bytes, listing());
}

// What a board would trip over is told after the listing, which is what
// it always was, one line a problem on standard error; the exit status is
// then 3. Each packet holds a clean first message and the damaged second,
// at block 4.
TEST_F(ReaderTest, ProblemsABoardWouldMeetAreTold) {
  using testing::kToAll;
  const auto with = [](auto change) {
    HeaderFields h = kToAll;
    change(h);
    return h;
  };
  static const struct {
    const char* label;
    HeaderFields damaged;
    std::string told;  // after "quillscan: HOME.REP, message 2 (block 4): "
  } cases[] = {
      {"a clean packet", kToAll, ""},
      {"a status byte", with([](HeaderFields& h) { h.status = "X"; }), "status byte 'X' is not a status"},
      {"a conference text", with([](HeaderFields& h) {
         h.conference_text = "12a";
         h.conference_number = 12;
       }),
       "conference text '12a' does not match conference number 12"},
      {"a date", with([](HeaderFields& h) { h.date = "13-01-26"; }), "date '13-01-26' is not MM-DD-YY"},
      {"a time", with([](HeaderFields& h) { h.time = "24:00"; }), "time '24:00' is not HH:MM"},
      {"no addressee", HeaderFields{}, "the addressee is blank"},
  };
  for (const auto& c : cases) {
    const std::string packet =
        board_bytes("HOME") + message_bytes(kToAll, {"x"}) + message_bytes(c.damaged, {"y"});
    platform.errors.clear();
    EXPECT_EQ(c.told.empty() ? kExitSuccess : kExitProblems, run(packet)) << c.label;
    EXPECT_EQ(c.told.empty() ? "" : "quillscan: HOME.REP, message 2 (block 4): " + c.told + "\n",
              platform.errors)
        << c.label;
    const std::string fill = std::string(126, ' ') + "\r\n \r\n";
    EXPECT_EQ(report(kToAll, "NONE", "PUBLIC") + "x\r\n" + fill +
                  report(c.damaged, "NONE", c.damaged.status == "*" ? "PRIVATE" : "PUBLIC") + "y\r\n" + fill,
              listing())
        << c.label;
  }
  // The packet as a whole, and counts the walk trips over.
  std::string active_gone = board_bytes("HOME") + message_bytes(kToAll, {"x"});
  active_gone[128 + header::kActive.offset] = '\0';
  static const struct {
    const char* label;
    std::string packet;
    std::string told;
  } packets[] = {
      {"stray bytes", board_bytes("HOME") + message_bytes(kToAll, {"x"}) + "abc",
       "HOME.REP: the packet's length, 387 bytes, is not a multiple of 128 (3 stray bytes at the end)\n"},
      {"another board's", board_bytes("WORK") + message_bytes(kToAll, {"x"}),
       "HOME.REP, block 1: block 1 holds 'WORK', not the board id 'HOME'\n"},
      {"an active flag gone", active_gone, "HOME.REP, message 1 (block 2): active flag is 0x00, not 0xE1\n"},
      {"a count past the end",
       board_bytes("HOME") + header_bytes(with([](HeaderFields& h) { h.block_count = "9"; })),
       "HOME.REP, message 1 (block 2): block count 9 runs past the end of the packet (to block 10 of 2)\n"},
      {"a count of 1, then a body block as a header",
       board_bytes("HOME") + header_bytes(with([](HeaderFields& h) { h.block_count = "1"; })) +
           std::string(128, 'z'),
       "HOME.REP, message 1 (block 2): block count '1' is under 2\nquillscan: HOME.REP, message 2 (block 3): "
       "status byte 'z' is not a status\n"},
  };
  for (const auto& c : packets) {
    platform.errors.clear();
    EXPECT_EQ(kExitProblems, run(c.packet)) << c.label;
    EXPECT_EQ(0u, platform.errors.find("quillscan: " + c.told)) << c.label << ": " << platform.errors;
  }
}

// Boards read the conference text and the block count as C's atol does:
// other readers' packets pad them with blanks or NULs.
TEST_F(ReaderTest, NumberFieldsAreCheckedAsBoardsReadThem) {
  static const struct {
    const char* label;
    std::string conference_text;  // the 7 bytes at offset 1
    int conference_number;
    std::string block_count;  // the 6 bytes at offset 116
    std::string told;         // after "quillscan: HOME.REP, message 1 (block 2): "
  } cases[] = {
      {"as the writer makes them", "0      ", 0, "2     ", ""},
      {"a reader's \" %-6ld\" conference", " 1     ", 1, "2     ", ""},
      {"conference 999 so", " 999   ", 999, "2     ", ""},
      {"a conference padded with NULs", bytes("0\0\0\0\0\0\0"), 0, "2     ", ""},
      {"a count right-justified", "0      ", 0, "     2", ""},
      {"a count after a blank", "0      ", 0, " 2    ", ""},
      {"a count padded with NULs", "0      ", 0, bytes("2\0\0\0\0\0"), ""},
      {"a conference above 32767, the number unsigned", "40000  ", 40000, "2     ", ""},
      {"a negative conference as the writer makes it", "-5     ", -5, "2     ", ""},

      {"conference digits that disagree", " 2     ", 1, "2     ",
       "conference text ' 2' does not match conference number 1"},
      {"a conference of letters", "abc    ", 0, "2     ",
       "conference text 'abc' does not match conference number 0"},
      {"a conference of blanks", "       ", 0, "2     ",
       "conference text '' does not match conference number 0"},
      {"a conference with a byte after its digits", " 1 x   ", 1, "2     ",
       "conference text ' 1 x' does not match conference number 1"},
      {"a conference signed with \"+\"", "+1     ", 1, "2     ",
       "conference text '+1' does not match conference number 1"},
      {"a count split by a blank", "0      ", 0, " 2 1  ", "block count ' 2 1' is not a number"},
      {"a count of blanks", "0      ", 0, "      ", "block count '' is not a number"},
      {"a count after a NUL", "0      ", 0, bytes("\0002    "), "block count '.2' is not a number"},
  };
  for (const auto& c : cases) {
    std::string packet = board_bytes("HOME") + message_bytes(testing::kToAll, {"x"});
    packet.replace(128 + header::kConferenceText.offset, 7, c.conference_text);
    packet.replace(128 + header::kBlockCount.offset, 6, c.block_count);
    packet[128 + header::kConferenceNumber.offset] = static_cast<char>(c.conference_number & 0xFF);
    packet[128 + header::kConferenceNumber.offset + 1] = static_cast<char>((c.conference_number >> 8) & 0xFF);
    platform.errors.clear();
    EXPECT_EQ(c.told.empty() ? kExitSuccess : kExitProblems, run(packet, {"-c", "home.rep"})) << c.label;
    // (A count that cannot be read makes the walk take the body for a header.)
    EXPECT_EQ(c.told.empty() ? "" : "quillscan: HOME.REP, message 1 (block 2): " + c.told + "\n",
              platform.errors.substr(0, platform.errors.find('\n') + 1))
        << c.label;
  }
}

// -c checks only: no listing is named or written, no console lines.
TEST_F(ReaderTest, CheckOnly) {
  EXPECT_EQ(kExitSuccess,
            run(board_bytes("HOME") + message_bytes(testing::kToAll, {"x"}), {"-c", "home.rep"}));
  EXPECT_EQ("", platform.output);
  EXPECT_EQ("", platform.errors);
  EXPECT_FALSE(platform.files.contains("list.txt"));
  EXPECT_EQ(kExitProblems,
            run(board_bytes("HOME") + message_bytes(HeaderFields{}, {"x"}), {"--check", "home.rep"}));
  EXPECT_EQ("quillscan: HOME.REP, message 1 (block 2): the addressee is blank\n", platform.errors);
  EXPECT_EQ("", platform.output);
  // Only the packet's name is asked for.
  platform.errors.clear();
  platform.input = "home.rep\r";
  EXPECT_EQ(kExitProblems, run(board_bytes("HOME") + message_bytes(HeaderFields{}, {"x"}), {"-c"}));
  EXPECT_EQ(" Input file name ? \r\n", platform.output);
}

TEST_F(ReaderTest, ReferenceAndStatusTexts) {
  HeaderFields h;
  h.status = "*";
  h.reference = "812";
  HeaderFields blank_ref;
  blank_ref.status = "+";
  blank_ref.reference = "";
  HeaderFields zero_ref;
  zero_ref.reference = "00";
  zero_ref.conference_text = "12 extr";  // all seven bytes, as they lie
  run(board_bytes("X") + message_bytes(h, {}) + message_bytes(blank_ref, {}) + message_bytes(zero_ref, {}));
  EXPECT_EQ(report(h, "812     ", "PRIVATE") + kEmptyBodyListing + report(blank_ref, "        ", "PUBLIC") +
                kEmptyBodyListing + report(zero_ref, "00      ", "PUBLIC") + kEmptyBodyListing,
            listing());
}

// Control bytes count no column, so in a damaged date or time the tab stop
// pads the date line to column 37 with more blanks; the rest of the report
// is the same.
TEST_F(ReaderTest, ControlBytesInTheDateOrTimeMoveOnlyThePadding) {
  static const struct {
    const char* label;
    std::string date;
    std::string time;
    std::string reference;
    std::string date_line;
  } cases[] = {
      {"plain", "12-22-26", "14:06", "812",
       "Date: 12-22-26 (14:06)" + std::string(14, ' ') + "Number: Unassigned      Ref: 812     "},
      {"NULs in the date", std::string(8, '\0'), "14:06", "812",
       "Date: " + std::string(8, '\0') + " (14:06)" + std::string(22, ' ') +
           "Number: Unassigned      Ref: 812     "},
      {"a control byte in the time", "12-22-26",
       "14\x01"
       "06",
       "0",
       "Date: 12-22-26 (14\x01"
       "06)" +
           std::string(15, ' ') + "Number: Unassigned      Ref: NONE"},
  };
  for (const auto& c : cases) {
    HeaderFields h;
    h.date = c.date;
    h.time = c.time;
    h.reference = c.reference;
    h.subject = "Hello";
    run(board_bytes("X") + message_bytes(h, {}));
    const std::string rest = report(h, "", "PUBLIC");
    EXPECT_EQ(c.date_line + rest.substr(rest.find("\r\n")) + kEmptyBodyListing, listing()) << c.label;
  }
}

TEST_F(ReaderTest, WhatIsListedBackIsWhatWasPacked) {
  std::string text = "#TO:all subj:round trip\r\n";
  const std::vector<std::string> body = {
      std::string(126, 'a'),  // separator at byte 128 of the first body block
      std::string(128, 'b'),  // a line that fills a block and puts its separator at byte 1
      std::string(300, 'c'),  // a line over three blocks
      "",                     // stored as a blank
      "end",
  };
  for (const std::string& line : body) text += line + "\r\n";
  platform.files["IN.TXT"] = text;
  ASSERT_EQ(0, run_quillpack(platform, {"in.txt", "home.rep", "llx:300"}));
  platform.output.clear();
  ASSERT_EQ(0, run_quillscan(platform, {"home.rep", "list.txt"}));
  const std::string l = listing();
  const std::size_t body_start = l.find("\r\n\r\n") + 4;
  const std::size_t stream = 127 + 129 + 301 + 2 + 4;
  EXPECT_EQ(std::string(126, 'a') + "\r\n" + std::string(128, 'b') + "\r\n" + std::string(300, 'c') +
                "\r\n \r\nend\r\n" + std::string(640 - stream, ' ') + "\r\n \r\n",
            l.substr(body_start));
  EXPECT_EQ(kBanner + "To: " + padded("ALL", 25) + "Subj: " + padded("round trip", 25) + "\r\n" + kEnd,
            platform.output);
}

// A packet of fewer than two blocks holds no message: its listing is empty,
// an old one emptied, and the problem is told.
TEST_F(ReaderTest, TooShortPacketsGiveAnEmptyListing) {
  for (const std::string& packet : {std::string(), board_bytes("HOME"), std::string(191, 'x')}) {
    platform.output.clear();
    platform.errors.clear();
    platform.files["LIST.TXT"] = "an old listing";
    EXPECT_EQ(kExitProblems, run(packet));
    EXPECT_EQ(kBanner, platform.output);
    EXPECT_EQ("", listing());
    EXPECT_NE(std::string::npos, platform.errors.find("quillscan: HOME.REP: no messages\n"))
        << platform.errors;
  }
}

TEST_F(ReaderTest, AHeaderCutShortIsToldByTheLengthAlone) {
  // 200 bytes: 2 blocks to the walk, which lists the part header, but one
  // whole block, so no message to a board.
  run(board_bytes("HOME") + std::string(72, 'x'));
  EXPECT_EQ(
      "quillscan: HOME.REP: the packet's length, 200 bytes, is not a multiple of 128 (72 stray bytes at the "
      "end)\n"
      "quillscan: HOME.REP: no messages\n",
      platform.errors);
}

TEST_F(ReaderTest, LengthsRoundHalvesToEven) {
  HeaderFields h;
  h.block_count = "1";
  const std::string two = board_bytes("X") + header_bytes(h);
  // 320 bytes: 2.5 blocks round to 2, so the 64 extra bytes are never read.
  run(two + std::string(64, 'z'));
  EXPECT_EQ(report(h, "NONE", "PUBLIC") + "\r\n \r\n", listing());
  // 330 bytes: 3 blocks, the third read with zero bytes past the end.
  h.block_count = "2";
  run(board_bytes("X") + header_bytes(h) + "ab" + kLineSeparator + std::string(71, 'c'));
  EXPECT_EQ(
      report(h, "NONE", "PUBLIC") + "ab\r\n" + std::string(71, 'c') + std::string(54, '\0') + "\r\n \r\n",
      listing());
}

TEST_F(ReaderTest, BlockCountsFromAnywhere) {
  // Counts as other programs or damage leave them; each message still ends.
  static const char* const counts[] = {"0", "-5", "1 2", "&H10", "      ", "99999", "1e2", "abc"};
  for (const char* count : counts) {
    HeaderFields h;
    h.block_count = count;
    std::string packet = board_bytes("X") + header_bytes(h);
    for (int i = 0; i < 3; ++i) packet += header_bytes(HeaderFields{});
    const int status = run(packet);
    if (std::string(count) == "99999") {
      EXPECT_EQ(1, status);
      EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines("QUILLSCAN", Failure::kOverflow,
                                                                            Site::kBlockCount)));
    } else {
      EXPECT_EQ(kExitProblems, status) << count;  // told as problems
    }
  }
}

TEST_F(ReaderTest, OverflowKeepsTheLinesListedBefore) {
  HeaderFields good;
  HeaderFields bad;
  bad.block_count = "40000";
  EXPECT_EQ(1, run(board_bytes("X") + message_bytes(good, {"kept"}) + header_bytes(bad)));
  EXPECT_EQ(report(good, "NONE", "PUBLIC") + "kept\r\n" + std::string(123, ' ') + "\r\n \r\n" +
                report(bad, "NONE", "PUBLIC"),
            listing());
  EXPECT_EQ(0, platform.open_count);
}

// A packet member found damaged (its CRC at its end, a length the data
// does not reach) stops the run where that is found: what was listed
// before stays. A member of one piece is read whole before the listing is
// made, and leaves none.
TEST_F(ReaderTest, AMemberFoundDamagedKeepsWhatWasListedBefore) {
  static const struct {
    const char* label;
    int messages;  // of two blocks each; 256 to a piece
    std::size_t field;
    std::uint32_t change;  // added to the field in the local header and the directory entry
    const char* told;
  } cases[] = {
      {"a CRC that fails", 1500, 14, 1, "HOME.MSG fails its CRC check"},
      {"longer than its data", 1500, 22, 300 * 128, "HOME.MSG is shorter than its header says"},
      {"a CRC that fails, in one piece", 200, 14, 1, "HOME.MSG fails its CRC check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HeaderFields h;
    h.to = "ALL";
    std::string packet = board_bytes("HOME");
    for (int i = 0; i < c.messages; ++i) packet += message_bytes(h, {"message " + std::to_string(i)});
    platform.files.erase("LIST.TXT");
    ASSERT_EQ(0, run(packet));
    const std::string whole = listing();
    std::string archive;
    ZipWriter writer{{[&archive](std::uint64_t offset, const char* bytes, std::size_t size) {
                       if (archive.size() < offset + size) archive.resize(offset + size);
                       std::memcpy(archive.data() + offset, bytes, size);
                     }},
                     0,
                     {}};
    add_zip_member(writer, "HOME.MSG", {2026, 12, 22, 14, 6, 8},
                   {packet.size(), [&packet](std::uint64_t offset, char* buffer, std::size_t size) {
                      const std::size_t n = std::min<std::size_t>(size, packet.size() - offset);
                      std::memcpy(buffer, packet.data() + offset, n);
                      return n;
                    }});
    finish_zip_archive(writer);
    const std::size_t entry = archive.size() - 22 - 46 - 8;
    for (const std::size_t at : {c.field, entry + c.field + 2}) {
      std::uint32_t value = 0;
      for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(archive[at + i]);
      value += c.change;
      for (int i = 0; i < 4; ++i)
        archive[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    platform.files.erase("LIST.TXT");
    platform.output.clear();
    platform.errors.clear();
    EXPECT_EQ(1, run(archive));
    EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines(
                                     "QUILLSCAN", Failure::kDiskMediaError, Site::kReadArchive)));
    EXPECT_EQ(std::string("quillscan: HOME.REP: Disk-media error (") + c.told + ")\n", platform.errors);
    if (packet.size() <= kPieceBytes) {
      EXPECT_FALSE(platform.files.contains("LIST.TXT"));
    } else {
      const std::string listed = listing();
      EXPECT_GT(listed.size(), whole.size() / 2);
      EXPECT_LT(listed.size(), whole.size());
      EXPECT_TRUE(whole.starts_with(listed));
    }
    EXPECT_EQ(0, platform.open_count);
  }
}

TEST_F(ReaderTest, TypeMismatchInACount) {
  HeaderFields bad;
  bad.block_count = "1.5%";
  EXPECT_EQ(1, run(board_bytes("X") + header_bytes(bad)));
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines("QUILLSCAN", Failure::kTypeMismatch,
                                                                        Site::kBlockCount)));
}

TEST_F(ReaderTest, ListingNamedLikeThePacketOrTheConsoleStops) {
  HeaderFields h;
  const std::string packet = board_bytes("X") + message_bytes(h, {"x"});
  EXPECT_EQ(1, run(packet, {"home.rep", "home.rep"}));
  EXPECT_EQ(packet, platform.file("HOME.REP"));
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines(
                                   "QUILLSCAN", Failure::kFileAlreadyOpen, Site::kReaderSameFile)));
  // So is one too short to list, whose listing would be empty.
  EXPECT_EQ(1, run(board_bytes("X"), {"home.rep", "home.rep"}));
  EXPECT_EQ(board_bytes("X"), platform.file("HOME.REP"));
  // The console's own file would get console lines among the listing's,
  // or among the packet's blocks: nothing is written there at all.
  static const struct {
    const char* console_file;
    const char* told;
  } cases[] = {{"LIST.TXT", "quillscan: LIST.TXT: File already open\n"},
               {"HOME.REP", "quillscan: HOME.REP: File already open\n"}};
  for (const auto& c : cases) {
    platform.files.erase("list.txt");
    platform.standard_output_name = c.console_file;
    platform.output.clear();
    platform.errors.clear();
    EXPECT_EQ(1, run(packet)) << c.console_file;
    EXPECT_EQ("", platform.output) << c.console_file;
    EXPECT_EQ(c.told, platform.errors) << c.console_file;
    EXPECT_FALSE(platform.files.contains("list.txt")) << c.console_file;
    EXPECT_EQ(packet, platform.file("HOME.REP")) << c.console_file;
  }
}

TEST_F(ReaderTest, APacketWithoutALengthIsReadToItsEnd) {
  HeaderFields h;
  h.to = "ALL";
  const std::string packet = board_bytes("HOME") + message_bytes(h, {"a", "b"}) + message_bytes(h, {"c"});
  ASSERT_EQ(0, run(packet));
  const std::string from_file = listing();
  const std::string output = platform.output;
  // As from a pipe: no length to ask for, no reading at an offset. It is
  // read from a copy in the temporary folder, gone once the run ends.
  platform.streams.insert("HOME.REP");
  platform.files.erase("LIST.TXT");
  platform.output.clear();
  EXPECT_EQ(0, run(packet));
  EXPECT_EQ(from_file, listing());
  EXPECT_EQ(output, platform.output);
  EXPECT_EQ(std::vector<std::string>{""}, platform.scratch_beside);
  EXPECT_EQ(2u, platform.files.size());
  EXPECT_EQ(0, platform.open_count);
  // A copy that cannot be made stops the run before anything is listed.
  platform.scratch_failure = Failure::kDiskFull;
  platform.files.erase("LIST.TXT");
  EXPECT_EQ(1, run(packet));
  EXPECT_NE(std::string::npos, platform.output.find(testing::stop_lines("QUILLSCAN", Failure::kDiskFull,
                                                                        Site::kCopyPacketInput)));
  EXPECT_FALSE(platform.files.contains("LIST.TXT"));
  EXPECT_EQ(0, platform.open_count);
}

TEST_F(ReaderTest, DiskFullIsReportedBeforeTheEndLine) {
  platform.write_budget = 10;
  EXPECT_EQ(1, run(board_bytes("X") + message_bytes(HeaderFields{}, {"x"})));
  EXPECT_EQ(std::string::npos, platform.output.find("---End of File---"));
  EXPECT_NE(std::string::npos, platform.output.find("\r\nDisk full in line "));
}

TEST_F(ReaderTest, PacketOfOneBlockMessagesToTheLimit) {
  // 32766 messages with no body: the scan position passes 32767 on the way.
  std::string packet = board_bytes("X");
  const std::string one = header_bytes(HeaderFields{});
  for (int i = 0; i < 32766; ++i) packet += one;
  EXPECT_EQ(kExitProblems, run(packet));  // each count under 2 is told
  const std::string per_message = report(HeaderFields{}, "NONE", "PUBLIC") + "\r\n \r\n";
  EXPECT_EQ(testing::repeat(per_message, 32766), listing());
}

TEST_F(ReaderTest, PacketOfExactly32767BlocksIsListedToTheEnd) {
  // One message of 32766 blocks, each body block one line of 127 bytes:
  // the block number steps past 32767 as the last line is taken.
  HeaderFields h;
  h.block_count = "32766";
  h.to = "ALL";
  std::string packet = board_bytes("HOME") + header_bytes(h);
  const std::string line = std::string(127, 'q') + kLineSeparator;
  for (int i = 0; i < 32765; ++i) packet += line;
  packet.replace(packet.size() - 128, 5, "last!");
  ASSERT_EQ(32767u * 128, packet.size());
  EXPECT_EQ(0, run(packet));
  // Every body block a line, the last one's separator its last byte: an
  // empty line after it.
  EXPECT_EQ(report(h, "NONE", "PUBLIC") + testing::repeat(std::string(127, 'q') + "\r\n", 32764) + "last!" +
                std::string(122, 'q') + "\r\n\r\n \r\n",
            listing());
}

TEST_F(ReaderTest, PacketsPast32767BlocksOverflow) {
  std::string packet = board_bytes("X") + header_bytes(HeaderFields{});
  packet.resize(static_cast<std::size_t>(32767) * 128 + 64, ' ');  // 32767.5 rounds to 32768
  // Read from a file, and from a stream, which is read no further than that.
  for (const bool stream : {false, true}) {
    if (stream) platform.streams.insert("HOME.REP");
    platform.output.clear();
    EXPECT_EQ(1, run(packet + std::string(stream ? 1000 : 0, ' '))) << stream;
    EXPECT_NE(std::string::npos,
              platform.output.find(testing::stop_lines("QUILLSCAN", Failure::kOverflow, Site::kPacketSize)))
        << stream;
    EXPECT_FALSE(platform.files.contains("list.txt")) << stream;
  }
}

}  // namespace
}  // namespace quill
