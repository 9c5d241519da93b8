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
  std::string name(given.find_first_not_of(' ') == std::string_view::npos ? std::string_view() : given);
  if (name.empty()) name = prompt_answer(console, prompt);
  if (name.empty()) return std::nullopt;
  // The file system would end the name at the NUL and open another file.
  if (name.find('\0') != std::string::npos) stop_run(Failure::kBadFileName, Site::kFileName);
  return upper_ascii(name);
}

}  // namespace

CommandLine split_command_line(const std::vector<std::string>& arguments) {
  CommandLine command;
  if (arguments.size() > 0) command.input_name = checked(arguments[0]);
  if (arguments.size() > 1) command.output_name = checked(arguments[1]);
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (i > 2) command.rest.push_back(' ');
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

std::optional<FileNames> obtain_names(Console& console, const CommandLine& command,
                                      const NamePrompts& prompts) {
  std::optional<std::string> input = obtain_name(console, command.input_name, prompts.input);
  if (!input) return std::nullopt;
  std::optional<std::string> output = obtain_name(console, command.output_name, prompts.output);
  if (!output) return std::nullopt;
  return FileNames{std::move(*input), std::move(*output)};
}

}  // namespace quill
