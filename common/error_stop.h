// The one way a run ends on failure.
#ifndef QUILL_COMMON_ERROR_STOP_H_
#define QUILL_COMMON_ERROR_STOP_H_

#include <new>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "common/console.h"
#include "common/exit_status.h"
#include "common/stop.h"

namespace quill {

// "<message> in line <step> of module <module> at address <ssss>:<oooo>"
std::string stop_line(std::string_view module, const RunStop& stop);
// The same into `out`, without taking memory; returns its length (cut to
// fit `size`).
std::size_t format_stop_line(char* out, std::size_t size, std::string_view module, const RunStop& stop);

// Where a run is, for the error stop to tell: the program's names, and the
// state of the run that tells which file a failure concerns.
struct StopContext {
  std::string_view module;           // as the stop line names it: "QUILLPACK"
  std::string_view program;          // as the line on standard error does: "quillpack"
  Site storage_site;                 // where exhausted memory is reported
  const FileNames* names = nullptr;  // empty until the names are obtained
  // The number of the reply text's line being read, asked of the run (0:
  // none); it may read the text again, with signals held.
  long (*reply_line)(void* run) = nullptr;
  void* run = nullptr;
};

// The line on standard error for a stop: "<program>: <file>, line <n>:
// <message>", the file and line only where the stop concerns them.
std::size_t format_diagnostic(char* out, std::size_t size, const StopContext& context, const RunStop& stop);

// The error stop: the stop line on the console (not for *Break*, which is
// already shown) and its diagnostic on standard error, then `close_files`
// (which writes out what is pending, its own failures ignored), then, when
// both standard streams are terminals, a key press is awaited. Signals that
// arrive meanwhile wait until the files are in order, and then end the
// run. It needs no memory of its own, so that it also serves a run that has
// run out.
int error_stop(Console& console, const StopContext& context, const RunStop& stop, void (*close_files)(void*),
               void* files);
// A run ended by a signal: the files are put in order, whatever signals
// follow, then the first signal ends the process.
int signal_stop(Console& console, int signal_number, void (*close_files)(void*), void* files);

// Runs `body` and returns its exit status; a failure inside it ends the run
// through the error stop.
template <typename Body, typename CloseFiles>
int run_with_error_stop(Console& console, const StopContext& context, Body body, CloseFiles close_files) {
  void (*close)(void*) = [](void* files) { (*static_cast<CloseFiles*>(files))(); };
  try {
    const int status = body();
    release_console(console);
    return status;
  } catch (const RunStop& stop) {
    return error_stop(console, context, stop, close, &close_files);
  } catch (const SignalStop& stop) {
    return signal_stop(console, stop.signal_number(), close, &close_files);
  } catch (const std::bad_alloc&) {
    return error_stop(console, context, RunStop(Failure::kOutOfMemory, context.storage_site), close,
                      &close_files);
  }
}

}  // namespace quill

#endif  // QUILL_COMMON_ERROR_STOP_H_
