#include "common/error_stop.h"

#include <cstdio>

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(StopLineTest, EveryPlaceNamesItsStepAndAddress) {
  for (const SiteInfo& info : kSites) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", 0x1000 + 0x100 * static_cast<int>(info.area),
                  info.step * 16);
    EXPECT_EQ("Overflow in line " + std::to_string(info.step) + " of module QUILLSCAN at address " + address,
              stop_line("QUILLSCAN", RunStop(Failure::kOverflow, info.site)));
  }
}

TEST(DiagnosticTest, TheFileAndLineAStopConcerns) {
  const FileNames names{"REPLIES.TXT", "HOME.MSG"};
  static const struct {
    Site site;
    Failure failure;
    long text_line;
    const char* told;
  } cases[] = {
      {Site::kOpenTextInput, Failure::kFileNotFound, 0, "quillpack: REPLIES.TXT: File not found\n"},
      {Site::kReadTextLine, Failure::kOutOfStringSpace, 12,
       "quillpack: REPLIES.TXT, line 12: Out of string space\n"},
      {Site::kConferenceDirective, Failure::kOverflow, 3, "quillpack: REPLIES.TXT, line 3: Overflow\n"},
      {Site::kConferenceDirective, Failure::kOverflow, 0, "quillpack: Overflow\n"},  // from the command line
      {Site::kWritePacketBlock, Failure::kDiskFull, 40, "quillpack: HOME.MSG: Disk full\n"},
      {Site::kPromptAnswer, Failure::kBreak, 0, "quillpack: *Break*\n"},
      {Site::kWriterStorage, Failure::kOutOfMemory, 7, "quillpack: Out of memory\n"},
  };
  for (const auto& c : cases) {
    TextInputFile text;  // a text being read, at the line given
    text.handle = 3;
    text.line_number = c.text_line;
    const StopContext context{"QUILLPACK", "quillpack", Site::kWriterStorage, &names, &text};
    char line[256];
    EXPECT_EQ(c.told,
              std::string(line, format_diagnostic(line, sizeof line, context, RunStop(c.failure, c.site))));
  }
  // Before the names are known, no file is named.
  const StopContext early{"QUILLSCAN", "quillscan", Site::kReaderStorage};
  char line[256];
  EXPECT_EQ("quillscan: Input past end of file\n",
            std::string(line, format_diagnostic(line, sizeof line, early,
                                                RunStop(Failure::kInputPastEndOfFile, Site::kPromptAnswer))));
}

}  // namespace
}  // namespace quill
