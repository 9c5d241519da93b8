// The Platform of a POSIX system.
//
// File names arrive in upper case, written for a file system that ignores
// case. They are resolved one "/"-separated component at a time: an entry of
// exactly that name is used, otherwise the first entry (in byte order) whose
// name matches ignoring ASCII case; a name that matches nothing stays as it is,
// so a new file is created under the upper-case name.
#ifndef QUILL_COMMON_POSIX_PLATFORM_H_
#define QUILL_COMMON_POSIX_PLATFORM_H_

#include <string>
#include <string_view>

#include "common/platform.h"

namespace quill {

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  bool input_is_terminal() override { return input_is_terminal_; }
  bool output_is_terminal() override { return output_is_terminal_; }
  long read_input(char* buffer, std::size_t size) override;
  void write_output(const char* bytes, std::size_t size) override;
  void begin_key_input() override;
  void end_key_input() override;
  void discard_typeahead() override;

  int open_file(std::string_view name, OpenMode mode, Site site) override;
  std::size_t read_file(int file, char* buffer, std::size_t size, Site site) override;
  void write_file(int file, const char* bytes, std::size_t size, Site site) override;
  std::size_t read_file_at(int file, std::uint64_t offset, char* buffer, std::size_t size,
                           Site site) override;
  void write_file_at(int file, std::uint64_t offset, const char* bytes, std::size_t size,
                     Site site) override;
  std::uint64_t file_length(int file, Site site) override;
  void truncate_file(int file, std::uint64_t length) override;
  bool is_same_file(int file, std::string_view name) override;
  void close_file(int file) override;

  ClockReading read_clock() override;

 private:
  bool input_is_terminal_;
  bool output_is_terminal_;
};

// The path a name opens, by the case rule above.
std::string resolve_name(std::string_view name);

}  // namespace quill

#endif  // QUILL_COMMON_POSIX_PLATFORM_H_
