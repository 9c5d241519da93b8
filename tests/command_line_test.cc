#include "common/command_line.h"

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

TEST(SplitCommandLineTest, NamesWholeAndTheRestJoined) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    const char* input;
    const char* output;
    const char* rest;
  } cases[] = {
      {"names and a directive", {"in.txt", "out.rep", "FROM:me"}, "in.txt", "out.rep", "FROM:ME"},
      {"a name with blanks", {"my replies.txt", "out.rep"}, "my replies.txt", "out.rep", ""},
      {"blanks around a name kept", {" a ", "b"}, " a ", "b", ""},
      {"rest joined by one blank", {"a", "b", "  to:x", "from:y "}, "a", "b", "TO:X FROM:Y "},
      {"one name", {"a"}, "a", "", ""},
      {"none", {}, "", "", ""},
      {"bytes above 0x7F kept", {"a", "b", "\xE3\xE1\tx"}, "a", "b", "\xE3\xE1\tX"},
  };
  for (const auto& c : cases) {
    const CommandLine command = split_command_line(c.arguments);
    EXPECT_EQ(c.input, command.input_name) << c.label;
    EXPECT_EQ(c.output, command.output_name) << c.label;
    EXPECT_EQ(c.rest, command.rest) << c.label;
  }
  EXPECT_EQ(32767u, split_command_line({"a", "b", std::string(32767, 'a')}).rest.size());
  EXPECT_STOPS_WITH(split_command_line({"a", "b", std::string(32767, 'a'), ""}), Failure::kOutOfStringSpace);
  EXPECT_STOPS_WITH(split_command_line({std::string(32768, 'a')}), Failure::kOutOfStringSpace);
}

class ObtainNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { open_console(console, platform); }
  std::optional<FileNames> obtain(std::vector<std::string> arguments, const NamePrompts& prompts) {
    return obtain_names(console, split_command_line(arguments), prompts);
  }
  const std::string& shown() {
    flush_console(console);
    return platform.output;
  }
  MemoryPlatform platform;
  Console console;
};

TEST_F(ObtainNamesTest, BothFromTheCommandLine) {
  const auto names = obtain({"in.txt", "my out.rep", "FROM:ME"}, kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("IN.TXT", names->input_name);
  EXPECT_EQ("MY OUT.REP", names->output_name);
  EXPECT_EQ("", shown());
}

TEST_F(ObtainNamesTest, OnlyTheMissingOneIsAskedAndUpperCased) {
  platform.input = "out file.rep\r";
  const auto names = obtain({"in.txt"}, kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("OUT FILE.REP", names->output_name);
  EXPECT_EQ("Output file name ? \r\n", shown());
}

TEST_F(ObtainNamesTest, ReaderPromptsStartWithABlank) {
  platform.input = "p.rep\rl.txt\r";
  const auto names = obtain({}, kReaderPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("P.REP", names->input_name);
  EXPECT_EQ("L.TXT", names->output_name);
  EXPECT_EQ(" Input file name ? \r\nOutput file name ? \r\n", shown());
}

TEST_F(ObtainNamesTest, EmptyAnswerEndsTheRun) {
  platform.input = "  \r";
  EXPECT_FALSE(obtain({}, kWriterPrompts));
  EXPECT_EQ("Input file name ? \r\n", shown());
  platform.input = "\r";
  platform.input_position = 0;
  EXPECT_FALSE(obtain({"a"}, kWriterPrompts));
}

TEST_F(ObtainNamesTest, BlankArgumentsAreAskedFor) {
  platform.input = "x\ry\r";
  const auto names = obtain({"", "   "}, kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("X", names->input_name);
  EXPECT_EQ("Y", names->output_name);
  EXPECT_EQ("Input file name ? \r\nOutput file name ? \r\n", shown());
}

TEST_F(ObtainNamesTest, NulInANameStopsBeforeTheNextIsAsked) {
  platform.input = std::string("a\0b\r", 4);
  EXPECT_STOPS_WITH(obtain({}, kWriterPrompts), Failure::kBadFileName);
  EXPECT_EQ("Input file name ? \r\n", shown());
}

}  // namespace
}  // namespace quill
