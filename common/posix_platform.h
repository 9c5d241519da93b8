// The Platform of a POSIX system: file calls, the standard streams and the
// clock. File names are resolved as posix_names.h says; the terminal and
// the signals are posix_signals.h's.
#ifndef QUILL_COMMON_POSIX_PLATFORM_H_
#define QUILL_COMMON_POSIX_PLATFORM_H_

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/posix_signals.h"

namespace quill {

// Whether standard error is another open file than standard output: a line
// for it would otherwise be shown twice.
bool standard_error_is_apart();

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  bool input_is_terminal() override { return input_is_terminal_; }
  bool output_is_terminal() override { return output_is_terminal_; }
  bool output_is_file() override { return output_is_file_; }
  bool locale_is_utf8() override;
  long read_input(char* buffer, std::size_t size) override;
  bool write_output(const char* bytes, std::size_t size) override;
  bool errors_apart() override { return errors_apart_; }
  void write_errors(std::string_view text) override;
  void begin_key_input() override;
  void end_key_input() override;
  void discard_typeahead() override;

  int open_file(std::string_view name, OpenMode mode, Site site) override;
  int open_standard_stream(OpenMode mode, Site site) override;
  int open_scratch_file(std::string_view beside, Site site) override;
  int lock_file(std::string_view name, Site site) override;
  void make_durable(int file, Site site) override;
  void rename_file(std::string_view from, std::string_view to, Site site) override;
  void remove_file(std::string_view name) override;
  bool file_exists(std::string_view name) override;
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

  ClockReading read_clock() override;

  void begin_deferred_termination() override;
  void hold_termination() override;
  void end_deferred_termination() override;

 private:
  // Repeats a call that a signal interrupted; a termination that arrived
  // meanwhile stops the run instead, unless signals are held.
  template <typename Call>
  auto system_call(Call call);
  // The same, never stopped by a termination: for calls that must be made
  // once they have begun.
  template <typename Call>
  static auto uninterrupted_call(Call call);
  // Repeats `put(done)`, which writes from byte `done` on, until all `size`
  // bytes are written.
  template <typename Put>
  void put_all(std::size_t size, Site site, Put put);

  // The path a name opens (posix_names.h), for the name asked after last.
  const std::string& path_of(std::string_view name);
  // Whether `name` names the open `file`, whose status goes to `open_info`.
  bool names_open_file(int file, std::string_view name, struct stat& open_info);
  // Whether `name` names the file that `stream` writes to, one that would
  // mix what the stream shows into it.
  bool names_stream_file(int stream, bool stream_is_terminal, std::string_view name);

  bool input_is_terminal_;
  bool output_is_terminal_;
  bool output_is_file_;

  bool errors_apart_;
  SignalState signals_;
  std::string resolved_name_;
  std::string resolved_path_;
};

}  // namespace quill

#endif  // QUILL_COMMON_POSIX_PLATFORM_H_
