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
  std::string name(is_missing_name(given) ? std::string_view() : given);
  if (name.empty()) name = prompt_answer(console, prompt);
  if (name.empty()) return std::nullopt;
  // The file system would end the name at the NUL and open another file.
  if (name.find('\0') != std::string::npos) stop_run(Failure::kBadFileName, Site::kFileName);
  return name;
}

// Takes the options of one word ("--quiet", or "-q" and its fellows);
// false, with the word noted, when one of them is not known.
bool take_options(std::string_view word, std::span<const OptionSpec> known, CommandLine& command) {
  const auto note = [&](Option option) { command.options |= 1u << static_cast<unsigned>(option); };
  if (word.starts_with("--")) {
    for (const OptionSpec& entry : known) {
      if (word.substr(2) == entry.name) {
        note(entry.option);
        return true;
      }
    }
    command.unknown_option = std::string(word);
    return false;
  }
  for (const char letter : word.substr(1)) {
    const OptionSpec* found = nullptr;
    for (const OptionSpec& entry : known) {
      if (entry.letter != 0 && entry.letter == letter) found = &entry;
    }
    if (found == nullptr) {
      command.unknown_option = std::string("-") + letter;
      return false;
    }
    note(found->option);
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
    if (!take_options(word, known, command)) return command;
  }
  const std::size_t names = arguments.size() - first;
  if (names > 0) command.input_name = checked(arguments[first]);
  if (names > 1) command.output_name = checked(arguments[first + 1]);
  for (std::size_t i = first + 2; i < arguments.size(); ++i) {
    if (i > first + 2) command.rest.push_back(' ');
    command.rest += arguments[i];
    if (command.rest.size() > static_cast<std::size_t>(kMaxTextLength)) {
      stop_run(Failure::kOutOfStringSpace, Site::kCommandText);
    }
  }
  const std::size_t first_word = command.rest.find_first_not_of(' ');
  command.rest.erase(0, first_word == std::string::npos ? command.rest.size() : first_word);
  command.rest = upper_ascii(command.rest);
  return command;
}

bool is_missing_name(std::string_view name) { return name.find_first_not_of(' ') == std::string_view::npos; }

ObtainedNames obtain_names(Console& console, const CommandLine& command, const NamePrompts& prompts,
                           bool output_too, std::string_view stream_input_problem) {
  std::optional<std::string> input = obtain_name(console, command.input_name, prompts.input);
  if (!input) return {};
  FileNames names{upper_ascii(*input), {}, std::move(*input), {}};
  if (!output_too) return {std::move(names), {}};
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
      silence_console(console);
      stop_run(Failure::kFileAlreadyOpen, site);
    }
    if (platform.is_standard_error(path)) stop_run(Failure::kFileAlreadyOpen, site);
  };
  refuse(names.input_path, input_site);
  refuse(names.output_path, output_site);
  release_console(console);
}

}  // namespace quill
