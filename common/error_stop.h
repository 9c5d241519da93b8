// The one way a run ends on failure, and the exit statuses.
#ifndef QUILL_COMMON_ERROR_STOP_H_
#define QUILL_COMMON_ERROR_STOP_H_

#include <functional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/stop.h"

namespace quill {

inline constexpr int kExitSuccess = 0;
// A failure must not pass for success in the scripts that run these tools.
inline constexpr int kExitFailure = 1;

// "<message> in line <step> of module <module> at address <ssss>:<oooo>"
std::string stop_line(std::string_view module, const RunStop& stop);

// Runs `body` and returns its exit status. A failure inside it ends the run
// here: the stop line on the console (not for *Break*, which is already
// shown), then `close_files` (which writes out what is pending, its own
// failures ignored), then, when both standard streams are terminals, a key
// press is awaited. Exhausted memory counts as a failure at `storage_site`.
int run_with_error_stop(Console& console, std::string_view module, Site storage_site,
                        const std::function<int()>& body, const std::function<void()>& close_files);

}  // namespace quill

#endif  // QUILL_COMMON_ERROR_STOP_H_
