#include "common/command_line.h"

#include "common/stop.h"
#include "common/text.h"

namespace quill {

std::string command_text(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) text.push_back(' ');
    text.append(argument);
    if (text.size() > static_cast<std::size_t>(kMaxTextLength)) {
      stop_run(Failure::kOutOfStringSpace, Site::kCommandText);
    }
  }
  const std::size_t first_word = text.find_first_not_of(' ');
  text.erase(0, first_word == std::string::npos ? text.size() : first_word);
  return upper_ascii(text);
}

std::string_view take_word(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t blank = text.find(' ', start);
  if (blank == std::string_view::npos) {
    const std::string_view word = text.substr(start);
    text = {};
    return word;
  }
  const std::string_view word = text.substr(start, blank - start);
  text.remove_prefix(blank + 1);
  return word;
}

namespace {

std::optional<std::string> obtain_name(Console& console, std::string_view& command,
                                       std::string_view prompt) {
  std::string name(take_word(command));
  if (name.empty()) name = prompt_answer(console, prompt);
  if (name.empty()) return std::nullopt;
  // The file system would end the name at the NUL and open another file.
  if (name.find('\0') != std::string::npos) stop_run(Failure::kBadFileName, Site::kFileName);
  return upper_ascii(name);
}

}  // namespace

std::optional<FileNames> obtain_names(Console& console, std::string_view& command,
                                      const NamePrompts& prompts) {
  std::optional<std::string> input = obtain_name(console, command, prompts.input);
  if (!input) return std::nullopt;
  std::optional<std::string> output = obtain_name(console, command, prompts.output);
  if (!output) return std::nullopt;
  return FileNames{std::move(*input), std::move(*output)};
}

}  // namespace quill
