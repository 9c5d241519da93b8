// --help and --version: answered only when one of them is the whole command
// line, and then before anything else; every other command line is a run.
#include <gtest/gtest.h>

#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using testing::run_program;
using testing::RunOptions;
using testing::TempFolder;

struct Program {
  const char* name;
  const char* path;
  const char* banner;
};

const Program kPrograms[] = {
    {"quillpack", QUILLPACK_PROGRAM, "\r\nQUILLPACK-V6\r\n"},
    {"quillscan", QUILLSCAN_PROGRAM, "\r\nQUILLSCAN-V6\r\n"},
};

TEST(AboutProgramTest, VersionAndHelpInsteadOfARun) {
  for (const Program& program : kPrograms) {
    TempFolder folder;
    auto result = run_program(program.path, {"--version"}, folder.path());
    EXPECT_EQ(0, result.status) << program.name;
    EXPECT_EQ(std::string(program.name) + " " + QUILL_VERSION + "\n", result.output);

    result = run_program(program.path, {"--help"}, folder.path());
    EXPECT_EQ(0, result.status) << program.name;
    EXPECT_EQ(0u, result.output.rfind(std::string("Usage: ") + program.name + " [", 0)) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("--version")) << program.name;
    EXPECT_EQ(std::string::npos, result.output.find('\r')) << program.name;
    EXPECT_EQ(std::string::npos, result.output.find("-V6")) << program.name;
  }
}

TEST(AboutProgramTest, OtherCommandLinesAreRuns) {
  // Each of these names a file (or asks for one) like any other word would.
  const std::vector<std::vector<std::string>> command_lines = {
      {"--help", "out.rep"}, {"--version", "--help"}, {"--HELP"}, {"--version "}, {"-h"}, {"-V"}};
  RunOptions empty_answer;
  empty_answer.input = bytes("\r\n");
  for (const Program& program : kPrograms) {
    for (const auto& arguments : command_lines) {
      TempFolder folder;
      const auto result = run_program(program.path, arguments, folder.path(), empty_answer);
      EXPECT_EQ(0u, result.output.rfind(program.banner, 0))
          << program.name << " " << arguments.front() << ": " << result.output;
    }
  }
}

}  // namespace
}  // namespace quill
