/*
 * Tests the parser that turns text with sections named by hexadecimal offsets into HeaderSection
 * values, and the lookup that finds a section by its offset. The parser tests feed a text whole or
 * in pieces, take sections as they complete, and compare them together with the problem lines. The
 * lookup test reads its file 8 bytes at a time and asks for offsets in the order messages would
 * come, with some absent or behind.
 */
#include "common/headers_dat.h"

#include <vector>

#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using Lines = std::vector<std::string>;
using Sections = std::vector<HeaderSection>;

// Equality covers the problems too, so a missing or an extra report fails a test even when the
// sections are right.
struct Parsed {
  Sections sections;
  Lines problems;
  bool operator==(const Parsed&) const = default;
};

// The file fed in pieces cut at `cuts` (offsets into it, rising), every section taken as it completes.
Parsed parse_cut(std::string_view file, const std::vector<std::size_t>& cuts) {
  Parsed out;
  HeadersDatParser parser(out.problems);
  std::size_t at = 0;
  // Cuts must not fall: `end - at` is unsigned and would wrap, feeding the whole rest of the file
  // early. A cut equal to `at` feeds an empty piece.
  auto feed = [&](std::size_t end) {
    parser.feed(file.substr(at, end - at));
    at = end;
    while (std::optional<HeaderSection> s = parser.next_section()) out.sections.push_back(*s);
  };
  for (const std::size_t cut : cuts) feed(cut);
  feed(file.size());
  // A last line without a line end, such as "[2000]" in kFile, is known to be whole only at
  // finish(), so the sections are drained once more after it.
  parser.finish();
  while (std::optional<HeaderSection> s = parser.next_section()) out.sections.push_back(*s);
  return out;
}

Parsed parse_whole(std::string_view file) { return parse_cut(file, {}); }

HeaderSection section(std::uint64_t offset, std::string to, std::string from, std::string subject,
                      bool utf8 = false) {
  return {offset, std::move(to), std::move(from), std::move(subject), utf8};
}

// A small file of every style the format's boards use.
const std::string kFile =
    "\xEF\xBB\xBF[80]\r\n"
    "To = A Reader Whose Name Is Longer Than The Field\r\n"
    "From: Sam Sysop\r\n"
    "Subject = Re: a subject: with a colon = and an equals sign\r\n"
    "Utf8 = true\r\n"
    "WhenWritten = 20261222140509-0500\r\n"
    "\r\n"
    "[1a00]\n"
    "  to   =   Bob  \n"
    "SENDER: Ann Reader\n"
    "utf8 = no\n"
    "[ 1A80 ]\r\n"
    "; a comment = not a key\r\n"
    "sender = Nobody\r\n"
    "From = Carol\r\n"
    "Subject=\r\n"
    "[2000]";

// What kFile must give: the byte order mark is skipped, offsets may have blanks around them and
// either letter case, and a line splits at its first '=' or ':', so the subject keeps its later
// ones. SENDER fills the sender's name when there is no From, and Carol stands where both are
// given. A section with no keys still counts.
const Sections kSections = {
    section(0x80, "A Reader Whose Name Is Longer Than The Field", "Sam Sysop",
            "Re: a subject: with a colon = and an equals sign", true),
    section(0x1A00, "Bob", "Ann Reader", ""),
    section(0x1A80, "", "Carol", ""),
    section(0x2000, "", "", ""),
};

TEST(HeadersDatTest, SectionsOfEveryStyle) { EXPECT_EQ((Parsed{kSections, {}}), parse_whole(kFile)); }

TEST(HeadersDatTest, PiecesCutAtEveryByte) {
  const Parsed whole = parse_whole(kFile);
  for (std::size_t cut = 0; cut <= kFile.size(); ++cut) EXPECT_EQ(whole, parse_cut(kFile, {cut})) << cut;
  // Pieces of one byte each, so that the byte order mark, each CR LF and each name are split at
  // the same time.
  std::vector<std::size_t> every_byte;
  for (std::size_t cut = 1; cut < kFile.size(); ++cut) every_byte.push_back(cut);
  EXPECT_EQ(whole, parse_cut(kFile, every_byte));
}

// The whole value is compared, in either letter case: "truely" is not taken for "true", and
// neither "on" nor an empty value sets the flag.
TEST(HeadersDatTest, Utf8Values) {
  static const struct {
    const char* value;
    bool utf8;
  } cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true}, {"1", true},   {"false", false},
               {"0", false},   {"no", false},  {"", false},   {"on", false}, {"truely", false}};
  for (const auto& c : cases) {
    const Parsed p = parse_whole(std::string("[0]\nUtf8 = ") + c.value + "\n");
    ASSERT_EQ(1u, p.sections.size()) << c.value;
    EXPECT_EQ(c.utf8, p.sections[0].utf8) << c.value;
  }
  // The later of two values counts.
  EXPECT_FALSE(parse_whole("[0]\nUtf8 = true\nutf8 = false\n").sections[0].utf8);
}

TEST(HeadersDatTest, LinesItCannotTake) {
  // Only a bad section name is reported; keys before the first section and lines without a
  // separator are dropped silently. After a bad name, keys are dropped until the next good one.
  // The name of 17 digits is 2^64, one more than the largest offset, which is taken.
  static const struct {
    const char* label;
    std::string file;
    Sections sections;
    Lines problems;
  } cases[] = {
      {"keys before the first section", "To = Nobody\n[10]\nTo = Bob\n", {section(0x10, "Bob", "", "")}, {}},
      {"a name that is no offset",
       "[10]\nTo = Bob\n[1g]\nTo = Lost\n[20]\nTo = Carol\n",
       {section(0x10, "Bob", "", ""), section(0x20, "Carol", "", "")},
       {"line 3: section '[1g]' is not named by a hexadecimal offset: its keys are passed over"}},
      {"an empty name, an unclosed one",
       "[]\nTo = Lost\n[10\nTo = Lost\n",
       {},
       {"line 1: section '[]' is not named by a hexadecimal offset: its keys are passed over",
        "line 3: section '[10' is not named by a hexadecimal offset: its keys are passed over"}},
      {"an offset past 64 bits",
       "[10000000000000000]\nTo = Lost\n",
       {},
       {"line 1: section '[10000000000000000]' is not named by a hexadecimal offset: its keys are passed "
        "over"}},
      {"the largest offset", "[ffffffffffffffff]\n", {section(UINT64_MAX, "", "", "")}, {}},
      {"lines that are no key", "[10]\nTo Bob\nFrom = Ann\n", {section(0x10, "", "Ann", "")}, {}},
      {"a 0x1A ends the file", bytes("[10]\nTo = Bob\x1A\n[20]\n"), {section(0x10, "Bob", "", "")}, {}},
      {"an empty file", "", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((Parsed{c.sections, c.problems}), parse_whole(c.file)) << c.label;
  }
}

TEST(HeadersDatTest, ALongLineIsHeldToItsStart) {
  // The value alone is as long as the longest line, so with "Subject = " before it the line is 10
  // bytes too long and the value loses its last 10. The To line after it must still be read.
  const std::string subject(kLongestHeadersLine, 's');
  // The value starts 10 bytes into its line: its first bytes are kept, to the line's longest.
  const std::string file = "[10]\nSubject = " + subject + "\nTo = Bob\n";
  const Parsed want{{section(0x10, "Bob", "", subject.substr(0, kLongestHeadersLine - 10))},
                    {"line 2 is longer than 4096 bytes: the rest of it is not read"}};
  EXPECT_EQ(want, parse_whole(file));
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 1000; cut < file.size(); cut += 1000) cuts.push_back(cut);
  EXPECT_EQ(want, parse_cut(file, cuts));
  // A line of the longest length is whole.
  EXPECT_EQ((Parsed{{section(0x10, "", "", subject.substr(0, kLongestHeadersLine - 10))}, {}}),
            parse_whole("[10]\nSubject = " + subject.substr(0, kLongestHeadersLine - 10) + "\n"));
}

// A file handed out in pieces of `piece` bytes, counting what was read.
struct PieceReader {
  std::string file;
  std::size_t piece;
  std::size_t at = 0;
  // The view points into `file`, so the reader must stay alive while it is used. At the end `at`
  // equals the file's size and substr gives an empty view.
  std::string_view operator()() {
    const std::string_view next = std::string_view(file).substr(at, piece);
    at += next.size();
    return next;
  }
};

TEST(HeadersDatTest, LookupMovesForwardWithTheMessages) {
  // Shared, so that the test sees the same `at` that the lookup's callable moves.
  auto reader = std::make_shared<PieceReader>(
      PieceReader{"[80]\nTo = First\n[200]\nTo = Second\n[180]\nTo = Out of order\n[200]\nTo = Again\n"
                  "[300]\nTo = Third\n[400]\nTo = Never asked\n[500]\nTo = Last\n",
                  8});
  Lines problems;
  HeadersDatLookup lookup([reader] { return (*reader)(); }, problems);

  // "[200]" starts at byte 16 and its line ends at byte 21, within the third piece, so 24 bytes
  // are enough to know that section 80 is complete. The bound checked below is 32.
  const HeaderSection* first = lookup.section_for(0x80);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("First", first->to);
  // The file is read no further than the next section's name.
  EXPECT_LT(reader->at, reader->file.find("[200]") + 16);
  // The same offset again finds the same section.
  ASSERT_NE(nullptr, lookup.section_for(0x80));
  EXPECT_EQ("First", lookup.section_for(0x80)->to);

  // Finding nothing at 0x100 means having met [200], which must be kept for the request that comes
  // later.
  EXPECT_EQ(nullptr, lookup.section_for(0x100));
  EXPECT_EQ(nullptr, lookup.section_for(0x180));  // its section comes too late to be found
  ASSERT_NE(nullptr, lookup.section_for(0x200));
  EXPECT_EQ("Second", lookup.section_for(0x200)->to);
  EXPECT_EQ(nullptr, lookup.section_for(0x100));  // never backward
  // On the way to [300] the lookup passes [180] and the second [200]. Neither replaces the section
  // already found.
  ASSERT_NE(nullptr, lookup.section_for(0x300));
  EXPECT_EQ("Third", lookup.section_for(0x300)->to);
  ASSERT_NE(nullptr, lookup.section_for(0x500));  // past a section never asked for
  EXPECT_EQ("Last", lookup.section_for(0x500)->to);
  // Past the last section the file is used up, and asking again after that must also find nothing.
  EXPECT_EQ(nullptr, lookup.section_for(0x580));
  EXPECT_EQ(nullptr, lookup.section_for(0x600));
  // Both are measured against the first [200], the highest offset before them. Skipping [400],
  // which is in order but never asked for, is no problem.
  EXPECT_EQ((Lines{"section [180] comes after [200], out of order: it is passed over",
                   "section [200] comes after [200], out of order: it is passed over"}),
            problems);
}

}  // namespace
}  // namespace quill
