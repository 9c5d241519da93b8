#include "common/error_stop.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"

namespace quill {
namespace {

constexpr std::size_t kDiagnosticSize = kMaxTextLength + 256;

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

// From here on the run only puts its files in order: a signal waits until
// that is done.
void hold_signals(Platform& platform) {
  platform.begin_deferred_termination();
  platform.hold_termination();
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

std::size_t format_diagnostic(char* out, std::size_t size, const StopContext& context, const RunStop& stop) {
  std::string_view file;
  long line = 0;
  if (context.names != nullptr) {
    switch (site_info(stop.site()).concern) {
      case Concern::kNone: break;
      case Concern::kInput: file = context.names->input_name; break;
      case Concern::kOutput: file = context.names->output_name; break;
      case Concern::kReplyText:
        line = context.reply_line != nullptr ? context.reply_line(context.run) : 0;
        if (line > 0) file = context.names->input_name;
        break;
    }
  }
  char where[48] = "";
  if (line > 0) std::snprintf(where, sizeof where, ", line %ld", line);
  const std::string_view message = failure_message(stop.failure());
  const std::string& detail = stop.detail();
  const int length = std::snprintf(
      out, size, "%.*s: %.*s%s%s%.*s%s%.*s%s\n", static_cast<int>(context.program.size()),
      context.program.data(), static_cast<int>(file.size()), file.data(), where, file.empty() ? "" : ": ",
      static_cast<int>(message.size()), message.data(), detail.empty() ? "" : " (",
      static_cast<int>(detail.size()), detail.data(), detail.empty() ? "" : ")");
  if (length < 0 || size == 0) return 0;
  return std::min(static_cast<std::size_t>(length), size - 1);
}

int error_stop(Console& console, const StopContext& context, const RunStop& stop, void (*close_files)(void*),
               void* files) {
  hold_signals(*console.platform);
  // What the console held goes out with the stop, unless standard output
  // is a file of the run's (then nothing goes there).
  console.holds_output = false;
  if (stop.failure() != Failure::kBreak && console.shows_stop_line) {
    const StopLine line = make_stop_line(context.module, stop);
    write_console(console, kConsoleLineEnd);
    write_console(console, std::string_view(line.text, line.length));
    write_console(console, kConsoleLineEnd);
  }
  flush_console(console);
  // Also where a script sees it when the console goes elsewhere; before the
  // files are closed, since the reply text may be read again for its line
  // number. A name is at most a text long.
  char diagnostic[kDiagnosticSize];
  // Never into a file of the run's, when standard error is one.
  bool errors_are_a_run_file = false;
  try {
    const auto is_errors = [&](const std::string& path) {
      return !path.empty() && path != kStandardStreamName && console.platform->is_standard_error(path);
    };
    errors_are_a_run_file = context.names != nullptr &&
                            (is_errors(context.names->input_path) || is_errors(context.names->output_path));
  } catch (...) {
    // (Looking the name up may take memory that is not there.)
  }
  // Shown there only when it is not shown twice, unless the console does
  // not show the stop.
  const bool told_apart = console.platform->errors_apart() || !console.shows_stop_line;
  if (told_apart && !errors_are_a_run_file) {
    console.platform->write_errors(
        std::string_view(diagnostic, format_diagnostic(diagnostic, sizeof diagnostic, context, stop)));
  }
  close_quietly(close_files, files);
  // A signal that came while the files were put in order ends the run now.
  console.platform->end_deferred_termination();
  if (console.input_is_terminal && console.output_is_terminal && console.shows_lines) {
    try {
      wait_for_key(console);
    } catch (...) {
    }
  }
  flush_console(console);
  return kExitFailure;
}

int signal_stop(Console& console, int signal_number, void (*close_files)(void*), void* files) {
  hold_signals(*console.platform);
  close_quietly(close_files, files);
  // The signal thrown is the one pending: this ends the run by it.
  console.platform->end_deferred_termination();
  return kExitSignalBase + signal_number;
}

}  // namespace quill
