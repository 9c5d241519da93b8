// The command line as both programs read it: the first two arguments name
// the input and output files, each taken whole (a name may hold blanks);
// the arguments after them are one text of words separated by blanks.
#ifndef QUILL_COMMON_COMMAND_LINE_H_
#define QUILL_COMMON_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace quill {

struct CommandLine {
  std::string input_name;  // as given; empty when missing
  std::string output_name;
  // The arguments after the names joined with single blanks, leading
  // blanks removed, a-z in upper case.
  std::string rest;
};

// Any argument or the rest longer than a text can hold stops the run with
// "Out of string space".
CommandLine split_command_line(const std::vector<std::string>& arguments);

struct FileNames {
  std::string input_name;
  std::string output_name;
};

struct NamePrompts {
  std::string_view input;
  std::string_view output;
};

inline constexpr NamePrompts kWriterPrompts{"Input file name ", "Output file name "};
inline constexpr NamePrompts kReaderPrompts{" Input file name ", "Output file name "};

// The two names, asking for each one missing (or blank); both in upper
// case. Nothing when an answer is empty: the run then ends. A name holding
// a NUL byte stops the run with "Bad file name".
std::optional<FileNames> obtain_names(Console& console, const CommandLine& command,
                                      const NamePrompts& prompts);

}  // namespace quill

#endif  // QUILL_COMMON_COMMAND_LINE_H_
