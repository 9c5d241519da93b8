/*
 * Checks how a list of arguments is split into options, an input name, an output name and the
 * joined rest, and how names left out are then asked for at a console. The parse tests hand
 * parse_command_line an argument list with the table kOptions and compare the fields of the
 * CommandLine that comes back. The ObtainNamesTest tests pass such a result on to obtain_names,
 * with a console opened on a MemoryPlatform whose input holds the typed answers. The prompts are
 * read back through shown(), which flushes the console first.
 */
#include "common/command_line.h"

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

// A 0 in the first field gives reply no short form. The true at the end marks the options that
// take a value; without it a value is refused, as for --quiet=1.
constexpr OptionSpec kOptions[] = {
    {'h', "help", Option::kHelp},       {'V', "version", Option::kVersion},
    {'q', "quiet", Option::kQuiet},     {'C', "conference", Option::kConference, true},
    {0, "reply", Option::kReply, true},
};

// The enumerator's number is the bit's place in CommandLine::options, so masks combine with |. The
// shift holds only for enumerators below 32.
std::uint32_t bit(Option option) { return 1u << static_cast<unsigned>(option); }

// An option that takes a value takes it from its own word or from the next
// argument, as often as it is given.
TEST(ParseCommandLineTest, OptionsWithValues) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::vector<std::string> conferences;
    const char* unknown;
    const char* input;
  } cases[] = {
      {"the next argument", {"-C", "12", "a"}, {"12"}, "", "a"},
      {"in its word", {"-C12", "a"}, {"12"}, "", "a"},
      {"after others run together", {"-qC", "7", "a"}, {"7"}, "", "a"},
      {"long, the next argument", {"--conference", "Main Board", "a"}, {"Main Board"}, "", "a"},
      {"long, after =", {"--conference=1", "a"}, {"1"}, "", "a"},
      {"long, an empty value", {"--conference=", "a"}, {""}, "", "a"},
      {"given twice", {"-C", "1", "--conference", "2", "a"}, {"1", "2"}, "", "a"},
      {"a value that starts with -", {"-C", "-q", "a"}, {"-q"}, "", "a"},
      {"no value", {"a"}, {}, "", "a"},
      {"missing at the end", {"-C"}, {}, "-C", ""},
      {"missing at the end, long", {"--conference"}, {}, "--conference", ""},
      {"a long name that only starts like one", {"--conferences=1"}, {}, "--conferences=1", ""},
  };
  for (const auto& c : cases) {
    // For "-qC", "7", "a" the q is a plain flag, C ends its word and so takes the next argument,
    // 7, and a is left as the input name.
    const CommandLine command = parse_command_line(c.arguments, kOptions);
    EXPECT_EQ(c.conferences, command.values_of(Option::kConference)) << c.label;
    EXPECT_EQ(c.unknown, command.unknown_option) << c.label;
    // The flag tells a known option without its value from an unknown one. "--conferences=1" is
    // also reported as a word, but with value_missing false, since no such name is in the table.
    EXPECT_EQ(std::string(c.unknown) == "-C" || std::string(c.unknown) == "--conference",
              command.value_missing)
        << c.label;
    EXPECT_EQ(c.input, command.input_name) << c.label;
  }
}

TEST(ParseCommandLineTest, OptionsThenNamesWholeThenTheRestJoined) {
  const std::uint32_t quiet = bit(Option::kQuiet);
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    // Options met before an unknown one stay set: "-qx" gives the quiet bit and "-x". The names
    // stay empty then, because parsing stops at the unknown option.
    std::uint32_t options;
    const char* unknown;
    const char* input;
    const char* output;
    // Letters are upper-cased here, while the names stay as typed. Blanks before the first word
    // go, but one after the last stays: "  to:x" and "from:y " give "TO:X FROM:Y ".
    const char* rest;
  } cases[] = {
      {"names and a directive", {"in.txt", "out.rep", "FROM:me"}, 0, "", "in.txt", "out.rep", "FROM:ME"},
      {"a name with blanks", {"my replies.txt", "out.rep"}, 0, "", "my replies.txt", "out.rep", ""},
      {"blanks around a name kept", {" a ", "b"}, 0, "", " a ", "b", ""},
      {"rest joined by one blank", {"a", "b", "  to:x", "from:y "}, 0, "", "a", "b", "TO:X FROM:Y "},
      {"one name", {"a"}, 0, "", "a", "", ""},
      {"none", {}, 0, "", "", "", ""},
      {"bytes above 0x7F kept", {"a", "b", "\xE3\xE1\tx"}, 0, "", "a", "b", "\xE3\xE1\tX"},
      {"a short option", {"-q", "a", "b"}, quiet, "", "a", "b", ""},
      {"a long option", {"--quiet", "a"}, quiet, "", "a", "", ""},
      {"short options run together", {"-qV", "a"}, quiet | bit(Option::kVersion), "", "a", "", ""},
      {"help among others", {"-q", "--help", "x"}, quiet | bit(Option::kHelp), "", "x", "", ""},
      {"-- ends the options", {"--", "-q", "b"}, 0, "", "-q", "b", ""},
      {"- is a name", {"-", "-q"}, 0, "", "-", "-q", ""},
      {"no option after the first name", {"a", "-q"}, 0, "", "a", "-q", ""},
      {"words after the names are the rest",
       {"a", "b", "SUBJ:Re:", "-5", "--help"},
       0,
       "",
       "a",
       "b",
       "SUBJ:RE: -5 --HELP"},
      {"an unknown short option", {"-x", "a"}, 0, "-x", "", "", ""},
      {"an unknown one run together", {"-qx"}, quiet, "-x", "", "", ""},
      {"an unknown long option", {"--foo", "a"}, 0, "--foo", "", "", ""},
      {"a long option with a value", {"--quiet=1"}, 0, "--quiet=1", "", "", ""},
      {"an unknown after help", {"--help", "-x"}, bit(Option::kHelp), "-x", "", "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine command = parse_command_line(c.arguments, kOptions);
    EXPECT_EQ(c.options, command.options) << c.label;
    EXPECT_EQ(c.unknown, command.unknown_option) << c.label;
    EXPECT_EQ(c.input, command.input_name) << c.label;
    EXPECT_EQ(c.output, command.output_name) << c.label;
    EXPECT_EQ(c.rest, command.rest) << c.label;
  }
  // The longest rest allowed. The empty fourth argument below still brings the joining blank,
  // 32767 + 1 + 0 = 32768, one byte too many.
  EXPECT_EQ(32767u, parse_command_line({"a", "b", std::string(32767, 'a')}, kOptions).rest.size());
  EXPECT_STOPS_WITH(parse_command_line({"a", "b", std::string(32767, 'a'), ""}, kOptions),
                    Failure::kOutOfStringSpace);
  // The limit is not for the rest alone: these 32768 bytes stand where the input name does.
  EXPECT_STOPS_WITH(parse_command_line({std::string(32768, 'a')}, kOptions), Failure::kOutOfStringSpace);
}

class ObtainNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { open_console(console, platform); }
  // Returns the names alone. A test that also needs usage_problem has to call obtain_names itself.
  std::optional<FileNames> obtain(std::vector<std::string> arguments, const NamePrompts& prompts) {
    return obtain_names(console, parse_command_line(arguments, kOptions), prompts, true, kStreamProblem)
        .names;
  }
  static constexpr std::string_view kStreamProblem = "the output must be named";
  const std::string& shown() {
    flush_console(console);
    return platform.output;
  }
  // Declared before the console, which is opened on it, so that it is destroyed after the console.
  MemoryPlatform platform;
  Console console;
};

TEST_F(ObtainNamesTest, BothFromTheCommandLine) {
  const auto names = obtain({"in.txt", "my out.rep", "FROM:ME"}, kWriterPrompts);
  // An ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(names);
  EXPECT_EQ("IN.TXT", names->input_name);
  EXPECT_EQ("MY OUT.REP", names->output_name);
  // The file system is asked for them as typed.
  EXPECT_EQ("in.txt", names->input_path);
  EXPECT_EQ("my out.rep", names->output_path);
  EXPECT_EQ("", shown());
}

TEST_F(ObtainNamesTest, OnlyTheMissingOneIsAskedAndUpperCased) {
  platform.input = "out file.rep\r";
  const auto names = obtain({"in.txt"}, kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("OUT FILE.REP", names->output_name);
  EXPECT_EQ("out file.rep", names->output_path);
  EXPECT_EQ("Output file name ? \r\n", shown());
}

// Standard input that holds the input file cannot answer for the output.
TEST_F(ObtainNamesTest, StandardInputAsTheInputLeavesNoAnswerForTheOutput) {
  // Standard input becomes the input file in two ways: by "-" on the command line, or by "-" typed
  // at the prompt.
  for (const auto& arguments : {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
    platform.input = "-\r";
    // Both passes share one platform, so the input is rewound and the first pass's output dropped.
    platform.input_position = 0;
    platform.output.clear();
    const ObtainedNames obtained =
        obtain_names(console, parse_command_line(arguments, kOptions), kWriterPrompts, true, kStreamProblem);
    EXPECT_FALSE(obtained.names);
    EXPECT_EQ(kStreamProblem, obtained.usage_problem);
    // The prompt for the output name appears in neither pass.
    EXPECT_EQ(arguments.empty() ? "Input file name ? \r\n" : "", shown());
  }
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
  // An answer of blanks counts as empty, and the output name is then not asked for.
  platform.input = "  \r";
  EXPECT_FALSE(obtain({}, kWriterPrompts));
  EXPECT_EQ("Input file name ? \r\n", shown());
  platform.input = "\r";
  platform.input_position = 0;
  EXPECT_FALSE(obtain({"a"}, kWriterPrompts));
}

TEST_F(ObtainNamesTest, BlankArgumentsAreAskedFor) {
  platform.input = "x\ry\r";
  // Blank arguments keep their places but name nothing, so both prompts appear.
  const auto names = obtain({"", "   "}, kWriterPrompts);
  ASSERT_TRUE(names);
  EXPECT_EQ("X", names->input_name);
  EXPECT_EQ("Y", names->output_name);
  EXPECT_EQ("Input file name ? \r\nOutput file name ? \r\n", shown());
}

TEST_F(ObtainNamesTest, NulInANameStopsBeforeTheNextIsAsked) {
  // The length is given because a string built from the literal alone would end at the NUL and
  // hold just "a".
  platform.input = std::string("a\0b\r", 4);
  EXPECT_STOPS_WITH(obtain({}, kWriterPrompts), Failure::kBadFileName);
  EXPECT_EQ("Input file name ? \r\n", shown());
}

}  // namespace
}  // namespace quill
