// The command line as both programs read it: one text, words separated by
// blanks, the first two naming the input and output files.
#ifndef QUILL_COMMON_COMMAND_LINE_H_
#define QUILL_COMMON_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace quill {

// The arguments joined with single blanks, leading blanks removed, a-z in
// upper case. Longer than a text can hold: "Out of string space".
std::string command_text(const std::vector<std::string>& arguments);

// The first word of `text` (a run of bytes other than the blank), removed from
// `text` together with the one blank after it. Empty, with `text` unchanged,
// when there is no word.
std::string_view take_word(std::string_view& text);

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

// The two names from the front of `command`, asking for each one missing;
// both in upper case. Nothing when an answer is empty: the run then ends.
std::optional<FileNames> obtain_names(Console& console, std::string_view& command,
                                      const NamePrompts& prompts);

}  // namespace quill

#endif  // QUILL_COMMON_COMMAND_LINE_H_
