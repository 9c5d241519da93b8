/*
 * Settles what can end a run before any work: a bad option, or a request for the usage or the
 * version. The caller goes on only when it gets a command line back; otherwise it exits with
 * `status`.
 */
#include "common/about.h"

#include "common/exit_status.h"

namespace quill {

std::optional<CommandLine> read_command_line(Platform& platform, const std::vector<std::string>& arguments,
                                             const AboutProgram& about, int& status) {
  CommandLine command = parse_command_line(arguments, about.options);
  // Checked before help and version, so a bad option wins over --help. `unknown_option` also names
  // a known option whose value is missing.
  if (!command.unknown_option.empty()) {
    status = usage_error(platform, about,
                         (command.value_missing ? "option '" + command.unknown_option + "' needs a value"
                                                : "unknown option '" + command.unknown_option + "'"));
    return std::nullopt;
  }
  if (command.has(Option::kHelp) || command.has(Option::kVersion)) {
    // Given both options, the usage is told and the version is not.
    const std::string text = command.has(Option::kHelp)
                                 ? std::string(about.usage)
                                 : std::string(about.name) + " " + std::string(kVersion) + "\n";
    // A text that never arrived (a full disk, a closed pipe) is no success.
    status = platform.write_output(text.data(), text.size()) ? kExitSuccess : kExitFailure;
    return std::nullopt;
  }
  return command;
}

int usage_error(Platform& platform, const AboutProgram& about, std::string_view what) {
  const std::string name(about.name);
  platform.write_errors(name + ": " + std::string(what) + "\nTry '" + name + " --help'.\n");
  return kExitUsage;
}

}  // namespace quill
