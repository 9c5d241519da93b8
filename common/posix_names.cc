/*
 * Builds a path from left to right, looking each component up in the folder resolved so far, so a
 * folder found under another case is used for what follows. Two lstat probes come first; the
 * folder is listed only when both find nothing. A folder that cannot be listed leaves the
 * component as typed.
 */
#include "common/posix_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include "common/text.h"

namespace quill {
namespace {

// By lstat, a symbolic link counts as an entry even when its target is missing.
bool entry_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string join_path(const std::string& directory, std::string_view entry) {
  // An empty directory means a relative name; a "/" put before it would make it absolute.
  if (directory.empty()) return std::string(entry);
  if (directory.back() == '/') return directory + std::string(entry);
  return directory + "/" + std::string(entry);
}

// The entry of `directory` to use for `wanted` when no entry has exactly that name.
std::string entry_ignoring_case(const std::string& directory, std::string_view wanted) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::string(wanted);
  std::string best;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    // readdir promises no order, so the smallest match is kept: "Data" wins over "dATA" whichever
    // comes first.
    if (equal_ignoring_case(name, wanted) && (!found || name < best)) {
      // Copied, because `name` points into an entry that the next readdir may overwrite.
      best = std::string(name);
      found = true;
    }
  }
  closedir(listing);
  return found ? best : std::string(wanted);
}

}  // namespace

std::string resolve_name(std::string_view name) {
  std::string resolved;
  std::size_t at = 0;
  while (at < name.size() && name[at] == '/') {
    resolved.push_back('/');
    ++at;
  }
  while (at < name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(at, end - at);
    if (component == "." || component == "..") {
      resolved = join_path(resolved, component);
    } else if (!component.empty()) {
      const std::string exact = join_path(resolved, component);
      const std::string upper = join_path(resolved, upper_ascii(component));
      if (entry_exists(exact)) {
        resolved = exact;
      } else if (entry_exists(upper)) {
        resolved = upper;
      } else {
        resolved = join_path(resolved, entry_ignoring_case(resolved, component));
      }
    }
    // Keep every separator of the name, a trailing one included.
    while (end < name.size() && name[end] == '/') {
      // join_path then adds no second "/": "a//b" stays "a//b".
      resolved.push_back('/');
      ++end;
    }
    at = end;
  }
  return resolved;
}

}  // namespace quill
