#include "common/posix_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/posix_errors.h"
#include "common/posix_names.h"

namespace quill {
namespace {

// Waits until `stream`, left non-blocking by whoever started us, is ready.
void wait_until_ready(int stream, short events) {
  pollfd ready{stream, events, 0};
  poll(&ready, 1, -1);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes what it can to `stream`, giving up on any failure.
void write_quietly(int stream, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(stream, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

// The folder a path lies in.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The locale's character set, looked at and then put back: nothing the
// programs do with bytes depends on a locale.
bool character_set_is_utf8() {
  if (setlocale(LC_CTYPE, "") == nullptr) return false;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace

bool standard_error_is_apart() {
  struct stat output_info;
  struct stat error_info;
  if (fstat(STDERR_FILENO, &error_info) != 0) return false;
  if (fstat(STDOUT_FILENO, &output_info) != 0) return true;
  return !same_file(output_info, error_info);
}

template <typename Call>
auto PosixPlatform::uninterrupted_call(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

template <typename Call>
auto PosixPlatform::system_call(Call call) {
  return uninterrupted_call([&] {
    if (signals_.deferring && !signals_.holding) {
      if (const int signal_number = pending_termination()) throw SignalStop(signal_number);
    }
    return call();
  });
}

template <typename Put>
void PosixPlatform::put_all(std::size_t size, Site site, Put put) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put_now = system_call([&] { return put(done); });
    if (put_now < 0) stop_for_errno(errno, site);
    // A write that takes nothing means the disk is full.
    if (put_now == 0) stop_run(Failure::kDiskFull, site);
    done += static_cast<std::size_t>(put_now);
  }
}

PosixPlatform::PosixPlatform() {
  hold_standard_streams_open();
  ignore_broken_pipes_and_file_limits();
  input_is_terminal_ = isatty(STDIN_FILENO) == 1;
  output_is_terminal_ = isatty(STDOUT_FILENO) == 1;
  struct stat output_info;
  output_is_file_ = fstat(STDOUT_FILENO, &output_info) == 0 && S_ISREG(output_info.st_mode);

  errors_apart_ = standard_error_is_apart();
}

PosixPlatform::~PosixPlatform() {
  quill::end_key_input(signals_);
  quill::end_deferred_termination(signals_);
}

long PosixPlatform::read_input(char* buffer, std::size_t size) {
  for (;;) {
    if (take_interrupt()) return kInterrupted;
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    // An interrupt that arrived while the input ended wins: it came first.
    if (got == 0 && take_interrupt()) return kInterrupted;
    if (got >= 0) return static_cast<long>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_until_ready(STDIN_FILENO, POLLIN);
      continue;
    }
    if (errno != EINTR) return 0;  // an input that cannot be read has ended
  }
}

// Looked at when asked, not at the start: setlocale takes memory, and only
// a run that shows packet text asks, once.
bool PosixPlatform::locale_is_utf8() { return character_set_is_utf8(); }

bool PosixPlatform::write_output(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(STDOUT_FILENO, bytes, size);
    if (put < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait_until_ready(STDOUT_FILENO, POLLOUT);
        continue;
      }
      // A run that is to end by a signal does not wait for a console
      // nobody reads; one that cannot be written (a pipe whose reader is
      // gone) loses the text.
      if (errno == EINTR && pending_termination() == 0) continue;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void PosixPlatform::write_errors(std::string_view text) {
  write_quietly(STDERR_FILENO, text.data(), text.size());
}

void PosixPlatform::begin_key_input() { quill::begin_key_input(signals_, input_is_terminal_); }

void PosixPlatform::end_key_input() { quill::end_key_input(signals_); }

void PosixPlatform::discard_typeahead() { quill::discard_typeahead(input_is_terminal_); }

int PosixPlatform::open_file(std::string_view name, OpenMode mode, Site site) {
  const std::string path = path_of(name);
  if (path.empty()) stop_run(Failure::kBadFileName, site);
  const bool appending = mode == OpenMode::kAppendText;
  const bool writing = mode == OpenMode::kWriteText || mode == OpenMode::kWriteBlocks || appending;
  // Not cut when opened: a file that another run is writing must be left
  // alone, and that is known only once it is open.
  // A packet is read back where it is made into an archive.
  const int flags = O_CLOEXEC | (mode == OpenMode::kWriteBlocks ? O_RDWR | O_CREAT
                                 : appending                    ? O_RDWR | O_CREAT | O_APPEND
                                 : writing                      ? O_WRONLY | O_CREAT
                                                                : O_RDONLY);
  const int file = system_call([&] { return open(path.c_str(), flags, 0666); });
  if (file < 0) stop_run(failure_for_open_error(errno, path), site);
  // Once the file may have been made, the caller gets it or a failure of
  // its own, never a signal's stop: a file it does not know of could not
  // be put in order.
  struct stat info;
  if (fstat(file, &info) != 0) {
    const int error = errno;
    close(file);
    stop_for_errno(error, site);
  }
  if (S_ISDIR(info.st_mode)) {
    close(file);
    stop_run(Failure::kPathFileAccessError, site);
  }
  // Only a regular file is locked and cut: a device or a pipe may rightly
  // be written by several runs at once, and cannot be cut.
  if (writing && S_ISREG(info.st_mode)) {
    if (uninterrupted_call([&] { return flock(file, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
      close(file);
      stop_run(Failure::kFileAlreadyOpen, site);
    }
    if (!appending && uninterrupted_call([&] { return ftruncate(file, 0); }) != 0) {
      const int error = errno;
      close(file);
      stop_for_errno(error, site);
    }
  }
  return file;
}

int PosixPlatform::open_scratch_file(std::string_view beside, Site site) {
  std::string folder;
  if (beside.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  } else {
    const std::string& path = path_of(beside);
    if (path.empty()) stop_run(Failure::kBadFileName, site);
    folder = folder_of(path);
  }
  int file = system_call([&] { return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  // A file system that has no unnamed files gets a named one, unnamed at
  // once.
  if (file < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name;
    file = system_call([&] {
      name = folder + "/.quill-XXXXXX";
      return mkostemp(name.data(), O_CLOEXEC);
    });
    if (file >= 0) unlink(name.c_str());
  }
  if (file < 0) stop_run(failure_for_open_error(errno, folder + "/"), site);
  return file;
}

int PosixPlatform::lock_file(std::string_view name, Site site) {
  const std::string path = path_of(name);
  if (path.empty()) stop_run(Failure::kBadFileName, site);
  // Opened for writing, though nothing is written, so that a file that
  // could not be written is refused; not blocking on a pipe.
  const int file =
      system_call([&] { return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (file < 0) {
    // A missing folder is told by the file made beside it.
    if (errno == ENOENT) return kNoFile;
    stop_run(failure_for_open_error(errno, path), site);
  }
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    stop_run(Failure::kPathFileAccessError, site);
  }
  if (uninterrupted_call([&] { return flock(file, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
    close(file);
    stop_run(Failure::kFileAlreadyOpen, site);
  }
  return file;
}

bool PosixPlatform::file_exists(std::string_view name) {
  struct stat info;
  const std::string& path = path_of(name);
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void PosixPlatform::make_durable(int file, Site site) {
  if (system_call([&] { return fsync(file); }) != 0) stop_for_errno(errno, site);
}

void PosixPlatform::rename_file(std::string_view from, std::string_view to, Site site) {
  const std::string from_path = path_of(from);
  const std::string to_path = path_of(to);
  if (from_path.empty() || to_path.empty()) stop_run(Failure::kBadFileName, site);
  if (system_call([&] { return rename(from_path.c_str(), to_path.c_str()); }) != 0)
    stop_for_errno(errno, site);
  // The rename is made durable too, where the folder lets itself be opened.
  const int folder = open(folder_of(to_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    uninterrupted_call([&] { return fsync(folder); });
    close(folder);
  }
}

void PosixPlatform::remove_file(std::string_view name) {
  const std::string path = path_of(name);
  if (!path.empty()) unlink(path.c_str());
}

int PosixPlatform::open_standard_stream(OpenMode mode, Site) {
  return mode == OpenMode::kWriteText ? STDOUT_FILENO : STDIN_FILENO;
}

std::size_t PosixPlatform::read_file(int file, char* buffer, std::size_t size, Site site) {
  const ssize_t got = system_call([&] { return read(file, buffer, size); });
  if (got < 0) stop_for_errno(errno, site);
  return static_cast<std::size_t>(got);
}

void PosixPlatform::write_file(int file, const char* bytes, std::size_t size, Site site) {
  put_all(size, site, [&](std::size_t done) { return write(file, bytes + done, size - done); });
}

std::size_t PosixPlatform::read_file_at(int file, std::uint64_t offset, char* buffer, std::size_t size,
                                        Site site) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = system_call(
        [&] { return pread(file, buffer + total, size - total, static_cast<off_t>(offset + total)); });
    if (got < 0) stop_for_errno(errno, site);
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

void PosixPlatform::write_file_at(int file, std::uint64_t offset, const char* bytes, std::size_t size,
                                  Site site) {
  put_all(size, site, [&](std::size_t done) {
    return pwrite(file, bytes + done, size - done, static_cast<off_t>(offset + done));
  });
}

std::optional<std::uint64_t> PosixPlatform::file_length(int file, Site site) {
  struct stat info;
  if (fstat(file, &info) != 0) stop_for_errno(errno, site);
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void PosixPlatform::truncate_file(int file, std::uint64_t length) {
  // Also while a signal waits to end the run: this is how the run puts its
  // packet in order before it ends.
  uninterrupted_call([&] { return ftruncate(file, static_cast<off_t>(length)); });
}

bool PosixPlatform::names_open_file(int file, std::string_view name, struct stat& open_info) {
  struct stat named_info;
  if (fstat(file, &open_info) != 0) return false;
  if (stat(path_of(name).c_str(), &named_info) != 0) return false;
  return same_file(open_info, named_info);
}

bool PosixPlatform::is_same_file(int file, std::string_view name) {
  struct stat open_info;
  return names_open_file(file, name, open_info);
}

bool PosixPlatform::names_stream_file(int stream, bool stream_is_terminal, std::string_view name) {
  struct stat stream_info;
  if (!names_open_file(stream, name, stream_info)) return false;
  // A device such as /dev/null takes the stream and the file alike
  // without mixing them; a terminal does not.
  return !S_ISCHR(stream_info.st_mode) || stream_is_terminal;
}

bool PosixPlatform::is_standard_output(std::string_view name) {
  return names_stream_file(STDOUT_FILENO, output_is_terminal_, name);
}

bool PosixPlatform::is_standard_error(std::string_view name) {
  return names_stream_file(STDERR_FILENO, isatty(STDERR_FILENO) == 1, name);
}

void PosixPlatform::close_file(int file) {
  // The standard streams stay, for what the run still shows.
  if (file > STDERR_FILENO) close(file);
}

const std::string& PosixPlatform::path_of(std::string_view name) {
  // A run asks after its output name a few times before it opens it: the
  // search of a folder is made once.
  if (name != resolved_name_ || resolved_path_.empty()) {
    resolved_name_ = std::string(name);
    resolved_path_ = resolve_name(name);
  }
  return resolved_path_;
}

ClockReading PosixPlatform::read_clock() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return ClockReading{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec,
                      static_cast<int>(now.tv_nsec / 10000000)};
}

void PosixPlatform::begin_deferred_termination() { quill::begin_deferred_termination(signals_); }

void PosixPlatform::hold_termination() { signals_.holding = true; }

void PosixPlatform::end_deferred_termination() {
  if (const int signal_number = quill::end_deferred_termination(signals_))
    quill::end_by_signal(signal_number);
}

}  // namespace quill
