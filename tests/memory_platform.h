// A Platform held in memory: files are byte strings by name, standard input
// is a string given in advance, standard output is collected. Faults can be
// injected by name or by a byte budget for writes.
#ifndef QUILL_TESTS_MEMORY_PLATFORM_H_
#define QUILL_TESTS_MEMORY_PLATFORM_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/platform.h"

namespace quill {

// Files are found by name as the real platform finds them: the name as
// given, then its upper-case form, then ignoring case; a new one takes the
// name as given.
class MemoryPlatform : public Platform {
 public:
  std::map<std::string, std::string> files;
  // Opening one of these names stops the run with the failure given.
  std::map<std::string, Failure> open_failures;
  // Files with no length, read to their end, like pipes.
  std::set<std::string> streams;
  // The files standard output and standard error write to.
  std::string standard_output_name;
  std::string standard_error_name;
  bool deferring_termination = false;
  bool holding_termination = false;
  // Signals that arrive just before a write call to a file: the call with
  // that number (from 0) meets them. While termination is deferred and not
  // held, the first that arrived stops the call before it writes.
  std::map<int, int> signals_at_writes;  // call number -> signal number
  int write_calls = 0;
  int first_signal = 0;     // the first that arrived while deferring
  int ended_by_signal = 0;  // the signal the run ended by
  // Bytes that may still be written to files before "Disk full"; negative: no
  // limit. A write that passes it writes the bytes up to it, as a disk does.
  long long write_budget = -1;
  std::string input;
  std::size_t input_position = 0;
  std::size_t input_chunk = 4096;  // largest piece read_input hands out
  std::string output;
  std::string errors;                         // standard error
  std::vector<std::size_t> output_at_errors;  // how much output there was at each write to it
  bool errors_separate = true;                // standard error apart from standard output
  bool input_terminal = false;
  bool output_terminal = false;
  bool utf8_locale = false;
  ClockReading clock{2026, 12, 22, 14, 5, 30, 0};
  // Called after every write to a file, with the file's name.
  std::function<void(const std::string&)> after_write;
  int key_input_depth = 0;  // begin_key_input minus end_key_input
  int open_count = 0;       // files open now
  // The names the scratch files opened so far were beside, in turn ("" for
  // the temporary folder); opening one fails as told, when this is set.
  std::vector<std::string> scratch_beside;
  std::optional<Failure> scratch_failure;
  // Files another run holds locked.
  std::set<std::string> locked_elsewhere;
  // Files made durable, each until it is written again.
  std::set<std::string> durable;
  struct Rename {
    std::string from;
    std::string to;
    bool durable;  // `from` was durable
  };
  std::vector<Rename> renames;

  // The file a name opens, as a run would find it: for reading what a run
  // wrote whatever case it gave the name.
  std::string& file(std::string_view name) { return files[file_of(name)]; }
  std::string file_of(std::string_view name) const;

  bool input_is_terminal() override { return input_terminal; }
  bool output_is_terminal() override { return output_terminal; }
  bool output_is_file() override { return !standard_output_name.empty(); }
  bool locale_is_utf8() override { return utf8_locale; }
  long read_input(char* buffer, std::size_t size) override;
  bool write_output(const char* bytes, std::size_t size) override {
    output.append(bytes, size);
    return true;
  }
  bool errors_apart() override { return errors_separate; }
  void write_errors(std::string_view text) override {
    errors.append(text);
    output_at_errors.push_back(output.size());
  }
  void begin_key_input() override { ++key_input_depth; }
  void end_key_input() override { --key_input_depth; }
  void discard_typeahead() override {}

  int open_file(std::string_view name, OpenMode mode, Site site) override;
  // Standard input reads `input`; standard output as a file appends to `output`.
  int open_standard_stream(OpenMode mode, Site site) override;
  // A file under a name no test gives, beside another (noted in
  // `scratch_beside`), and gone once closed.
  int open_scratch_file(std::string_view beside, Site site) override;
  // A file named in `locked_elsewhere` is "File already open", to lock and
  // to open for writing alike.
  int lock_file(std::string_view name, Site site) override;
  void make_durable(int file, Site site) override;
  void rename_file(std::string_view from, std::string_view to, Site site) override;
  void remove_file(std::string_view name) override { files.erase(file_of(name)); }
  bool file_exists(std::string_view name) override { return files.contains(file_of(name)); }
  std::size_t read_file(int file, char* buffer, std::size_t size, Site site) override;
  void write_file(int file, const char* bytes, std::size_t size, Site site) override;
  std::size_t read_file_at(int file, std::uint64_t offset, char* buffer, std::size_t size,
                           Site site) override;
  void write_file_at(int file, std::uint64_t offset, const char* bytes, std::size_t size, Site site) override;
  std::optional<std::uint64_t> file_length(int file, Site site) override;
  void truncate_file(int file, std::uint64_t length) override;
  bool is_same_file(int file, std::string_view name) override;
  bool is_standard_output(std::string_view name) override;
  bool is_standard_error(std::string_view name) override;
  void close_file(int file) override;
  ClockReading read_clock() override { return clock; }
  void begin_deferred_termination() override;
  void hold_termination() override { holding_termination = true; }
  void end_deferred_termination() override;

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool open = false;
    bool scratch = false;
  };
  // How many of `size` bytes fit the budget; all of them or "Disk full" after.
  std::size_t affordable(std::size_t size);
  void signals_before_write();
  std::vector<OpenFile> open_files_;
};

}  // namespace quill

#endif  // QUILL_TESTS_MEMORY_PLATFORM_H_
