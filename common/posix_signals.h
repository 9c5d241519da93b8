// The terminal on standard input and the signals of a run: the two places
// where the process meets events from outside its flow. Kept apart from the
// file calls because signal handlers share state with them; only that state
// is global.
//
//   - Raw key input (between begin_key_input and end_key_input): keys one
//     at a time, no echo, Ctrl-C as a byte. SIGINT then only marks an
//     interrupt, and the terminal is restored on every way out, also when
//     a signal ends the process.
//   - Deferred termination (between begin_deferred_termination and
//     end_deferred_termination): SIGINT, SIGTERM, SIGHUP and SIGQUIT are
//     only marked, so that the run can cut its packet back to whole
//     messages before it ends by the signal.
#ifndef QUILL_COMMON_POSIX_SIGNALS_H_
#define QUILL_COMMON_POSIX_SIGNALS_H_

#include <signal.h>

#include <cstddef>
#include <iterator>

namespace quill {

inline constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
inline constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The dispositions a run replaced, to put back when it is done with them.
struct SignalState {
  bool interrupt_watched = false;
  struct sigaction previous_interrupt {};
  bool fatal_watched = false;
  struct sigaction previous_fatal[std::size(kFatalSignals)]{};
  bool deferring = false;
  bool holding = false;  // deferred signals stop no operation
  struct sigaction previous_termination[std::size(kTerminationSignals)]{};
};

// A standard stream closed by the caller would otherwise be the number the
// next opened file gets, and console text would be written into it: each
// closed one is held open on /dev/null.
void hold_standard_streams_open();

// A console that cannot be written (a pipe whose reader is gone) and a file
// grown past the size limit then fail the call instead of killing the
// process: the run reports them, or carries on without the console.
void ignore_broken_pipes_and_file_limits();

void begin_key_input(SignalState& state, bool input_is_terminal);
void end_key_input(SignalState& state);
// Whether an interrupt arrived since the last call, which forgets it.
bool take_interrupt();
// Drops keys typed ahead on a terminal.
void discard_typeahead(bool input_is_terminal);

void begin_deferred_termination(SignalState& state);
// Puts the dispositions back. Returns the first termination that arrived
// in between, or 0.
int end_deferred_termination(SignalState& state);
// The first signal that asked to end the run since deferring began, or 0.
int pending_termination();
// Ends the process by the signal's default action.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace quill

#endif  // QUILL_COMMON_POSIX_SIGNALS_H_
