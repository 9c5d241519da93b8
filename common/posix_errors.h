// What a failed system call means for the user: the errno values of file
// operations, each mapped to the one message the run stops with.
#ifndef QUILL_COMMON_POSIX_ERRORS_H_
#define QUILL_COMMON_POSIX_ERRORS_H_

#include <string_view>

#include "common/stop.h"

namespace quill {

Failure failure_for_errno(int error);

// Stops the run for a failed call; `error` is its errno.
[[noreturn]] void stop_for_errno(int error, Site site);

// The failure of an open of `path`: a missing file and a missing folder on
// its way read differently.
Failure failure_for_open_error(int error, std::string_view path);

}  // namespace quill

#endif  // QUILL_COMMON_POSIX_ERRORS_H_
