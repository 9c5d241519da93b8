/*
 * Gives the packet checks damaged headers, lengths, block totals and board blocks, and compares
 * the problems they report word for word and in order. The header tests spoil a clean header
 * through a function from a table, then pass it to check_header with its block count already read
 * and its place in the packet. The checks append to the caller's list, so a list still empty means
 * that nothing was found. The last test has the packer write a packet in memory, walks its headers
 * and runs the checks over the whole of it.
 */
#include "quillscan/packet_check.h"

#include <algorithm>

#include "quillpack/writer.h"
#include "tests/memory_platform.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;

// Keeps the wording of the problems in the order they were reported, so that one comparison covers
// their number, order and text. The message and block numbers are dropped; tests that need them
// look at the problems themselves.
std::vector<std::string> texts(const std::vector<PacketProblem>& problems) {
  std::vector<std::string> out;
  for (const PacketProblem& p : problems) out.push_back(p.what);
  return out;
}

// A header as the writer makes it, the last of a packet of 8 blocks: its
// message (the third) ends exactly at the packet's end.
constexpr long kMessage = 3;
// Blocks count from 1, and a message's last block is its header's block + count - 1. From block 7,
// a count of 2 ends at block 8, the last one; 3 would end at block 9 and 40 at block 46, the
// numbers that the cases below expect to be told.
constexpr long kBlock = 7;
constexpr long kTotalBlocks = 8;

// A header with nothing to report. The addressee and the block count have to be set, because the
// builder's defaults, a blank addressee and a count of 1, would each be a problem of their own and
// turn up in every case.
MessageHeader clean_header() {
  testing::HeaderFields fields;
  fields.to = "SYSOP";
  fields.block_count = "2";
  const std::string block = testing::header_bytes(fields);
  MessageHeader header;
  std::copy(block.begin(), block.end(), header.block.begin());
  return header;
}

// Sets the conference in both its forms, the text and the binary number, because the check
// compares the two. A case passes the same value twice to agree, or different ones, such as "5"
// and -5, to be reported.
void set_conference(MessageHeader& h, std::string_view text, std::int16_t number) {
  set_field(h, header::kConferenceText, text);
  encode_int16(field_of(h.block, header::kConferenceNumber), number);
}

// Each case damages a fresh clean header and lists every problem it should bring, so fields left
// alone must stay silent. In the block of zeros the addressee is not reported: NULs do not count
// as blank there, though they spoil the status, date, time and both text numbers.
TEST(PacketCheckTest, DamagedHeaders) {
  static const struct {
    const char* label;
    // A plain function pointer: the lambdas in the table capture nothing, so they convert to it.
    void (*damage)(MessageHeader&);
    std::vector<std::string> want;
  } cases[] = {
      {"as the writer makes it", [](MessageHeader&) {}, {}},
      {"private, a negative conference, the first date and time",
       [](MessageHeader& h) {
         set_field(h, header::kStatus, "*");
         // The lowest number 16 bits can hold; its six characters still fit the seven of the text
         // field.
         set_conference(h, "-32768", -32768);
         set_field(h, header::kDate, "01-01-00");
         set_field(h, header::kTime, "00:00");
       },
       {}},
      {"the last date and time",
       [](MessageHeader& h) {
         // The highest value of each part of a date and time. Cases further down go one past them:
         // month 13, day 32, hour 24 and minute 60.
         set_field(h, header::kDate, "12-31-99");
         set_field(h, header::kTime, "23:59");
       },
       {}},

      {"status byte",
       [](MessageHeader& h) { set_field(h, header::kStatus, "X"); },
       {"status byte 'X' is not a status"}},
      {"status byte, a control shown safely",
       [](MessageHeader& h) { set_field(h, header::kStatus, "\x1B"); },
       {"status byte '.' is not a status"}},

      {"conference text with more than the digits",
       [](MessageHeader& h) { set_conference(h, "12a", 12); },
       {"conference text '12a' does not match conference number 12"}},
      {"conference text of another number",
       [](MessageHeader& h) { set_conference(h, "5", -5); },
       {"conference text '5' does not match conference number -5"}},

      {"month 13",
       [](MessageHeader& h) { set_field(h, header::kDate, "13-01-26"); },
       {"date '13-01-26' is not MM-DD-YY"}},
      {"month 0",
       [](MessageHeader& h) { set_field(h, header::kDate, "00-01-26"); },
       {"date '00-01-26' is not MM-DD-YY"}},
      {"day 32",
       [](MessageHeader& h) { set_field(h, header::kDate, "12-32-26"); },
       {"date '12-32-26' is not MM-DD-YY"}},
      {"day 0",
       [](MessageHeader& h) { set_field(h, header::kDate, "12-00-26"); },
       {"date '12-00-26' is not MM-DD-YY"}},
      {"date with slashes",
       [](MessageHeader& h) { set_field(h, header::kDate, "12/22/26"); },
       {"date '12/22/26' is not MM-DD-YY"}},
      {"year not digits",
       [](MessageHeader& h) { set_field(h, header::kDate, "12-22-2X"); },
       {"date '12-22-2X' is not MM-DD-YY"}},
      {"blank date", [](MessageHeader& h) { set_field(h, header::kDate, ""); }, {"date '' is not MM-DD-YY"}},
      {"hour 24",
       [](MessageHeader& h) { set_field(h, header::kTime, "24:00"); },
       {"time '24:00' is not HH:MM"}},
      {"minute 60",
       [](MessageHeader& h) { set_field(h, header::kTime, "23:60"); },
       {"time '23:60' is not HH:MM"}},
      {"one-digit hour",
       [](MessageHeader& h) { set_field(h, header::kTime, " 9:30"); },
       {"time ' 9:30' is not HH:MM"}},

      {"blank addressee",
       [](MessageHeader& h) { set_field(h, header::kTo, ""); },
       {"the addressee is blank"}},

      {"block count of letters",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, "abc"); },
       {"block count 'abc' is not a number"}},
      {"blank block count",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, ""); },
       {"block count '' is not a number"}},
      {"block count with more after its blanks",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, "2 x"); },
       {"block count '2 x' is not a number"}},
      {"block count 0",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, "0"); },
       {"block count '0' is under 2"}},
      {"block count 1, written 01",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, "01"); },
       {"block count '01' is under 2"}},
      {"block count one past the end",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, "3"); },
       {"block count 3 runs past the end of the packet (to block 9 of 8)"}},
      {"block count far past the end",
       [](MessageHeader& h) { set_field(h, header::kBlockCount, "40"); },
       {"block count 40 runs past the end of the packet (to block 46 of 8)"}},

      {"inactive",
       [](MessageHeader& h) { h.block[header::kActive.offset] = '\xE2'; },
       {"active flag is 0xE2, not 0xE1"}},
      {"active flag 0",
       [](MessageHeader& h) { h.block[header::kActive.offset] = 0; },
       {"active flag is 0x00, not 0xE1"}},

      {"a block of zeros: every field it spoils, in the order of the block",
       [](MessageHeader& h) { h.block.fill(0); },
       {"status byte '.' is not a status", "conference text '.......' does not match conference number 0",
        "date '........' is not MM-DD-YY", "time '.....' is not HH:MM",
        "block count '......' is not a number", "active flag is 0x00, not 0xE1"}},
      {"trailing blanks dropped, DEL and controls shown as \".\"",
       [](MessageHeader& h) {
         // The addressee is damaged first but expected last: problems follow the order of the
         // fields in the block, not the order of the damage.
         set_field(h, header::kTo, "");
         // A hex escape runs on for as long as hex digits follow. Here the backslash and the dash
         // end the two escapes; a digit straight after \x01 would become part of it.
         set_field(h, header::kDate, bytes("\x7F\x01-22  "));
       },
       {"date '..-22' is not MM-DD-YY", "the addressee is blank"}},
  };
  for (const auto& c : cases) {
    MessageHeader h = clean_header();
    c.damage(h);
    std::vector<PacketProblem> problems;
    // The block count is read by the caller and handed in. It is empty when the field holds no
    // plain number, and the problem then quotes the field's own text, as in 'abc'.
    check_header(h, plain_block_count(h), kMessage, kBlock, kTotalBlocks, problems);
    EXPECT_EQ(c.want, texts(problems)) << c.label;
    for (const PacketProblem& p : problems) {
      // A problem carries the message and block numbers that were passed in, which are how a
      // reader of the report finds the header.
      EXPECT_EQ(kMessage, p.message) << c.label;
      EXPECT_EQ(kBlock, p.block) << c.label;
    }
  }
}

// A walk over headers keeps the fields of the last good one, so that the
// same bytes are not looked at again: a damaged date, time or conference
// after good ones, again after itself, and a good one after it are each
// told as if looked at alone.
TEST(PacketCheckTest, AWalkTellsWhatEachHeaderAloneWould) {
  // The order of the rows is part of the test, since each header is checked with what the rows
  // above it left in last_good. Moving or dropping a row can lose a case, such as a bad date met
  // twice running or a good one straight after it.
  static const struct {
    const char* label;
    void (*damage)(MessageHeader&);
  } headers[] = {
      {"good", [](MessageHeader&) {}},
      {"the same", [](MessageHeader&) {}},
      {"a bad date", [](MessageHeader& h) { set_field(h, header::kDate, "13-01-26"); }},
      {"the same bad date", [](MessageHeader& h) { set_field(h, header::kDate, "13-01-26"); }},
      {"good again", [](MessageHeader&) {}},
      {"a bad time", [](MessageHeader& h) { set_field(h, header::kTime, "24:00"); }},
      {"another conference, agreeing", [](MessageHeader& h) { set_conference(h, "7", 7); }},
      {"the text of that one, the number of the one before",
       [](MessageHeader& h) { set_conference(h, "7", 1); }},
      {"a good date after all", [](MessageHeader& h) { set_field(h, header::kDate, "02-29-24"); }},
  };
  // One object for the whole walk. Made anew inside the loop, it would remember nothing from
  // header to header, and the two results would agree without testing anything.
  GoodFields last_good;
  for (const auto& each : headers) {
    // Starts clean for each row, so damage does not pile up from one row to the next.
    MessageHeader h = clean_header();
    each.damage(h);
    std::vector<PacketProblem> walked;
    check_header(h, plain_block_count(h), kMessage, kBlock, kTotalBlocks, walked, last_good);
    std::vector<PacketProblem> alone;
    // Called without the remembered fields, the check knows nothing of earlier headers, which
    // makes its result the measure for the walked one.
    check_header(h, plain_block_count(h), kMessage, kBlock, kTotalBlocks, alone);
    EXPECT_EQ(texts(alone), texts(walked)) << each.label;
  }
}

// The blank that opens the string is one of the statuses tried. The rest of the header is clean,
// so any problem reported comes from the status byte.
TEST(PacketCheckTest, EveryStatusByteOfTheFormatIsAStatus) {
  for (const char status : std::string_view(" -*+~`%^!#$")) {
    MessageHeader h = clean_header();
    h.block[header::kStatus.offset] = status;
    std::vector<PacketProblem> problems;
    check_header(h, plain_block_count(h), kMessage, kBlock, kTotalBlocks, problems);
    EXPECT_EQ(std::vector<std::string>{}, texts(problems)) << status;
  }
}

// The stray bytes are what is left after whole blocks: 330 is 2 * 128 + 74. A length of 0 leaves
// nothing over, so an empty packet passes the length check and is told by check_has_messages
// instead. The wording changes between "byte" and "bytes" separately for the length and for the
// stray bytes, hence the cases 129 and 1.
TEST(PacketCheckTest, PacketLengthAndMessages) {
  static const struct {
    std::uint64_t length;
    std::vector<std::string> want;
  } lengths[] = {
      {0, {}},
      {256, {}},
      {330, {"the packet's length, 330 bytes, is not a multiple of 128 (74 stray bytes at the end)"}},
      {129, {"the packet's length, 129 bytes, is not a multiple of 128 (1 stray byte at the end)"}},
      {1, {"the packet's length, 1 byte, is not a multiple of 128 (1 stray byte at the end)"}},
      {32767ull * 128 + 127,
       {"the packet's length, 4194303 bytes, is not a multiple of 128 (127 stray bytes at the end)"}},
  };
  for (const auto& c : lengths) {
    std::vector<PacketProblem> problems;
    check_packet_length(c.length, problems);
    EXPECT_EQ(c.want, texts(problems)) << c.length;
    // A problem of the packet as a whole has message 0 and block 0; problem_line then names the
    // packet alone.
    for (const PacketProblem& p : problems) EXPECT_EQ(0, p.message + p.block) << c.length;
  }

  // Block 1 belongs to the board, so a packet has room for a message only from its second block
  // on.
  static const struct {
    long total_blocks;
    std::vector<std::string> want;
  } counts[] = {{0, {"no messages"}}, {1, {"no messages"}}, {2, {}}};
  for (const auto& c : counts) {
    std::vector<PacketProblem> problems;
    check_has_messages(c.total_blocks, problems);
    EXPECT_EQ(c.want, texts(problems)) << c.total_blocks;
    for (const PacketProblem& p : problems) EXPECT_EQ(0, p.message + p.block) << c.total_blocks;
  }
}

// The block has to begin with the id, in either case, and what follows is not looked at. "HOM"
// fails against HOME because its fourth byte is a fill blank. The problem quotes the block without
// its trailing blanks.
TEST(PacketCheckTest, BoardBlock) {
  static const struct {
    const char* label;
    // A std::string, because one case has a NUL in its middle, where a const char* would end.
    std::string block;
    const char* id;
    std::vector<std::string> want;
  } cases[] = {
      {"as the writer makes it", "HOME", "HOME", {}},
      {"case ignored either way", "home", "HOME", {}},
      {"case ignored, the id in lower case", "HoMe", "home", {}},
      {"only the start is compared", "HOME and more", "HOME", {}},
      {"another board", "XYZ", "HOME", {"block 1 holds 'XYZ', not the board id 'HOME'"}},
      {"the id cut short", "HOM", "HOME", {"block 1 holds 'HOM', not the board id 'HOME'"}},
      {"blank", "", "HOME", {"block 1 holds '', not the board id 'HOME'"}},
      {"controls shown safely",
       bytes("\x1B[2J\0HOME"),
       "HOME",
       {"block 1 holds '.[2J.HOME', not the board id 'HOME'"}},
  };
  for (const auto& c : cases) {
    std::vector<PacketProblem> problems;
    check_board_block(text_block(c.block), c.id, problems);
    EXPECT_EQ(c.want, texts(problems)) << c.label;
    for (const PacketProblem& p : problems) {
      // The board block belongs to no message, so the message number is 0 while the block is
      // named.
      EXPECT_EQ(0, p.message) << c.label;
      EXPECT_EQ(1, p.block) << c.label;
    }
  }
}

// The braces hold message, block and text. A number that is 0 is left out of the line: message 3
// in block 7 names both, message 0 in block 1 names the block, and two zeros leave just the
// packet's name.
TEST(PacketCheckTest, ProblemLines) {
  EXPECT_EQ("quillscan: HOME.REP, message 3 (block 7): the addressee is blank\n",
            problem_line("quillscan", "HOME.REP", {3, 7, "the addressee is blank"}));
  EXPECT_EQ("quillscan: HOME.REP, block 1: block 1 holds 'XYZ', not the board id 'HOME'\n",
            problem_line("quillscan", "HOME.REP", {0, 1, "block 1 holds 'XYZ', not the board id 'HOME'"}));
  EXPECT_EQ("quillscan: HOME.REP: no messages\n",
            problem_line("quillscan", "HOME.REP", {0, 0, "no messages"}));
}

// Holds the writer and the checks against each other: a change to the format in one of them alone
// shows up here.
TEST(PacketCheckTest, APacketTheWriterMakesChecksClean) {
  // Private and public messages, conferences of every sign, a message
  // continued past its line limit, and one without body lines.
  MemoryPlatform platform;
  // Stored as IN.TXT, and the result is fetched as OUT/HOME.REP, though the command below gives
  // both names in lower case.
  platform.files["IN.TXT"] = bytes(
      "#PVT TO:Bob Smith SUBJ:Lunch CONF:12 REF:#812\r\nSee you.\r\n"
      "#TO:all CONF:-5 LCX:4\r\none\r\ntwo\r\nthree\r\n"
      "#TO:Sysop CONF:0\r\n");
  ASSERT_EQ(0, run_quillpack(platform, {"in.txt", "out/home.rep"}));
  const std::string& packet = platform.file("OUT/HOME.REP");
  const auto headers = testing::walk_headers(packet);
  // The walk gives nothing when the chain of block counts is broken, so this must hold before the
  // headers are used.
  ASSERT_TRUE(headers);
  // The input has three messages; the one continued past its line limit takes a second header,
  // which makes four.
  ASSERT_EQ(4u, headers->size());

  std::vector<PacketProblem> problems;
  check_packet_length(packet.size(), problems);
  const long total_blocks = static_cast<long>(packet.size() / kBlockSize);
  check_has_messages(total_blocks, problems);
  // The id comes from the output's own name: out/home.rep gives HOME, which block 1 must start
  // with.
  check_board_block(text_block(packet.substr(0, kBlockSize)), board_id("out/home.rep"), problems);
  long message = 0;
  for (const long block : *headers) {
    MessageHeader h;
    // Block numbers start at 1, so the header in block 2 begins at byte 128.
    const std::string header = packet.substr(static_cast<std::size_t>(block - 1) * kBlockSize, kBlockSize);
    std::copy(header.begin(), header.end(), h.block.begin());
    check_header(h, plain_block_count(h), ++message, block, total_blocks, problems);
  }
  // All the checks added to one list, so a problem from any of them fails here with its text.
  EXPECT_EQ(std::vector<std::string>{}, texts(problems));
}

}  // namespace
}  // namespace quill
