/*
 * Checks the two texts made from a RunStop, which pairs a failure with the place where it
 * happened. stop_line() gives the line with the module, line number and address of that place, and
 * format_diagnostic() the one with the program's name and the file and text line concerned. The
 * place decides the numbers and the file; the failure decides only the words.
 */
#include "common/error_stop.h"

#include "tests/test_support.h"

namespace quill {
namespace {

// Users quote these lines in reports, so a place's numbers must never move:
// one place of every area, and the places added last, as published.
TEST(StopLineTest, PlacesKeepTheirPublishedNumbers) {
  static const struct {
    Site site;
    Failure failure;
    const char* line;
  } cases[] = {
      {Site::kParseNumber, Failure::kTypeMismatch,
       "Type mismatch in line 8 of module QUILLPACK at address 1100:0080"},
      {Site::kRoundToInt16, Failure::kOverflow,
       "Overflow in line 9 of module QUILLPACK at address 1100:0090"},
      {Site::kOpenTextInput, Failure::kFileNotFound,
       "File not found in line 10 of module QUILLPACK at address 1200:00A0"},
      {Site::kCommandText, Failure::kOutOfStringSpace,
       "Out of string space in line 15 of module QUILLPACK at address 1300:00F0"},
      {Site::kWritePacketBlock, Failure::kDiskFull,
       "Disk full in line 17 of module QUILLPACK at address 1400:0110"},
      {Site::kBodyLineCut, Failure::kIllegalFunctionCall,
       "Illegal function call in line 26 of module QUILLPACK at address 1500:01A0"},
      {Site::kBlockCount, Failure::kOverflow, "Overflow in line 31 of module QUILLPACK at address 1600:01F0"},
      {Site::kFileName, Failure::kBadFileName,
       "Bad file name in line 34 of module QUILLPACK at address 1300:0220"},
      {Site::kReaderConsoleFile, Failure::kFileAlreadyOpen,
       "File already open in line 36 of module QUILLPACK at address 1600:0240"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, stop_line("QUILLPACK", RunStop(c.failure, c.site)));
}

TEST(DiagnosticTest, TheFileAndLineAStopConcerns) {
  // The diagnostics name files by the two spellings in capitals.
  const FileNames names{"REPLIES.TXT", "HOME.MSG", "replies.txt", "home.msg"};
  // Places that read the text name it, with the line if that is not 0; writing the packet names
  // the packet and ignores the text line, here 40. The prompt and storage places name no file,
  // even with a line set.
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
    // A copy that can be changed, because the context takes its address as a plain void pointer
    // and the case is const.
    long text_line = c.text_line;  // of the text being read
    const StopContext context{"QUILLPACK",
                              "quillpack",
                              Site::kWriterStorage,
                              &names,
                              [](void* line) { return *static_cast<long*>(line); },
                              &text_line};
    char line[256];
    // The string is made from the returned length, so the check does not depend on a NUL after the
    // text.
    EXPECT_EQ(c.told,
              std::string(line, format_diagnostic(line, sizeof line, context, RunStop(c.failure, c.site))));
  }
  // Before the names are known, no file is named.
  const StopContext early{"QUILLSCAN", "quillscan", Site::kReaderStorage};
  char line[256];
  // This context stops after its third value, with neither names nor a text line, and the
  // diagnostic must still be complete: the program's name and the failure.
  EXPECT_EQ("quillscan: Input past end of file\n",
            std::string(line, format_diagnostic(line, sizeof line, early,
                                                RunStop(Failure::kInputPastEndOfFile, Site::kPromptAnswer))));
}

}  // namespace
}  // namespace quill
