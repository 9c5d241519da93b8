// The command line as a shell hands it over: options before the names,
// "--", "-" for a standard stream, and answers piped in for the names.
#include <gtest/gtest.h>

#include "common/about.h"
#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using testing::run_program;
using testing::RunOptions;
using testing::TempFolder;

// name is spelled as the program prints it, since the usage, version and error texts are built
// from it; path is what gets run.
struct Program {
  const char* name;
  const char* path;
};

const Program kPack{"quillpack", QUILLPACK_PROGRAM};
const Program kScan{"quillscan", QUILLSCAN_PROGRAM};

// Two messages, the first with a subject and the second without one. The same text is written to
// in.txt and piped in as standard input, so the packets made either way can be compared.
const std::string kText = bytes("#TO:all SUBJ:Hi\r\nHello\r\n#TO:bob\r\nBye\r\n");

class CommandLineProgramTest : public ::testing::Test {
 protected:
  // Runs before each test, in that test's own folder, and leaves in.txt and home.msg there. If
  // packing fails, the assertion ends the test before its body runs.
  void SetUp() override {
    folder.write("in.txt", kText);
    ASSERT_EQ(0, run(kPack, {"in.txt", "home.msg"}).status);
    packet = folder.read("home.msg");
  }
  // Runs in the test's folder, so the plain file names in the arguments are the ones that folder
  // reads and writes.
  testing::RunResult run(const Program& program, const std::vector<std::string>& arguments,
                         const RunOptions& options = {}) {
    return run_program(program.path, arguments, folder.path(), options);
  }
  TempFolder folder;
  // The packet made from a named file: what other ways of packing must match, and the input when
  // quillscan reads from a pipe.
  std::string packet;
};

// Some rows also give file names or other options. Help and version must win over them, which is
// why neither out.msg nor x.txt may exist at the end.
TEST_F(CommandLineProgramTest, HelpAndVersionInsteadOfARun) {
  const std::vector<std::vector<std::string>> helps = {
      {"-h"}, {"--help"}, {"-q", "--help", "x.txt"}, {"-qh"}};
  const std::vector<std::vector<std::string>> versions = {{"-V"}, {"--version"}, {"-V", "in.txt", "out.msg"}};
  for (const Program& program : {kPack, kScan}) {
    for (const auto& arguments : helps) {
      const auto result = run(program, arguments);
      EXPECT_EQ(0, result.status) << program.name << " " << arguments.front();
      // rfind with position 0 can match only at the very start, so this asks that the output begin
      // with the usage line.
      EXPECT_EQ(0u, result.output.rfind(std::string("Usage: ") + program.name + " [OPTION]...", 0))
          << result.output;
      EXPECT_NE(std::string::npos, result.output.find("--version")) << program.name;
      EXPECT_EQ(std::string::npos, result.output.find('\r')) << program.name;
      EXPECT_EQ("", result.errors) << program.name;
    }
    for (const auto& arguments : versions) {
      const auto result = run(program, arguments);
      EXPECT_EQ(0, result.status) << program.name << " " << arguments.front();
      EXPECT_EQ(std::string(program.name) + " " + std::string(kVersion) + "\n", result.output);
    }
  }
  EXPECT_FALSE(folder.exists("out.msg"));
  EXPECT_FALSE(folder.exists("x.txt"));
}

// For grouped short options the message names the letter at fault, so "-qx" is told as "-x". A
// long option is told whole, with its value.
TEST_F(CommandLineProgramTest, AnUnknownOptionIsAUsageError) {
  static const struct {
    std::vector<std::string> arguments;
    const char* told;
  } cases[] = {
      {{"-x", "in.txt", "out.msg"}, "-x"},
      {{"--frobnicate", "in.txt", "out.msg"}, "--frobnicate"},
      {{"-qx", "in.txt", "out.msg"}, "-x"},
      {{"--quiet=yes", "in.txt", "out.msg"}, "--quiet=yes"},
  };
  for (const Program& program : {kPack, kScan}) {
    for (const auto& c : cases) {
      const auto result = run(program, c.arguments);
      EXPECT_EQ(2, result.status) << program.name << " " << c.told;
      EXPECT_EQ("", result.output) << program.name << " " << c.told;
      // The whole error text is compared, so one extra line would fail the row.
      EXPECT_EQ(std::string(program.name) + ": unknown option '" + c.told + "'\nTry '" + program.name +
                    " --help'.\n",
                result.errors);
      EXPECT_FALSE(folder.exists("out.msg")) << program.name << " " << c.told;
    }
  }
}

TEST_F(CommandLineProgramTest, DoubleDashLetsANameStartWithADash) {
  folder.write("-in.txt", kText);
  ASSERT_EQ(0, run(kPack, {"--", "-in.txt", "-home.msg"}).status);
  // The first 128 bytes are left out and the rest must agree. substr throws when the packet is
  // shorter than that, so a cut-off packet cannot pass as an empty match.
  EXPECT_EQ(testing::unstamped(packet).substr(128), testing::unstamped(folder.read("-home.msg")).substr(128));
  // Without it, either name would be taken for options.
  EXPECT_EQ(2, run(kPack, {"-in.txt", "-home.msg"}).status);
  // After the first name nothing is an option: a directive may look like one.
  ASSERT_EQ(0, run(kPack, {"in.txt", "home.msg", "SUBJ:Re: -5 items"}).status);
}

// "-" typed at the prompt is standard input as on the command line: the
// text is what follows the answer's line, and the packet must be named.
TEST_F(CommandLineProgramTest, DashAnsweredAtThePromptIsTheRestOfStandardInput) {
  for (const char* line_end : {"\n", "\r\n", "\r"}) {
    RunOptions answered;
    // The line end after "-" must be taken whole and no further. If only the CR of a CR LF were
    // taken, the LF would become the first byte of the text; after a lone CR, the next byte is
    // already the text's "#".
    answered.input = "-" + std::string(line_end) + kText;
    // The empty first name makes the program ask for the text, while the packet is named already.
    // -q keeps the prompt off the output but does not stop the question.
    const auto result = run(kPack, {"-q", "", "answered.msg"}, answered);
    EXPECT_EQ(0, result.status) << line_end;
    EXPECT_EQ("", result.errors) << line_end;
    EXPECT_EQ(testing::unstamped(packet).substr(128),
              testing::unstamped(folder.read("answered.msg")).substr(128))
        << line_end;
  }
  // With no names at all, "-" leaves standard input to the text, so the packet's name cannot be
  // asked for there and the run ends as a usage error.
  RunOptions unnamed;
  unnamed.input = "-\n" + kText;
  const auto result = run(kPack, {}, unnamed);
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(0u, result.errors.find("quillpack: name the packet too: the text is read from standard input\n"));
}

// So is it for the packet a listing is made of.
TEST_F(CommandLineProgramTest, DashAnsweredAtThePromptIsThePacketThatFollows) {
  // The listing made from the named packet is what the piped runs have to match byte for byte.
  ASSERT_EQ(0, run(kScan, {"home.msg", "home.lst"}).status);
  for (const char* line_end : {"\n", "\r\n"}) {
    RunOptions answered;
    answered.input = "-" + std::string(line_end) + packet;
    const auto result = run(kScan, {"-q", "", "answered.lst"}, answered);
    EXPECT_EQ(0, result.status) << line_end << result.errors;
    EXPECT_EQ(folder.read("home.lst"), folder.read("answered.lst")) << line_end;
  }
}

// With the listing on standard output, the console's prompt is whole before
// the listing's first byte, and nothing of the console follows.
TEST_F(CommandLineProgramTest, APromptComesWholeBeforeAListingOnStandardOutput) {
  ASSERT_EQ(0, run(kScan, {"home.msg", "home.lst"}).status);
  const std::string listing = folder.read("home.lst");
  RunOptions answers;
  // "a,b" is refused as an answer, so the prompt comes twice with "Redo from start" between; the
  // second line is then taken.
  answers.input = "a,b\nhome.msg\n";
  const auto result = run(kScan, {"", "-"}, answers);
  EXPECT_EQ(0, result.status);
  // Compared as one string, so a console line after the listing, or a prompt written late into it,
  // fails here.
  EXPECT_EQ(" Input file name ? \r\n\r\nRedo from start\r\n Input file name ? \r\n" + listing, result.output);
}

TEST_F(CommandLineProgramTest, DashIsAStandardStream) {
  RunOptions text_in;
  text_in.input = kText;
  ASSERT_EQ(0, run(kPack, {"-", "piped.msg"}, text_in).status);
  EXPECT_EQ(testing::unstamped(packet).substr(128), testing::unstamped(folder.read("piped.msg")).substr(128));

  ASSERT_EQ(0, run(kScan, {"home.msg", "home.lst"}).status);
  const std::string listing = folder.read("home.lst");
  const auto listed = run(kScan, {"home.msg", "-"});  // the listing and nothing else
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ(listing, listed.output);
  RunOptions packet_in;
  packet_in.input = packet;
  ASSERT_EQ(0, run(kScan, {"-", "piped.lst"}, packet_in).status);
  EXPECT_EQ(listing, folder.read("piped.lst"));
  // Both streams at once: the packet comes in and only the listing goes out.
  EXPECT_EQ(listing, run(kScan, {"-", "-"}, packet_in).output);

  // Standard input that holds the text or the packet cannot answer a
  // prompt, and a packet cannot be standard output.
  static const struct {
    // A name of one blank counts as none, so {"-", " "} is refused like "-" alone.
    Program program;
    std::vector<std::string> arguments;
    const char* told;
  } refused[] = {
      {kPack, {"-"}, "name the packet too: the text is read from standard input"},
      {kPack, {"-", " "}, "name the packet too: the text is read from standard input"},
      {kPack, {"in.txt", "-"}, "the packet cannot be standard output: name a file"},
      {kScan, {"-"}, "name the listing too: the packet is read from standard input"},
  };
  for (const auto& c : refused) {
    // Each row gets the text on standard input, even the quillscan one, because the refusal
    // depends on the arguments and not on what is piped in.
    const auto result = run(c.program, c.arguments, text_in);
    EXPECT_EQ(2, result.status) << c.told;
    EXPECT_EQ("", result.output) << c.told;
    EXPECT_EQ(std::string(c.program.name) + ": " + c.told + "\nTry '" + c.program.name + " --help'.\n",
              result.errors);
  }
}

TEST_F(CommandLineProgramTest, QuietShowsNoConsoleLines) {
  const auto packed = run(kPack, {"-q", "in.txt", "quiet.msg"});
  EXPECT_EQ(0, packed.status);
  EXPECT_EQ("", packed.output);
  EXPECT_EQ(testing::unstamped(packet).substr(128), testing::unstamped(folder.read("quiet.msg")).substr(128));
  ASSERT_EQ(0, run(kScan, {"home.msg", "home.lst"}).status);
  const auto listed = run(kScan, {"--quiet", "home.msg", "quiet.lst"});
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ("", listed.output);
  EXPECT_EQ(folder.read("home.lst"), folder.read("quiet.lst"));
  // An error stop is still told.
  const auto failed = run(kPack, {"-q", "none.txt", "out.msg"});
  // Status 1 is a run that failed, where a usage error gives 2. The stop lines still go to
  // standard output under -q, and the error stream names the file in capitals though it was typed
  // in small letters.
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ(testing::stop_lines("QUILLPACK", Failure::kFileNotFound, Site::kOpenTextInput), failed.output);
  EXPECT_EQ("quillpack: NONE.TXT: File not found\n", failed.errors);
}

// The two answers must come out the same for all three line ends. An LF left over from a CR LF
// would read as an empty second answer. Each round packs to answered.msg again, so a packet
// already there must not stop the run.
TEST_F(CommandLineProgramTest, AnswersFromAPipeEndWithEitherLineEnd) {
  for (const char* answers :
       {"in.txt\nanswered.msg\n", "in.txt\r\nanswered.msg\r\n", "in.txt\ranswered.msg\r"}) {
    RunOptions piped;
    piped.input = answers;
    const auto result = run(kPack, {}, piped);
    EXPECT_EQ(0, result.status) << answers;
    // The console shows the names in capitals, while the packet is read back under the name as
    // typed.
    EXPECT_NE(std::string::npos, result.output.find("Input: IN.TXT   Output: ANSWERED.MSG\r\n")) << answers;
    EXPECT_EQ(testing::unstamped(packet).substr(128),
              testing::unstamped(folder.read("answered.msg")).substr(128));
  }
}

}  // namespace
}  // namespace quill
