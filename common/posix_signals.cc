#include "common/posix_signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quill {
namespace {

// ---- State shared with the signal handlers --------------------------------

// The settings found when raw key input began; restored on every way out.
struct termios saved_terminal;
volatile sig_atomic_t terminal_is_raw = 0;
volatile sig_atomic_t interrupt_arrived = 0;
volatile sig_atomic_t termination_signal = 0;

void restore_terminal() {
  if (terminal_is_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);  // keys typed ahead stay
    terminal_is_raw = 0;
  }
}

// The signal's default action from here on.
void restore_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
}

extern "C" void on_fatal_signal(int signal_number) {
  restore_terminal();
  // Then the default action, as if we had never been here.
  restore_default_action(signal_number);
  raise(signal_number);
}

extern "C" void on_interrupt(int) { interrupt_arrived = 1; }

extern "C" void on_termination(int signal_number) {
  if (termination_signal == 0) termination_signal = signal_number;
}

// No SA_RESTART: a call waiting for input or output must return, so that
// the run can see what arrived. A signal that whoever started us chose to
// ignore (nohup, a background job) stays ignored.
void install(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal_number, &action, previous);
  if (previous->sa_handler == SIG_IGN) sigaction(signal_number, previous, nullptr);
}

}  // namespace

void hold_standard_streams_open() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      const int placeholder = open("/dev/null", O_RDWR);
      if (placeholder != stream && placeholder >= 0) close(placeholder);
    }
  }
}

void ignore_broken_pipes_and_file_limits() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void begin_key_input(SignalState& state, bool input_is_terminal) {
  interrupt_arrived = 0;
  if (!state.interrupt_watched) {
    install(SIGINT, on_interrupt, &state.previous_interrupt);
    state.interrupt_watched = true;
  }

  if (!input_is_terminal || terminal_is_raw) return;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    install(kFatalSignals[i], on_fatal_signal, &state.previous_fatal[i]);
  }
  state.fatal_watched = true;
  struct termios raw = saved_terminal;
  // Keys one at a time, no echo, Ctrl-C as a byte, Enter as CR.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_is_raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminal_is_raw = 0;
}

void end_key_input(SignalState& state) {
  restore_terminal();
  if (state.fatal_watched) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
      sigaction(kFatalSignals[i], &state.previous_fatal[i], nullptr);
    }
    state.fatal_watched = false;
  }
  if (state.interrupt_watched) {
    sigaction(SIGINT, &state.previous_interrupt, nullptr);
    state.interrupt_watched = false;
  }
  interrupt_arrived = 0;
}

bool take_interrupt() {
  if (!interrupt_arrived) return false;
  interrupt_arrived = 0;
  return true;
}

void discard_typeahead(bool input_is_terminal) {
  if (input_is_terminal) tcflush(STDIN_FILENO, TCIFLUSH);
}

void begin_deferred_termination(SignalState& state) {
  if (state.deferring) return;
  termination_signal = 0;
  state.holding = false;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    install(kTerminationSignals[i], on_termination, &state.previous_termination[i]);
  }
  state.deferring = true;
}

int end_deferred_termination(SignalState& state) {
  if (!state.deferring) return 0;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    sigaction(kTerminationSignals[i], &state.previous_termination[i], nullptr);
  }
  state.deferring = false;
  state.holding = false;
  const int signal_number = termination_signal;
  termination_signal = 0;
  return signal_number;
}

int pending_termination() { return termination_signal; }

void end_by_signal(int signal_number) {
  restore_terminal();
  restore_default_action(signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  // A signal whose default is to be ignored would land here.
  _exit(128 + signal_number);
}

}  // namespace quill
