/*
 * Starts a program with its standard streams on pipes or files, lets a test drive it while it
 * runs, and gathers its output and exit status. The constructor builds the command line,
 * descriptors, signal state and environment, then spawns; reader threads drain the output pipes
 * into strings, so the child does not block on a full pipe while the test feeds it. The mutex
 * guards those strings until finish has reaped the child and joined the threads. run_program
 * strings the steps together for the simple case: start, feed, close the input, finish.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quill::testing {
namespace {

// QUILL_TEST_WRAPPER, a command split at blanks, runs each program (for
// example under valgrind); the programs themselves read only the locale's
// variables.
std::vector<std::string> wrapper_words() {
  // An unset variable gives an empty list, which programs_are_wrapped takes as no wrapper.
  // Splitting is at whitespace alone, so quotes in the value do not group words.
  std::vector<std::string> words;
  const char* wrapper = std::getenv("QUILL_TEST_WRAPPER");
  std::istringstream in(wrapper != nullptr ? wrapper : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(int milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// The state letter of a process in /proc: 'R' running, 'S' sleeping, ...
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself contain blanks or a ')', so the search
  // runs from the end: in "7 (a) b) S 1" the last ')' is followed by a blank and then S. A process
  // that is gone leaves the line empty and gives '?'.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& folder, const RunOptions& options) {
  // The test itself must survive feeding a program that has stopped
  // reading; the program gets the default back below.
  signal(SIGPIPE, SIG_IGN);
  // -1 marks a pipe that was not made; the closing loops and the reader start-up below test for
  // it.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  const bool collect_output = !options.close_output && options.output_file.empty();
  if (pipe(input) != 0 || (collect_output && pipe(output) != 0) ||
      (!options.errors_to_output && options.errors_file.empty() && pipe(errors) != 0)) {
    throw std::runtime_error("pipe");
  }

  // The order is prefix, wrapper, program, arguments: a limit set by the prefix therefore covers
  // the wrapper too.
  std::vector<std::string> words = options.prefix;
  if (options.wrapped) {
    const std::vector<std::string> wrapper = wrapper_words();
    words.insert(words.end(), wrapper.begin(), wrapper.end());
  }
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added. The folder change comes first so that relative
  // output and error file names are opened inside the folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (options.close_input) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  }
  if (options.close_output) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else if (!options.output_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(),
                                     O_WRONLY | O_CREAT | (options.append_output ? O_APPEND : O_TRUNC), 0666);
  } else {
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  }
  if (options.errors_to_output) {
    // This has to follow the standard output actions, since it copies whatever descriptor 1 is by
    // then. Sharing one open file also shares its offset, so the two streams do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else if (!options.errors_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errors_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0666);
  } else {
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  }
  // The child drops the original pipe ends once they are copied. If it kept input[1], it would
  // hold a writer to its own standard input and would not see end of file when the test closes its
  // end.
  for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) {
    if (fd >= 0) posix_spawn_file_actions_addclose(&actions, fd);
  }

  // What a shell hands over: default dispositions and nothing blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&defaults, s);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags posix_spawn ignores the signal set and mask given above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The test's environment with the options' variables in place of its own.
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    // The name is compared together with its '=', so a given LC_ALL=C replaces the test's LC_ALL
    // but leaves a variable named LC alone.
    const std::string_view name(*v, std::string_view(*v).find('='));
    bool replaced = false;
    for (const std::string& given : options.environment)
      replaced = replaced || given.starts_with(std::string(name) + "=");
    if (!replaced) variables.emplace_back(*v);
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  // The p variant searches PATH, which lets prefixes name bare commands such as prlimit. Failure
  // comes back as the return value, checked after the cleanup.
  const int spawned = posix_spawnp(&child_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent gives up the child's ends: a reader sees end of file only when no write end is left
  // open, and feed gets an error only when no read end is.
  for (int fd : {input[0], output[1], errors[1]}) {
    if (fd >= 0) close(fd);
  }
  if (spawned != 0) throw std::runtime_error("cannot start " + words.front());
  to_child_ = input[1];
  if (options.close_input) close_input();
  if (output[0] >= 0) {
    output_reader_ =
        std::thread([this, fd = output[0], limit = options.output_limit] { collect(fd, output_, limit); });
  }
  if (errors[0] >= 0) {
    error_reader_ = std::thread([this, fd = errors[0]] { collect(fd, errors_, 0); });
  }
}

RunningProgram::~RunningProgram() {
  // A test that leaves early, as on a failed ASSERT, still has a live child and joinable threads.
  // Destroying a joinable std::thread would terminate the test process, so the child is killed and
  // finish reaps and joins.
  if (!finished_) {
    kill(child_, SIGKILL);
    finish();
  }
}

void RunningProgram::collect(int from, std::string& into, std::size_t limit) {
  char buffer[65536];
  std::size_t taken = 0;
  for (;;) {
    // Each read asks for no more than what remains of the limit: with 20 and a first read of 12,
    // the next asks for 8. The loop ends on reaching the limit, so this never becomes a zero-byte
    // read.
    const std::size_t wanted = limit == 0 ? sizeof buffer : std::min(sizeof buffer, limit - taken);
    const ssize_t got = read(from, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    taken += static_cast<std::size_t>(got);
    {
      // The lock is held for the append, not for the blocking read, so wait_for_output can look at
      // the text while the program is silent.
      std::lock_guard<std::mutex> lock(mutex_);
      into.append(buffer, static_cast<std::size_t>(got));
    }
    if (limit != 0 && taken >= limit) break;
  }
  close(from);
}

void RunningProgram::feed(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && to_child_ >= 0) {
    // A write may take just part of the bytes, hence the loop. It blocks while the pipe is full,
    // and after the reader has gone it fails instead of killing the test, because SIGPIPE is
    // ignored.
    const ssize_t put = write(to_child_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;  // the program has stopped reading
    done += static_cast<std::size_t>(put);
  }
}

void RunningProgram::close_input() {
  if (to_child_ >= 0) close(to_child_);
  // Resetting to -1 makes repeated calls harmless; finish may call this twice.
  to_child_ = -1;
}

bool RunningProgram::wait_for_output(std::string_view text, int milliseconds) {
  const auto deadline = deadline_after(milliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The whole text is searched each time, since the wanted words may arrive split over two
      // reads.
      if (output_.find(text) != std::string::npos) return true;
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool RunningProgram::wait_until_input_taken(int milliseconds) {
  const auto deadline = deadline_after(milliseconds);
  int quiet_polls = 0;
  while (quiet_polls < 3) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int waiting = 0;
    if (to_child_ >= 0 && ioctl(to_child_, FIONREAD, &waiting) != 0) waiting = 0;
    // An empty pipe alone is not enough, as the program may still be working on what it read, so
    // it must be asleep too. Three such polls in a row are required, and one busy poll starts the
    // count again, which filters out brief sleeps. A program that has ended is not in state S, so
    // the wait runs out and gives false.
    quiet_polls = waiting == 0 && process_state(child_) == 'S' ? quiet_polls + 1 : 0;
  }
  return true;
}

void RunningProgram::send_signal(int signal_number) { kill(child_, signal_number); }

RunResult RunningProgram::finish(bool close_input_first) {
  // The child can be reaped just once, so later calls return the stored result.
  if (finished_) return result_;
  if (close_input_first) close_input();
  int wait_status = 0;
  while (waitpid(child_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  close_input();
  // The readers are joined before the strings are copied: output still in the pipes is then
  // complete, and no lock is needed. A child ended by SIGTERM (15) gives status 143.
  if (output_reader_.joinable()) output_reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
  finished_ = true;
  result_.output = output_;
  result_.errors = errors_;
  result_.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result_;
}

bool programs_are_wrapped() { return !wrapper_words().empty(); }

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const RunOptions& options) {
  RunningProgram running(program, arguments, folder, options);
  // The output is taken as it comes, so the program never waits on it
  // while its input is fed.
  running.feed(options.input);
  running.close_input();
  return running.finish();
}

std::vector<std::string> file_size_limit(std::size_t bytes) {
  // The "--" ends prlimit's own options, so those of the program, such as --version, are passed on
  // to it.
  return {"prlimit", "--fsize=" + std::to_string(bytes), "--"};
}

std::vector<std::string> address_space_limit(std::size_t bytes) {
  return {"prlimit", "--as=" + std::to_string(bytes), "--"};
}

std::vector<std::string> data_limit(std::size_t bytes) {
  return {"prlimit", "--data=" + std::to_string(bytes), "--"};
}

std::optional<std::vector<std::string>> unprivileged() {
  // An empty list means no prefix is needed, because the tests already run unprivileged; nullopt
  // means root without the tool to drop its rights.
  if (geteuid() != 0) return std::vector<std::string>{};
  if (access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  return std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

}  // namespace quill::testing
