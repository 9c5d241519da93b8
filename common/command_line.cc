/*
 * Turns the arguments into options, two file names and a trailing text, then asks for missing
 * names and checks the files against the standard streams. parse_command_line returns early on a
 * bad option, with the names still empty, so unknown_option has to be looked at before
 * obtain_names is called. refuse_console_files comes last, as it needs the final paths and lets
 * the held output go.
 */
#include "common/command_line.h"

#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

std::string checked(std::string_view argument) {
  if (argument.size() > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kOutOfStringSpace, Site::kCommandText);
  }
  return std::string(argument);
}

// The name given, or the answer to the prompt when there is none: as typed.
std::optional<std::string> obtain_name(Console& console, std::string_view given, std::string_view prompt) {
  // A name of blanks alone counts as missing, but blanks around a real name are kept.
  std::string name(is_missing_name(given) ? std::string_view() : given);
  if (name.empty()) name = prompt_answer(console, prompt);
  if (name.empty()) return std::nullopt;
  // The file system would end the name at the NUL and open another file.
  if (name.find('\0') != std::string::npos) stop_run(Failure::kBadFileName, Site::kFileName);
  return name;
}

// Takes the options of one word ("--quiet", or "-q" and its fellows), and
// the value of one that takes it, from the word or from the next argument
// (then `next` is moved past it); false, with the word noted, when one of
// them is not known or lacks its value.
bool take_options(const std::vector<std::string>& arguments, std::size_t& next,
                  std::span<const OptionSpec> known, CommandLine& command) {
  const std::string_view word = arguments[next];
  const auto note = [&](const OptionSpec& entry) {
    command.options |= 1u << static_cast<unsigned>(entry.option);
  };
  // The value of `entry`: `given` in the word, or the next argument.
  const auto take_value = [&](const OptionSpec& entry, std::optional<std::string_view> given,
                              std::string_view shown) {
    // The option's bit is set before its value is found, so has() is true even when the value
    // turns out missing.
    note(entry);
    if (given) {
      command.values.push_back({entry.option, std::string(*given)});
      return true;
    }
    if (next + 1 >= arguments.size()) {
      command.unknown_option = std::string(shown);
      command.value_missing = true;
      return false;
    }
    // Leaves `next` on the value, and the caller's loop then steps past it: "-C" at 0 takes "12"
    // at 1, and parsing goes on at 2. The value is taken even if it starts with "-".
    command.values.push_back({entry.option, arguments[++next]});
    return true;
  };
  if (word.starts_with("--")) {
    const std::size_t equals = word.find('=');
    // In "--conference=12" the "=" is at 12, so the name is the 10 bytes from 2.
    const std::string_view name = word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
    for (const OptionSpec& entry : known) {
      if (name != entry.name) continue;
      if (entry.takes_value) {
        return take_value(
            entry, equals == std::string_view::npos ? std::nullopt : std::optional(word.substr(equals + 1)),
            word.substr(0, std::min(equals, word.size())));
      }
      // A "=" after an option that takes no value, as in "--quiet=1", falls through and is
      // reported as unknown.
      if (equals == std::string_view::npos) {
        note(entry);
        return true;
      }
    }
    command.unknown_option = std::string(word);
    return false;
  }
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char letter = word[i];
    const OptionSpec* found = nullptr;
    for (const OptionSpec& entry : known) {
      // Letter 0 means none, so a NUL in the word must not match such an entry.
      if (entry.letter != 0 && entry.letter == letter) found = &entry;
    }
    if (found == nullptr) {
      command.unknown_option = std::string("-") + letter;
      return false;
    }
    if (found->takes_value) {
      // A value option ends the word: "-qC12" notes q, then gives "12" to C. Only when nothing
      // follows the letter is the next argument used.
      return take_value(*found, i + 1 < word.size() ? std::optional(word.substr(i + 1)) : std::nullopt,
                        std::string("-") + letter);
    }
    note(*found);
  }
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments, std::span<const OptionSpec> known) {
  CommandLine command;
  std::size_t first = 0;
  for (; first < arguments.size(); ++first) {
    const std::string_view word = arguments[first];
    if (word == "--") {
      ++first;
      break;
    }
    if (word.size() < 2 || word.front() != '-') break;  // "-" alone is a name
    if (!take_options(arguments, first, known, command)) return command;
  }
  const std::size_t names = arguments.size() - first;
  if (names > 0) command.input_name = checked(arguments[first]);
  if (names > 1) command.output_name = checked(arguments[first + 1]);
  // Does not run with fewer than two names, as `first + 2` is then past the end.
  for (std::size_t i = first + 2; i < arguments.size(); ++i) {
    if (i > first + 2) command.rest.push_back(' ');
    command.rest += arguments[i];
    // Measured after each word, so the text cannot grow far past the bound; leading blanks still
    // count here, as they are removed only below.
    if (command.rest.size() > static_cast<std::size_t>(kMaxTextLength)) {
      stop_run(Failure::kOutOfStringSpace, Site::kCommandText);
    }
  }
  const std::size_t first_word = command.rest.find_first_not_of(' ');
  command.rest.erase(0, first_word == std::string::npos ? command.rest.size() : first_word);
  command.rest = upper_ascii(command.rest);
  return command;
}

std::vector<std::string> CommandLine::values_of(Option option) const {
  std::vector<std::string> given;
  for (const OptionValue& v : values) {
    if (v.option == option) given.push_back(v.value);
  }
  return given;
}

bool is_missing_name(std::string_view name) { return name.find_first_not_of(' ') == std::string_view::npos; }

ObtainedNames obtain_names(Console& console, const CommandLine& command, const NamePrompts& prompts,
                           bool output_too, std::string_view stream_input_problem) {
  std::optional<std::string> input = obtain_name(console, command.input_name, prompts.input);
  if (!input) return {};
  // Braced initialisers run left to right, so the upper-case copy is made before the typed name is
  // moved away. Swapping the two fields would break this.
  FileNames names{upper_ascii(*input), {}, std::move(*input), {}};
  if (!output_too) return {std::move(names), {}};
  // Looks at the name obtained, so a "-" typed at the prompt counts like one on the command line.
  if (names.input_path == kStandardStreamName && is_missing_name(command.output_name)) {
    return {std::nullopt, stream_input_problem};
  }
  std::optional<std::string> output = obtain_name(console, command.output_name, prompts.output);
  if (!output) return {};
  names.output_name = upper_ascii(*output);
  names.output_path = std::move(*output);
  return {std::move(names), {}};
}

void refuse_console_files(Console& console, const FileNames& names, Site input_site, Site output_site) {
  Platform& platform = *console.platform;
  const auto refuse = [&](std::string_view path, Site site) {
    if (path.empty() || path == kStandardStreamName) return;
    if (platform.is_standard_output(path)) {
      // Must come before stop_run: it drops the pending output and turns the stop line off, which
      // would otherwise land in the user's file.
      silence_console(console);
      stop_run(Failure::kFileAlreadyOpen, site);
    }
    if (platform.is_standard_error(path)) stop_run(Failure::kFileAlreadyOpen, site);
  };
  refuse(names.input_path, input_site);
  refuse(names.output_path, output_site);
  // Reached only when both paths have passed; from here on output is no longer held.
  release_console(console);
}

}  // namespace quill
