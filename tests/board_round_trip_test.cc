// The whole loop as a property: for every message M of a download packet,
// the reply quillscan starts for it, packed by quillpack for the board,
// gives a header whose addressee is M's sender, whose subject is "Re: "
// and M's subject (whole under the extended format, else cut with the
// usual warning), whose conference is M's and whose reference is M's
// number, private exactly when M is; and no other warning is told, nor
// does the board's check find anything.
#include <cstdint>
#include <random>

#include "common/download_header.h"
#include "common/packet.h"
#include "common/text.h"
#include "common/zip_archive.h"
#include "quillpack/writer.h"
#include "quillscan/reader.h"
#include "tests/download_builder.h"
#include "tests/memory_platform.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::DownloadFields;

// A field as a board writes one: words of letters, digits, code page 437
// and punctuation, a sender in capitals.
std::string field(std::mt19937& random, std::size_t most, bool capitals) {
  static const std::string kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;!?'-()&/:";
  static const std::string kCapitals =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-'\x80\x8E\x8F\x90\x92\x99\x9A\xA5";
  static const std::string kCp437 = "\x81\x82\x84\x86\x87\x94\xA4\xE1\x9B\x9C\xAE\xAF\xC9\xCD";
  const std::size_t length = std::uniform_int_distribution<std::size_t>(1, most)(random);
  std::string text;
  while (text.size() < length) {
    if (!text.empty() && text.back() != ' ' && random() % 6 == 0) {
      text.push_back(' ');
      continue;
    }
    const std::string& from = capitals ? kCapitals : random() % 8 == 0 ? kCp437 : kPlain;
    text.push_back(from[random() % from.size()]);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (capitals) return text;
  // A word that reads as a directive the starter would have to change, or
  // as a mistyped one quillpack would tell.
  std::string_view rest = text;
  for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
    const std::size_t sep = word.find(':');
    if (sep != std::string_view::npos) return field(random, most, capitals);
  }
  // Words boards' subjects hold that only look like keys, after the first
  // word (a subject that starts with "Re:" gets no second one).
  static const char* const kLikeKeys[] = {"Fwd:", "AW:", "Re:", "http://x.org/a", "10:30"};
  const std::string like = kLikeKeys[random() % std::size(kLikeKeys)];
  const std::size_t first_end = std::min(text.find(' '), text.size());
  if (random() % 3 == 0 && text.size() + 1 + like.size() <= most) text.insert(first_end, " " + like);
  return text;
}

struct Original {
  DownloadFields fields;
  std::string whole_subject;  // given at the top of the body where longer than 25
  bool is_private;
};

std::string header_field(const std::string& packet, long block, FieldSpot spot) {
  return packet.substr(
      static_cast<std::size_t>(block - 1) * kBlockSize + static_cast<std::size_t>(spot.offset),
      static_cast<std::size_t>(spot.width));
}

TEST(BoardRoundTripTest, EveryMessagesReplyGoesBackToIt) {
  const std::vector<testing::BoardConference> conferences = {{0, "Main Board"}, {1, "General"}, {7, "Sysop"}};
  std::mt19937 random(2026);
  for (int round = 0; round < 60; ++round) {
    const bool extended = round % 2 == 1;
    std::vector<Original> originals;
    std::vector<std::string> messages;
    for (int i = 0; i < 8; ++i) {
      Original o;
      o.fields.conference = static_cast<unsigned>(conferences[random() % conferences.size()].number);
      // Conference 7 takes private messages only, where the board says so.
      o.is_private = random() % 3 == 0 || (extended && o.fields.conference == 7);
      o.fields.status = o.is_private ? '*' : random() % 2 == 0 ? ' ' : '-';
      o.fields.number = std::to_string(100 + round * 10 + i);
      o.fields.from = field(random, 25, true);
      o.fields.to = field(random, 25, true);
      o.whole_subject = field(random, extended ? 60 : 25, false);
      o.fields.subject = o.whole_subject.substr(0, 25);
      std::vector<std::string> lines;
      if (o.whole_subject.size() > 25) lines = {"Subject: " + o.whole_subject, ""};
      lines.push_back(field(random, 70, false));
      messages.push_back(testing::download_message(o.fields, lines));
      originals.push_back(std::move(o));
    }
    MemoryPlatform platform;
    std::vector<std::pair<std::string, std::string>> members = {
        {"CONTROL.DAT", testing::control_dat(conferences)},
        {"MESSAGES.DAT", testing::messages_dat(messages)}};
    if (extended) members.emplace_back("TOREADER.EXT", "AREA 0 X\r\nAREA 1 X\r\nAREA 7 P\r\n");
    platform.files["HOME.QWK"] = testing::zip_of(members);
    platform.utf8_locale = round % 4 < 2;
    std::string list;
    for (const Original& o : originals) {
      list += (list.empty() ? "" : ",") + std::to_string(o.fields.conference) + ":" + o.fields.number;
    }
    ASSERT_EQ(0, run_quillscan(platform, {"-q", "--reply", list, "home.qwk", "replies.txt"})) << round;
    ASSERT_EQ("", platform.errors) << round;
    ASSERT_EQ(0, run_quillpack(platform, {"-q", "--board", "home.qwk", "replies.txt"})) << round;
    // The only warnings: subjects cut where the board has no extended format.
    std::size_t cut_subjects = 0;
    for (const Original& o : originals) cut_subjects += !extended && 4 + o.whole_subject.size() > 25 ? 1 : 0;
    std::size_t told = 0;
    for (std::size_t at = 0; at < platform.errors.size(); at = platform.errors.find('\n', at) + 1) {
      const std::string warning = platform.errors.substr(at, platform.errors.find('\n', at) - at);
      EXPECT_NE(std::string::npos, warning.find(": warning: the subject is cut to 25 bytes: ")) << warning;
      ++told;
    }
    EXPECT_EQ(cut_subjects, told) << round << platform.errors;
    // The packet, from its archive.
    const std::string& archive = platform.file("home.rep");
    std::vector<ZipMember> listed;
    std::string detail;
    const ByteSource source{
        archive.size(), [&](std::uint64_t offset, char* buffer, std::size_t size) {
          const std::size_t n =
              offset >= archive.size() ? 0 : std::min<std::size_t>(size, archive.size() - offset);
          std::memcpy(buffer, archive.data() + offset, n);
          return n;
        }};
    ASSERT_EQ(ZipProblem::kNone, list_zip_members(source, listed, detail)) << round;
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ("HOME.MSG", listed[0].name);
    ZipMemberStream stream;
    ASSERT_EQ(ZipProblem::kNone, open_zip_member(stream, source, listed[0], detail));
    std::string packet(static_cast<std::size_t>(listed[0].size), '\0');
    std::size_t got = 0;
    ASSERT_EQ(ZipProblem::kNone, read_zip_member(stream, packet.data(), packet.size(), got, detail));
    const auto headers = testing::walk_headers(packet);
    ASSERT_TRUE(headers.has_value()) << round;
    ASSERT_EQ(originals.size(), headers->size()) << round;
    for (std::size_t i = 0; i < originals.size(); ++i) {
      const Original& o = originals[i];
      const long block = (*headers)[i];
      std::string to = o.fields.from;
      to.resize(25, ' ');
      EXPECT_EQ(to, header_field(packet, block, header::kTo)) << round << " " << i;
      std::string subject = "Re: " + o.whole_subject;
      EXPECT_EQ((subject + std::string(25, ' ')).substr(0, 25), header_field(packet, block, header::kSubject))
          << round << " " << i;
      if (extended && subject.size() > 25) {
        EXPECT_NE(std::string::npos, packet.find("Subject: " + subject + static_cast<char>(kLineSeparator)))
            << round << " " << i;
      }
      EXPECT_EQ(o.is_private ? "*" : " ", header_field(packet, block, header::kStatus)) << round << " " << i;
      EXPECT_EQ(static_cast<long>(o.fields.conference),
                number_field_value(header_field(packet, block, header::kConferenceText)));
      EXPECT_EQ(std::stol(o.fields.number),
                number_field_value(header_field(packet, block, header::kReference)));
    }
    // And the board's check finds nothing in it.
    platform.errors.clear();
    EXPECT_EQ(0, run_quillscan(platform, {"-c", "home.rep"})) << round << platform.errors;
    EXPECT_EQ(0, run_quillscan(platform, {"-c", "--board", "home.qwk", "home.rep"}))
        << round << platform.errors;
  }
}

}  // namespace
}  // namespace quill
