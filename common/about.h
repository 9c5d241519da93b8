// What a program tells about itself: its usage and its version, asked for
// with "--help" or "--version" as the whole command line. Any other command
// line, "--help" among other words included, is an ordinary run, so that a
// file may still be called after any word.
#ifndef QUILL_COMMON_ABOUT_H_
#define QUILL_COMMON_ABOUT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct AboutProgram {
  std::string_view name;     // as typed, "quillpack"
  std::string_view version;  // "1.0.0"
  std::string_view usage;    // the --help text, ending in a line end
};

// The text to print instead of running, or nothing when the arguments ask
// for a run.
std::optional<std::string> about_request(const std::vector<std::string>& arguments,
                                         const AboutProgram& about);

// Writes the text to standard output: 0, or 1 when it could not be written.
int print_about(std::string_view text);

}  // namespace quill

#endif  // QUILL_COMMON_ABOUT_H_
