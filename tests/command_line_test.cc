#include "common/command_line.h"

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

TEST(CommandTextTest, JoinedUpperCasedWithoutLeadingBlanks) {
  EXPECT_EQ("IN.TXT OUT.REP FROM:ME", command_text({"in.txt", "out.rep", "FROM:me"}));
  EXPECT_EQ("A B ", command_text({"  a", "b "}));
  EXPECT_EQ("", command_text({}));
  EXPECT_EQ("\xE3\xE1\tX", command_text({"\xE3\xE1\tx"}));
  EXPECT_EQ(32767u, command_text({std::string(32767, 'a')}).size());
  EXPECT_STOPS_WITH(command_text({std::string(32767, 'a'), ""}), Failure::kOutOfStringSpace);
}

TEST(TakeWordTest, WordsAndWhatRemains) {
  static const struct {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {
      {"IN.TXT OUT.REP FROM:ME", "IN.TXT", "OUT.REP FROM:ME"},
      {"  A   B", "A", "  B"},        // one blank goes with the word
      {"B", "B", ""},
      {"B ", "B", ""},
      {"   ", "", "   "},            // blanks only: nothing taken, nothing changed
      {"", "", ""},
      {"A\tB C", "A\tB", "C"},        // only the blank separates
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_EQ(c.word, take_word(text)) << "'" << c.text << "'";
    EXPECT_EQ(c.rest, text) << "'" << c.text << "'";
  }
}

class ObtainNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { open_console(console, platform); }
  std::optional<FileNames> obtain(const char* command_line, const NamePrompts& prompts) {
    command = command_line;
    rest = command;
    return obtain_names(console, rest, prompts);
  }
  const std::string& shown() {
    flush_console(console);
    return platform.output;
  }
  MemoryPlatform platform;
  Console console;
  std::string command;
  std::string_view rest;
};

TEST_F(ObtainNamesTest, BothFromTheCommandLine) {
  const auto names = obtain("IN.TXT OUT.REP FROM:ME", kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("IN.TXT", names->input_name);
  EXPECT_EQ("OUT.REP", names->output_name);
  EXPECT_EQ("FROM:ME", rest);
  EXPECT_EQ("", shown());
}

TEST_F(ObtainNamesTest, OnlyTheMissingOneIsAskedAndUpperCased) {
  platform.input = "out file.rep\r";
  const auto names = obtain("IN.TXT", kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("OUT FILE.REP", names->output_name);
  EXPECT_EQ("Output file name ? \r\n", shown());
}

TEST_F(ObtainNamesTest, ReaderPromptsStartWithABlank) {
  platform.input = "p.rep\rl.txt\r";
  const auto names = obtain("", kReaderPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("P.REP", names->input_name);
  EXPECT_EQ("L.TXT", names->output_name);
  EXPECT_EQ(" Input file name ? \r\nOutput file name ? \r\n", shown());
}

TEST_F(ObtainNamesTest, EmptyAnswerEndsTheRun) {
  platform.input = "  \r";
  EXPECT_FALSE(obtain("", kWriterPrompts));
  EXPECT_EQ("Input file name ? \r\n", shown());
  platform.input = "\r";
  platform.input_position = 0;
  EXPECT_FALSE(obtain("A", kWriterPrompts));
}

}  // namespace
}  // namespace quill
