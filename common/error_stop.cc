#include "common/error_stop.h"

#include <cstdio>
#include <new>

namespace quill {

std::string stop_line(std::string_view module, const RunStop& stop) {
  char place[64];
  std::snprintf(place, sizeof place, " in line %d of module ", site_step(stop.site()));
  char address[32];
  std::snprintf(address, sizeof address, " at address %04X:%04X", site_segment(stop.site()),
                site_offset(stop.site()));
  std::string line(failure_message(stop.failure()));
  line += place;
  line += module;
  line += address;
  return line;
}

namespace {

int error_stop(Console& console, std::string_view module, const RunStop& stop,
               const std::function<void()>& close_files) {
  if (stop.failure() != Failure::kBreak) {
    write_console(console, kConsoleLineEnd);
    write_console(console, stop_line(module, stop));
    write_console(console, kConsoleLineEnd);
  }
  flush_console(console);
  try {
    close_files();
  } catch (...) {
    // The run is already ending for the first failure; that one is reported.
  }
  if (console.input_is_terminal && console.output_is_terminal) {
    try {
      wait_for_key(console);
    } catch (...) {
    }
  }
  flush_console(console);
  return kExitFailure;
}

}  // namespace

int run_with_error_stop(Console& console, std::string_view module, Site storage_site,
                        const std::function<int()>& body, const std::function<void()>& close_files) {
  try {
    const int status = body();
    flush_console(console);
    return status;
  } catch (const RunStop& stop) {
    return error_stop(console, module, stop, close_files);
  } catch (const std::bad_alloc&) {
    return error_stop(console, module, RunStop(Failure::kOutOfMemory, storage_site), close_files);
  }
}

}  // namespace quill
