#include "common/error_stop.h"

#include <algorithm>
#include <cstdio>

namespace quill {
namespace {

// The stop line, made without taking memory: it is also shown when there
// is none left.
struct StopLine {
  char text[160];
  std::size_t length;
};

StopLine make_stop_line(std::string_view module, const RunStop& stop) {
  StopLine line;
  line.length = format_stop_line(line.text, sizeof line.text, module, stop);
  return line;
}

void close_quietly(void (*close_files)(void*), void* files) {
  try {
    close_files(files);
  } catch (...) {
    // The run is already ending for the first failure; that one is reported.
  }
}

}  // namespace

std::size_t format_stop_line(char* out, std::size_t size, std::string_view module, const RunStop& stop) {
  const std::string_view message = failure_message(stop.failure());
  const int length = std::snprintf(out, size, "%.*s in line %d of module %.*s at address %04X:%04X",
                                   static_cast<int>(message.size()), message.data(), site_step(stop.site()),
                                   static_cast<int>(module.size()), module.data(), site_segment(stop.site()),
                                   site_offset(stop.site()));
  if (length < 0 || size == 0) return 0;
  return std::min(static_cast<std::size_t>(length), size - 1);
}

std::string stop_line(std::string_view module, const RunStop& stop) {
  const StopLine line = make_stop_line(module, stop);
  return std::string(line.text, line.length);
}

int error_stop(Console& console, std::string_view module, const RunStop& stop, void (*close_files)(void*),
               void* files) {
  if (stop.failure() != Failure::kBreak) {
    const StopLine line = make_stop_line(module, stop);
    write_console(console, kConsoleLineEnd);
    write_console(console, std::string_view(line.text, line.length));
    write_console(console, kConsoleLineEnd);
  }
  flush_console(console);
  close_quietly(close_files, files);
  // A signal that came while the files were put in order ends the run now.
  console.platform->end_deferred_termination();
  if (console.input_is_terminal && console.output_is_terminal) {
    try {
      wait_for_key(console);
    } catch (...) {
    }
  }
  flush_console(console);
  return kExitFailure;
}

int signal_stop(Console& console, int signal_number, void (*close_files)(void*), void* files) {
  close_quietly(close_files, files);
  console.platform->end_deferred_termination();
  console.platform->end_by_signal(signal_number);
  return kExitSignalBase + signal_number;
}

}  // namespace quill
