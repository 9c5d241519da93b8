#include "common/text_input.h"

#include <vector>

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using Lines = std::vector<std::string>;

// A text held in memory, open for reading.
struct OpenText {
  MemoryPlatform platform;
  TextInputFile file;
  std::string storage;

  explicit OpenText(const std::string& contents) {
    platform.files["T"] = contents;
    open_text_input(file, platform, "T");
  }
};

// Every line of `contents`, read the way the writer reads: test, then read.
Lines lines_of(const std::string& contents) {
  OpenText text(contents);
  Lines lines;
  while (!at_end_of_text(text.file)) lines.emplace_back(read_text_line(text.file, text.storage));
  return lines;
}

TEST(ReadTextLineTest, LineEnds) {
  static const struct {
    const char* label;
    std::string contents;
    Lines want;
  } cases[] = {
      {"CR LF", bytes("abc\r\ndef\r\n"), {"abc", "def"}},
      {"lone CR", bytes("abc\rdef\r\n"), {"abc", "def"}},
      // After a first line that makes it a DOS text:
      {"LF is data", bytes("x\r\nabc\ndef\r\n"), {"x", bytes("abc\ndef")}},
      {"LF CR is data", bytes("x\r\na\n\rb\r\n"), {"x", bytes("a\n\rb")}},
      {"LF CR then CR LF", bytes("x\ra\n\r\r\n"), {"x", bytes("a\n\r")}},
      {"LF NUL CR ends after the LF", bytes("x\ra\n\0\rb"), {"x", bytes("a\n"), "b"}},
      {"empty lines", bytes("\r\n\r\n"), {"", ""}},
      {"CR CR", bytes("\r\r"), {"", ""}},
      {"NUL dropped", bytes("ab\0c\r\n"), {"abc"}},
      {"0x1A ends the file",
       bytes("abc\x1a"
             "def\r\n"),
       {"abc"}},
      {"0x1A after a line end",
       bytes("abc\r\n\x1a"
             "def"),
       {"abc"}},
      {"0x1A right after a CR", bytes("abc\r\x1a\n"), {"abc"}},
      {"last line without line end", bytes("ab\r\nxyz"), {"ab", "xyz"}},
      {"ends in a lone CR", bytes("xyz\r"), {"xyz"}},
      {"empty file", bytes(""), {}},
      {"starts with 0x1A",
       bytes("\x1a"
             "abc"),
       {}},
      {"only NULs", bytes("\0\0"), {""}},
      {"high bytes kept", bytes("\xE3\xE1\xFF\r\n"), {bytes("\xE3\xE1\xFF")}},
      {"LF from a previous line does not count", bytes("a\r\n\rb"), {"a", "", "b"}},
      {"LF after a CR stays data", bytes("a\rb\nc\r"), {"a", bytes("b\nc")}},
      // A text whose first line-end byte is an LF:
      {"LF", bytes("abc\ndef\n"), {"abc", "def"}},
      {"CR LF too", bytes("a\nb\r\nc\n"), {"a", "b", "c"}},
      {"lone CR too", bytes("a\nb\rc\n"), {"a", "b", "c"}},
      {"LF CR is two line ends", bytes("a\n\rb"), {"a", "", "b"}},
      {"CR CR LF", bytes("a\n\r\r\n"), {"a", "", ""}},
      {"empty Unix lines", bytes("\n\n"), {"", ""}},
      {"no line end at the end", bytes("a\nxyz"), {"a", "xyz"}},
      {"NUL and 0x1A as ever",
       bytes("a\0b\nc\x1a"
             "d\n"),
       {"ab", "c"}},
      {"decided by the first line-end byte only", bytes("\0\x01\nb\rc"), {"\x01", "b", "c"}},
      {"CR NUL LF", bytes("a\n\r\0\nb"), {"a", "", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, lines_of(c.contents)) << c.label;
}

TEST(ReadTextLineTest, RulesHoldAcrossBufferBoundaries) {
  // 262 lines of 1000 bytes bring the text to 144 bytes short of 256 KiB,
  // where a read of the 64 KiB buffer ends; the bytes that matter are placed
  // around it.
  const std::string filler = testing::repeat(std::string(998, 'y') + "\r\n", 262);
  for (std::size_t shift = 0; shift < 3; ++shift) {
    const std::string a(142 + shift, 'a');  // LF CR straddles the boundary as shift moves
    const Lines lines = lines_of(filler + a + bytes("\n\rb\r\nc"));
    ASSERT_EQ(264u, lines.size()) << shift;
    EXPECT_EQ(a + bytes("\n\rb"), lines[262]) << shift;
    EXPECT_EQ("c", lines[263]) << shift;
  }
  // A CR as the last byte of one read, its LF the first of the next: one
  // line end, in a DOS text and in a Unix text alike.
  const std::string unix_filler = testing::repeat(std::string(999, 'y') + "\n", 262);
  for (const std::string& start : {filler, unix_filler}) {
    const Lines lines = lines_of(start + std::string(143, 'x') + bytes("\r\ny"));
    ASSERT_EQ(264u, lines.size());
    EXPECT_EQ(std::string(143, 'x'), lines[262]);
    EXPECT_EQ("y", lines[263]);
  }
}

TEST(ReadTextLineTest, ReadingPastTheEndStops) {
  OpenText text("x");
  EXPECT_EQ("x", read_text_line(text.file, text.storage));
  EXPECT_TRUE(at_end_of_text(text.file));
  EXPECT_STOPS_WITH(read_text_line(text.file, text.storage), Failure::kInputPastEndOfFile);
}

TEST(ReadTextLineTest, LineLongerThanATextStops) {
  // A line of the most a text holds is read whole, with a line end after it
  // or without; one byte more stops either way.
  const std::string longest(32767, 'x');
  EXPECT_EQ(Lines{longest}, lines_of(longest + "\r\n"));
  EXPECT_EQ(Lines{longest}, lines_of(longest));
  EXPECT_STOPS_WITH(lines_of(longest + "x\r\n"), Failure::kOutOfStringSpace);
  EXPECT_STOPS_WITH(lines_of(longest + "x"), Failure::kOutOfStringSpace);
}

// Runs of plain lines come out as the lines read one by one, with the same
// numbers, and each is a line the run may take; whatever a run leaves is
// read the complete way.
TEST(ReadPlainLinesTest, RunsTakeWhatReadingTakes) {
  using Numbered = std::vector<std::pair<std::string, long>>;
  std::string every_alignment;  // CR LFs at every place of a 64-byte word of the map
  for (std::size_t length = 1; length <= 130; ++length) every_alignment += std::string(length, 'a') + "\r\n";
  std::string mixed;
  for (const std::size_t length : {0, 1, 4, 5, 6, 148, 149, 150, 151, 152}) {
    mixed += std::string(length, 'm') + "\r\n";
  }
  mixed += bytes("#TO:x\r\ntab\there\r\nhigh\x82\r\ndel\x7f\r\nnul\0x\r\nlone\rcr\r\nlf\ndata\r\n\r\n");
  static const struct {
    const char* label;
    std::string contents;
  } cases[] = {
      {"CR LF at every place in a word", "x\r\n" + testing::repeat(every_alignment, 10)},
      {"lines that are no run's", "x\r\n" + testing::repeat(mixed, 40)},
      {"Unix lines", "x\n" + testing::repeat(bytes("unix line\nwith cr lf\r\nlone cr\rend\n\n"), 3000)},
      {"no line end decided yet", "first line\r\nsecond\r\n"},
      {"a CR LF across reads, its CR the first read's last byte",
       "x\r\n" + testing::repeat(std::string(98, 'y') + "\r\n", 655) + std::string(32, 'z') + "\r\nlast"},
      {"the last line without its end", "x\r\nline\r\nlast"},
  };
  for (const auto& c : cases) {
    Numbered want;
    {
      OpenText text(c.contents);
      while (!at_end_of_text(text.file)) {
        const std::string line(read_text_line(text.file, text.storage));
        want.emplace_back(line, text_line_number(text.file));
      }
    }
    for (const std::size_t longest : {5, 150}) {
      OpenText text(c.contents);
      Numbered got;
      std::string_view run[32];
      for (std::size_t round = 0;; ++round) {
        const std::size_t most = std::size_t{1} << (round % 6);  // 1 to 32
        const std::size_t taken = read_plain_lines(text.file, run, most, longest, '#');
        ASSERT_LE(taken, most) << c.label;
        const long last = text_line_number(text.file);
        for (std::size_t i = 0; i < taken; ++i) {
          const std::string_view line = run[i];
          ASSERT_TRUE(!line.empty() && line.size() <= longest && (line.front() != '#' || i + 1 == taken))
              << c.label << ": " << line;
          for (const char byte : line) ASSERT_TRUE(byte >= 0x20 && byte <= 0x7F) << c.label << ": " << line;
          got.emplace_back(line, last - static_cast<long>(taken - 1 - i));
        }
        if (taken > 0) {
          EXPECT_TRUE(text.file.line_is_ascii) << c.label;
          continue;
        }
        if (at_end_of_text(text.file)) break;
        const std::string line(read_text_line(text.file, text.storage));
        got.emplace_back(line, text_line_number(text.file));
      }
      EXPECT_EQ(want, got) << c.label << ", longest " << longest;
    }
  }
}

TEST(ReadTextLineTest, MissingFile) {
  MemoryPlatform platform;
  TextInputFile file;
  EXPECT_STOPS_WITH(open_text_input(file, platform, "NONE"), Failure::kFileNotFound);
}

// What seeking finds: the lines that start with "#", each with its number,
// and how the reading ends ("" at the end of the text) at which line.
struct Found {
  std::vector<std::pair<std::string, long>> lines;
  std::string stop;
  long stop_line = 0;  // also at the end: the lines dropped there count
  bool operator==(const Found&) const = default;
};

// For failures: the lines found, cut short, with their numbers.
void PrintTo(const Found& found, std::ostream* out) {
  for (const auto& [line, number] : found.lines) *out << number << ": " << line.substr(0, 20) << "; ";
  *out << "ends with \"" << found.stop << "\" at line " << found.stop_line;
}

// What `find` finds in `contents`, and how and at which line it ends.
template <typename Find>
Found finding(const std::string& contents, Find find) {
  OpenText text(contents);
  Found found;
  try {
    find(text, found);
  } catch (const RunStop& stop) {
    found.stop = failure_message(stop.failure());
  }
  found.stop_line = text_line_number(text.file);
  return found;
}

// By reading every line and dropping the others, as the rules have it.
Found found_by_reading(const std::string& contents) {
  return finding(contents, [](OpenText& text, Found& found) {
    while (!at_end_of_text(text.file)) {
      const std::string_view line = read_text_line(text.file, text.storage);
      if (!line.empty() && line.front() == '#') found.lines.emplace_back(line, text_line_number(text.file));
    }
  });
}

// By seeking, which passes over the other lines without reading them one
// by one, and counts them only when a number is asked for.
Found found_by_seeking(const std::string& contents, bool numbers_as_found = true) {
  return finding(contents, [numbers_as_found](OpenText& text, Found& found) {
    while (const auto line = read_line_starting_with(text.file, '#', text.storage)) {
      found.lines.emplace_back(*line, numbers_as_found ? text_line_number(text.file) : 0);
    }
  });
}

TEST(ReadLineStartingWithTest, FindsWhatReadingFinds) {
  const std::string dos_filler = testing::repeat("some text before the header\r\n", 3000);
  const std::string unix_filler = testing::repeat("some text before the header\n", 3000);
  // Lines that bring a text close to the end of the first read, which takes
  // 64 KiB; the line after them is sized to put its CR at the last byte of
  // that read, or its LF there.
  constexpr std::size_t kRead = 64 * 1024;
  const std::string dos_lines = "x\r\n" + testing::repeat(std::string(998, 'y') + "\r\n", 65);
  const std::string unix_lines = "x\n" + testing::repeat(std::string(999, 'y') + "\n", 65);
  static const struct {
    const char* label;
    std::string contents;
  } cases[] = {
      {"DOS", dos_filler + "#TO:a\r\nbody\r\n" + dos_filler + "#TO:b\r\n"},
      {"Unix", unix_filler + "#TO:a\nbody\n" + unix_filler + "#TO:b"},
      {"blank lines and LF CR data in a DOS text",
       "x\r\n" + testing::repeat(bytes("\r\n\r\na\n\rb\n\r\r\n"), 5000) + "#TO:a\r\n"},
      {"CR LF and lone CR in a Unix text",
       "x\n" + testing::repeat(bytes("a\r\nb\rc\n\r\r"), 8000) + "#TO:a\n"},
      {"a data CR right before #", dos_filler + bytes("a\n\r#TO:a\r\n#TO:b\r\n")},
      {"# inside lines", testing::repeat(bytes("no#header\r\n"), 9000) + "#TO:a\r\n"},
      {"# after a NUL at a line start", dos_filler + bytes("\0#TO:a\r\n")},
      {"short # lines", dos_filler + "#x\r\n" + dos_filler + "#TO:a\r\n"},
      {"0x1A among the lines passed over", dos_filler + "\x1a#TO:a\r\n"},
      {"0x1A inside a line passed over", dos_filler + "a\x1a" + "b\r\n" + dos_filler + "#TO:a\r\n"},
      {"a line too long for a text", dos_filler + std::string(40000, 'L') + "\r\n#TO:a\r\n"},
      // Each of its CRs follows an LF, and so is data: it is one line.
      {"a DOS line too long with CRs after LFs",
       dos_filler + testing::repeat(bytes("abc\n\r"), 8000) + "z\r\n#TO:a\r\n"},
      {"a line just short enough", dos_filler + std::string(32767, 'L') + "\r\n#TO:a\r\n"},
      {"a Unix line too long", unix_filler + std::string(40000, 'L') + "\n#TO:a\n"},
      {"a line too long to start with #", unix_filler + "#" + std::string(40000, 'L') + "\n"},
      {"a CR LF across reads", dos_lines + std::string(kRead - 1 - dos_lines.size(), 'z') + "\r\n#TO:a\r\n"},
      {"a DOS CR LF on the boundary",
       dos_lines + std::string(kRead - 2 - dos_lines.size(), 'z') + "\r\n#TO:a\r\n"},
      {"a Unix CR on the boundary",
       unix_lines + std::string(kRead - 1 - unix_lines.size(), 'z') + "\r\n#TO:a\n"},
      {"no header at all", dos_filler + dos_filler},
      {"lines after the last header", "#TO:a\r\n" + dos_filler},
      {"Unix lines after the last header", "#TO:a\n" + unix_filler + "no line end"},
  };
  for (const auto& c : cases) {
    const Found reading = found_by_reading(c.contents);
    EXPECT_EQ(reading, found_by_seeking(c.contents)) << c.label;
    // The numbers come out the same when they are asked for only at the end.
    const Found late = found_by_seeking(c.contents, false);
    EXPECT_EQ(reading.stop, late.stop) << c.label;
    EXPECT_EQ(reading.stop_line, late.stop_line) << c.label;
  }
}

}  // namespace
}  // namespace quill
