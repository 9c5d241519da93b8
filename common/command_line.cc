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

std::optional<std::string> obtain_name(Console& console, std::string_view given, std::string_view prompt) {
  std::string name(is_missing_name(given) ? std::string_view() : given);
  if (name.empty()) name = prompt_answer(console, prompt);
  if (name.empty()) return std::nullopt;
  // The file system would end the name at the NUL and open another file.
  if (name.find('\0') != std::string::npos) stop_run(Failure::kBadFileName, Site::kFileName);
  return upper_ascii(name);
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

std::optional<FileNames> obtain_names(Console& console, const CommandLine& command,
                                      const NamePrompts& prompts, bool output_too) {
  std::optional<std::string> input = obtain_name(console, command.input_name, prompts.input);
  if (!input) return std::nullopt;
  if (!output_too) return FileNames{std::move(*input), {}};
  std::optional<std::string> output = obtain_name(console, command.output_name, prompts.output);
  if (!output) return std::nullopt;
  return FileNames{std::move(*input), std::move(*output)};
}

}  // namespace quill
