#include "common/about.h"

#include <cstdio>

namespace quill {

std::optional<std::string> about_request(const std::vector<std::string>& arguments,
                                         const AboutProgram& about) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments.front() == "--help") return std::string(about.usage);
  if (arguments.front() == "--version") {
    return std::string(about.name) + " " + std::string(about.version) + "\n";
  }
  return std::nullopt;
}

int print_about(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // A help text that never arrived (a full disk, a closed pipe) is no success.
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace quill
