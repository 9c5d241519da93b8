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
enum class Option : std::uint8_t {
  kHelp,
  kVersion,
  kQuiet,
  kNoWarnings,
  kQwke,
  kBytes,
  kZip,
  kCheck,
  // Those that take a value:
  kConference,
  kMessage,
  kReply,
  kBoard,
  // And more without:
  kPersonal,
  kKludges,
};

// An option as it is written: "-q" and "--quiet". Short options may be run
// together ("-qV"). One that takes a value takes the next argument
// ("-C 12", "--conference 12"), or the rest of its own ("-C12",
// "--conference=12"); it may be given more than once.
struct OptionSpec {
  char letter;  // 0: none
  std::string_view name;
  Option option;
  bool takes_value = false;
};

struct OptionValue {
  Option option;
  std::string value;
};

struct CommandLine {
  std::uint32_t options = 0;        // one bit per Option given
  std::vector<OptionValue> values;  // of the options that take one, in the order given
  std::string input_name;           // as given; empty when missing
  std::string output_name;
  // The arguments after the names joined with single blanks, leading
  // blanks removed, a-z in upper case.
  std::string rest;
  // The first word that looks like an option and is none, or one that
  // takes a value and has none; empty when all are known.
  std::string unknown_option;
  bool value_missing = false;  // unknown_option is an option without its value

  bool has(Option option) const { return (options >> static_cast<unsigned>(option) & 1u) != 0; }
  // The values given to `option`, in order.
  std::vector<std::string> values_of(Option option) const;
};

// Any name or the rest longer than a text can hold stops the run with
// "Out of string space".
CommandLine parse_command_line(const std::vector<std::string>& arguments, std::span<const OptionSpec> known);

// Whether a name from the command line is missing: empty or blanks only.
bool is_missing_name(std::string_view name);

// A file's name twice: as the console, warnings and error lines show it,
// in upper case, and as the user typed it, which is the name the file
// system is asked for (a file is found under either; a new one is made
// under the typed one).
struct FileNames {
  std::string input_name;  // shown
  std::string output_name;
  std::string input_path;  // typed
  std::string output_path;
};

struct NamePrompts {
  std::string_view input;
  std::string_view output;
};

inline constexpr NamePrompts kWriterPrompts{"Input file name ", "Output file name "};
inline constexpr NamePrompts kReaderPrompts{" Input file name ", "Output file name "};

struct ObtainedNames {
  std::optional<FileNames> names;  // nothing: the run ends, with no word or with the usage problem
  std::string_view usage_problem;  // not empty: a command line the program does not take
};

// The two names (the input's alone, without `output_too`), asking for
// each one missing. An empty answer ends the run. An input of "-" is
// standard input, which then cannot answer a prompt: a missing output
// name is the usage problem `stream_input_problem` instead of a question.
// A name holding a NUL byte stops the run with "Bad file name".
ObtainedNames obtain_names(Console& console, const CommandLine& command, const NamePrompts& prompts,
                           bool output_too, std::string_view stream_input_problem);

// The run's files against the standard streams, once the names are known
// and before anything else is written: a file that standard output or
// standard error writes to (console lines or diagnostics would be mixed
// into it) stops the run with "File already open", at `input_site` or
// `output_site`; when it is standard output, nothing at all is written
// there. Otherwise the console's held output goes out. Names of "-" and
// empty ones are the streams themselves, and not checked.
void refuse_console_files(Console& console, const FileNames& names, Site input_site, Site output_site);

}  // namespace quill

#endif  // QUILL_COMMON_COMMAND_LINE_H_
