// File names as users type them, written for a file system that ignores
// case (the programs show them in upper case), found on one that does not.
//
// A name is resolved one "/"-separated component at a time: an entry of
// exactly that name is used, otherwise one of its upper-case form,
// otherwise the first entry (in byte order) whose name matches ignoring
// ASCII case; a component that matches nothing stays as it is, so a new
// file is created under the name as typed. ".", ".." and every "/" of the
// name are kept as they are.
#ifndef QUILL_COMMON_POSIX_NAMES_H_
#define QUILL_COMMON_POSIX_NAMES_H_

#include <string>
#include <string_view>

namespace quill {

// The path a name opens.
std::string resolve_name(std::string_view name);

}  // namespace quill

#endif  // QUILL_COMMON_POSIX_NAMES_H_
