// The command line as both programs read it, the POSIX way: options first,
// up to the first word that is not one, or "--"; then the input and output
// names, each one argument taken whole (a name may hold blanks); then the
// words after them, one text of words separated by blanks. So a word after
// the names is never an option: a directive such as "SUBJ:Re: -5 items"
// stays what it is.
#ifndef QUILL_COMMON_COMMAND_LINE_H_
#define QUILL_COMMON_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace quill {

// Every option either program knows; each program takes some of them.
enum class Option : std::uint8_t { kHelp, kVersion, kQuiet, kNoWarnings, kQwke, kBytes, kZip, kCheck };

// An option as it is written: "-q" and "--quiet". Short options may be run
// together ("-qV").
struct OptionSpec {
  char letter;  // 0: none
  std::string_view name;
  Option option;
};

struct CommandLine {
  std::uint32_t options = 0;  // one bit per Option given
  std::string input_name;     // as given; empty when missing
  std::string output_name;
  // The arguments after the names joined with single blanks, leading
  // blanks removed, a-z in upper case.
  std::string rest;
  // The first word that looks like an option and is none; empty when all
  // are known.
  std::string unknown_option;

  bool has(Option option) const { return (options >> static_cast<unsigned>(option) & 1u) != 0; }
};

// Any name or the rest longer than a text can hold stops the run with
// "Out of string space".
CommandLine parse_command_line(const std::vector<std::string>& arguments, std::span<const OptionSpec> known);

// Whether a name from the command line is missing: empty or blanks only.
bool is_missing_name(std::string_view name);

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

// The two names (the input's alone, without `output_too`), asking for
// each one missing; in upper case. Nothing when an answer is empty: the run
// then ends. A name holding a NUL byte stops the run with "Bad file name".
std::optional<FileNames> obtain_names(Console& console, const CommandLine& command,
                                      const NamePrompts& prompts, bool output_too = true);

}  // namespace quill

#endif  // QUILL_COMMON_COMMAND_LINE_H_
