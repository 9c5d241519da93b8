// Runs a built program the way a user would: in a folder of its own, with
// bytes on standard input, and collects what it prints and its exit status.
// The program gets the signal dispositions a shell gives it: nothing that
// the test process ignores is ignored for the program.
#ifndef QUILL_TESTS_PROGRAM_RUNNER_H_
#define QUILL_TESTS_PROGRAM_RUNNER_H_

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/temp_folder.h"

namespace quill::testing {

struct RunResult {
  std::string output;  // standard output
  std::string errors;  // standard error
  int status = -1;     // exit status, or 128 + signal
};

struct RunOptions {
  std::string input;          // standard input
  bool close_input = false;   // standard input closed instead
  bool close_output = false;  // standard output closed (nothing is collected)
  // Standard output sent to this file of the folder instead (nothing is
  // collected), created or cut (as `>FILE`), or appended to (as `>>FILE`).
  std::string output_file;
  bool append_output = false;
  // Standard error goes where standard output goes (the same open file).
  bool errors_to_output = false;
  // Standard error sent to this file of the folder instead (nothing is
  // collected), opened for appending: as `2>>FILE`.
  std::string errors_file;
  // The test stops reading standard output after this many bytes and closes
  // its end, as `| head -c N` does; 0: reads all.
  std::size_t output_limit = 0;
  std::vector<std::string> prefix;  // run through this command (for example setpriv ...)
  // Under QUILL_TEST_WRAPPER, as the programs are; false for the system's
  // own tools (zip, unzip), which the test only uses.
  bool wrapped = true;
  // Variables set for the program, over those of the test. The locale is
  // C unless a test asks for another, so that no test depends on the
  // locale of the machine it runs on.
  std::vector<std::string> environment = {"LC_ALL=C"};
};

// A program started and still running: the test feeds its input piece by
// piece and watches what it does.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, const RunOptions& options = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Writes to its standard input (all of it, unless the program stops reading).
  void feed(std::string_view bytes);
  void close_input();
  // Waits until standard output holds `text`; false after the time.
  bool wait_for_output(std::string_view text, int milliseconds = 5000);
  // Waits until the program has taken everything fed so far and sleeps,
  // waiting for more; false after the time.
  bool wait_until_input_taken(int milliseconds = 5000);
  void send_signal(int signal_number);
  pid_t pid() const { return child_; }
  // Closes its input (unless told not to: then the program must end of
  // itself), collects the rest of its output and waits for its end.
  RunResult finish(bool close_input_first = true);

 private:
  void collect(int from, std::string& into, std::size_t limit);

  pid_t child_ = -1;
  int to_child_ = -1;
  std::mutex mutex_;
  std::string output_;
  std::string errors_;
  std::thread output_reader_;
  std::thread error_reader_;
  bool finished_ = false;
  RunResult result_;
};

// Whether the programs run under a wrapper (QUILL_TEST_WRAPPER, such as
// valgrind), which a file size or memory limit would hit as well.
bool programs_are_wrapped();

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const RunOptions& options = {});

// Prefixes for RunOptions::prefix.
// Files the program writes are limited to `bytes`, as by `ulimit -f`.
std::vector<std::string> file_size_limit(std::size_t bytes);
// The program's memory is limited, as by `ulimit -v` (address space) or
// `ulimit -d` (data).
std::vector<std::string> address_space_limit(std::size_t bytes);
std::vector<std::string> data_limit(std::size_t bytes);
// Runs the program as an ordinary user when the tests run as root, who may
// read anything. Nothing when that cannot be done.
std::optional<std::vector<std::string>> unprivileged();

}  // namespace quill::testing

#endif  // QUILL_TESTS_PROGRAM_RUNNER_H_
