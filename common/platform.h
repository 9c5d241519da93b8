// Everything the programs take from the operating system, behind one
// interface so that the logic runs the same over the real system
// (posix_platform.h) and over the in-memory one the tests use.
//
// A failing operation does not return: it stops the run with the message that
// fits the failure, attributed to the caller's `site`.
#ifndef QUILL_COMMON_PLATFORM_H_
#define QUILL_COMMON_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/stop.h"

namespace quill {

struct ClockReading {
  int year;   // e.g. 2026
  int month;  // 1-12
  int day;    // 1-31
  int hour;   // 0-23
  int minute;
  int second;
  int hundredths;
};

// A missing file to read is "File not found"; a file to write is created,
// or an existing one cut to empty, but one to append to is never cut.
enum class OpenMode {
  kReadText,  // read from the start
  kWriteText,
  kReadBlocks,   // read at any offset
  kWriteBlocks,  // written at any offset
  kAppendText,   // written at its end, read at any offset
};

// The handle of no file.
inline constexpr int kNoFile = -1;
// The name that stands for a standard stream: standard input where a file
// is read, standard output where one is written.
inline constexpr std::string_view kStandardStreamName = "-";
// read_input's answer when an interrupt arrived while it waited.
inline constexpr long kInterrupted = -1;

class Platform {
 public:
  virtual ~Platform() = default;

  // Standard input and output. Whether each is a terminal is decided once.
  virtual bool input_is_terminal() = 0;
  virtual bool output_is_terminal() = 0;
  // Whether standard output is a regular file, decided once: then it may
  // be one of the files a run reads or writes.
  virtual bool output_is_file() = 0;
  // Whether the character set of the user's locale is UTF-8, decided once.
  virtual bool locale_is_utf8() = 0;
  // Up to `size` bytes; 0 at the end of the input; kInterrupted when an
  // interrupt arrived inside begin_key_input/end_key_input, also when the
  // input ended right after it.
  virtual long read_input(char* buffer, std::size_t size) = 0;
  // Writes all bytes; a console that cannot be written loses them quietly.
  // Whether they were all written.
  virtual bool write_output(const char* bytes, std::size_t size) = 0;
  // Whether standard error goes elsewhere than standard output (decided
  // once): a line for both would otherwise be shown twice.
  virtual bool errors_apart() = 0;
  // Writes to standard error; lost quietly too.
  virtual void write_errors(std::string_view text) = 0;

  // Between these two, a terminal on standard input delivers each key as it
  // is pressed, with no echo, and an interrupt ends a waiting read. The
  // terminal is restored by end_key_input, and also if the process is killed
  // or crashes in between.
  virtual void begin_key_input() = 0;
  virtual void end_key_input() = 0;
  // Drops keys typed ahead on a terminal.
  virtual void discard_typeahead() = 0;

  // Files, by handle. A file opened for writing is locked against other
  // runs until it is closed; one that another run holds is "File already
  // open", and is left as it is.
  virtual int open_file(std::string_view name, OpenMode mode, Site site) = 0;
  // Standard input as a file to read (a reading mode), or standard output
  // as one to write (kWriteText).
  virtual int open_standard_stream(OpenMode mode, Site site) = 0;
  // A file with no name, written and read back at offsets, that is gone
  // once it is closed or the process ends, however it ends: in the folder
  // of the file `beside` names, or in the temporary folder ($TMPDIR, else
  // /tmp) when `beside` is empty. It is no other run's, so it is not locked.
  virtual int open_scratch_file(std::string_view beside, Site site) = 0;
  // The existing file `name`, opened only to be held locked against other
  // runs until it is closed, and otherwise left as it is; kNoFile when there
  // is none. One that another run holds is "File already open"; one that
  // could not be opened for writing, or is no regular file, is refused as
  // opening it to write would be.
  virtual int lock_file(std::string_view name, Site site) = 0;
  // Makes what was written to `file` durable: on the device, not only in
  // the system's memory.
  virtual void make_durable(int file, Site site) = 0;
  // Renames the file `from` over the file `to`, which is replaced at once:
  // at every moment, also after a crash, `to` is the old file or the new.
  virtual void rename_file(std::string_view from, std::string_view to, Site site) = 0;
  // Removes the file `name` where it can; nothing fails.
  virtual void remove_file(std::string_view name) = 0;
  // Whether `name` names a file that is there, found as open_file finds it.
  virtual bool file_exists(std::string_view name) = 0;
  // Sequential reading and writing (text files): `size` bytes at most, 0 at the end.
  virtual std::size_t read_file(int file, char* buffer, std::size_t size, Site site) = 0;
  virtual void write_file(int file, const char* bytes, std::size_t size, Site site) = 0;
  // Reading and writing at an offset (packet files). A read past the end
  // gives fewer bytes.
  virtual std::size_t read_file_at(int file, std::uint64_t offset, char* buffer, std::size_t size,
                                   Site site) = 0;
  virtual void write_file_at(int file, std::uint64_t offset, const char* bytes, std::size_t size,
                             Site site) = 0;
  // The length of a file, or nothing for one that has none (a pipe, a
  // device): such a file is read to its end.
  virtual std::optional<std::uint64_t> file_length(int file, Site site) = 0;
  // Cuts the file to `length` bytes; a file that cannot be cut stays as it is.
  virtual void truncate_file(int file, std::uint64_t length) = 0;
  // Whether `name` would open the file already open as `file`.
  virtual bool is_same_file(int file, std::string_view name) = 0;
  // Whether `name` would open the file that standard output writes to,
  // where the console goes, or the one standard error writes to, where the
  // diagnostics go: text written there would mix into the file.
  virtual bool is_standard_output(std::string_view name) = 0;
  virtual bool is_standard_error(std::string_view name) = 0;
  virtual void close_file(int file) = 0;

  virtual ClockReading read_clock() = 0;

  // Between these two, a signal that would end the process (an interrupt,
  // a hangup, a termination or quit request) makes the next file operation
  // stop the run with a SignalStop instead, so that the files are put in
  // order first. The first such signal ends the process at the end.
  virtual void begin_deferred_termination() = 0;
  // From here to the end, signals stop no operation: they wait, so that the
  // files can be put in order whatever arrives.
  virtual void hold_termination() = 0;
  // Ends the process by the first signal that arrived since the beginning,
  // if one did, the way its default action does. (The in-memory platform
  // only notes it.)
  virtual void end_deferred_termination() = 0;
};

// Whether writing `name` would mix the console or the diagnostics into it.
inline bool is_console_file(Platform& platform, std::string_view name) {
  return platform.is_standard_output(name) || platform.is_standard_error(name);
}

}  // namespace quill

#endif  // QUILL_COMMON_PLATFORM_H_
