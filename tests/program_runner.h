// Runs a built program the way a user would: in a folder of its own, with
// bytes on standard input, and collects what it prints and its exit status.
#ifndef QUILL_TESTS_PROGRAM_RUNNER_H_
#define QUILL_TESTS_PROGRAM_RUNNER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quill::testing {

struct RunResult {
  std::string output;  // standard output
  int status = -1;     // exit status, or 128 + signal
};

struct RunOptions {
  std::string input;          // standard input
  bool close_input = false;   // standard input closed instead
  bool close_output = false;  // standard output closed (nothing is collected)
  std::vector<std::string> prefix;  // run through this command (for example setpriv ...)
};

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const RunOptions& options = {});

// Prefixes for RunOptions::prefix.
// Files the program writes are limited to `bytes`: a write that passes the
// limit fails as on a full disk, once the bytes below it are on disk.
std::vector<std::string> file_size_limit(std::size_t bytes);
// Runs the program as an ordinary user when the tests run as root, who may
// read anything. Nothing when that cannot be done.
std::optional<std::vector<std::string>> unprivileged();

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_PROGRAM_RUNNER_H_
