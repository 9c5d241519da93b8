// What a program tells about itself: its usage (-h, --help), its version
// (-V, --version), and what is wrong with a command line it does not take.
// These go out as they are, LF ending each line, as Unix tools write them:
// the usage and the version to standard output, a usage error to standard
// error.
#ifndef QUILL_COMMON_ABOUT_H_
#define QUILL_COMMON_ABOUT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/platform.h"

namespace quill {

struct AboutProgram {
  std::string_view name;   // as typed, "quillpack"
  std::string_view usage;  // the --help text
  std::span<const OptionSpec> options;
};

// The version both programs tell.
inline constexpr std::string_view kVersion = QUILL_VERSION;

// The command line of a run, or nothing when the run is over before it
// began, with its exit status in `status`: the usage or the version told
// (0, or 1 when it could not be written), or an option not known (2).
std::optional<CommandLine> read_command_line(Platform& platform, const std::vector<std::string>& arguments,
                                             const AboutProgram& about, int& status);

// Tells "<name>: <what>" and how to get the usage on standard error, and
// returns the exit status of a usage error.
int usage_error(Platform& platform, const AboutProgram& about, std::string_view what);

}  // namespace quill

#endif  // QUILL_COMMON_ABOUT_H_
