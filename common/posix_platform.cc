#include "common/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "common/text.h"

namespace quill {
namespace {

// ---- Terminal state, shared with the signal handlers ----------------------

// The settings found when raw key input began; restored on every way out.
struct termios saved_terminal;
volatile sig_atomic_t terminal_is_raw = 0;
volatile sig_atomic_t interrupt_arrived = 0;

// Signals after which the terminal must not stay raw: those that end the
// process by default, a crash among them.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_fatal_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction previous_interrupt_action;
bool interrupt_watched = false;

void restore_terminal() {
  if (terminal_is_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);  // keys typed ahead stay
    terminal_is_raw = 0;
  }
}

extern "C" void on_fatal_signal(int signal_number) {
  restore_terminal();
  // Then the default action, as if we had never been here.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

extern "C" void on_interrupt(int) { interrupt_arrived = 1; }

// ---- Errors ---------------------------------------------------------------

[[noreturn]] void stop_for_errno(int error, Site site) {
  Failure failure;
  switch (error) {
    case ENOENT: failure = Failure::kFileNotFound; break;
    case ENOTDIR: failure = Failure::kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: failure = Failure::kPermissionDenied; break;
    case EISDIR:
    case ESPIPE:
    case ELOOP:
    case EBUSY:
    case ETXTBSY: failure = Failure::kPathFileAccessError; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: failure = Failure::kDiskFull; break;
    case EMFILE:
    case ENFILE: failure = Failure::kTooManyFiles; break;
    case ENAMETOOLONG: failure = Failure::kBadFileName; break;
    case EIO: failure = Failure::kDeviceIOError; break;
    case ENOMEM: failure = Failure::kOutOfMemory; break;
    case ETIMEDOUT: failure = Failure::kDeviceTimeout; break;
    case ENXIO:
    case ENODEV: failure = Failure::kDeviceUnavailable; break;
    default: failure = Failure::kDeviceFault; break;
  }
  stop_run(failure, site);
}

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A missing file and a missing directory on its way read differently.
[[noreturn]] void stop_for_open_error(int error, const std::string& path, Site site) {
  if (error == ENOENT && !is_directory(parent_of(path))) {
    stop_run(Failure::kPathNotFound, site);
  }
  stop_for_errno(error, site);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

bool entry_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string join_path(const std::string& directory, std::string_view entry) {
  if (directory.empty()) return std::string(entry);
  if (directory.back() == '/') return directory + std::string(entry);
  return directory + "/" + std::string(entry);
}

// The entry of `directory` to use for `wanted` when no entry has exactly that name.
std::string entry_ignoring_case(const std::string& directory, std::string_view wanted) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::string(wanted);
  std::string best;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (equal_ignoring_case(name, wanted) && (!found || name < best)) {
      best = std::string(name);
      found = true;
    }
  }
  closedir(listing);
  return found ? best : std::string(wanted);
}

template <typename Operation>
auto retry_interrupted(Operation operation) {
  for (;;) {
    auto result = operation();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

std::string resolve_name(std::string_view name) {
  std::string resolved;
  std::size_t at = 0;
  while (at < name.size() && name[at] == '/') {
    resolved.push_back('/');
    ++at;
  }
  while (at < name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(at, end - at);
    if (component == "." || component == "..") {
      resolved = join_path(resolved, component);
    } else if (!component.empty()) {
      const std::string exact = join_path(resolved, component);
      resolved = entry_exists(exact) ? exact : join_path(resolved, entry_ignoring_case(resolved, component));
    }
    // Keep every separator of the name, a trailing one included.
    while (end < name.size() && name[end] == '/') {
      resolved.push_back('/');
      ++end;
    }
    at = end;
  }
  return resolved;
}

namespace {

// A standard stream closed by the caller would otherwise be the number the
// next opened file gets, and console text would be written into it.
bool hold_standard_streams_open() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      const int placeholder = open("/dev/null", O_RDWR);
      if (placeholder != stream && placeholder >= 0) close(placeholder);
    }
  }
  return true;
}

}  // namespace

PosixPlatform::PosixPlatform()
    : input_is_terminal_(hold_standard_streams_open() && isatty(STDIN_FILENO) == 1),
      output_is_terminal_(isatty(STDOUT_FILENO) == 1) {}

PosixPlatform::~PosixPlatform() { end_key_input(); }

long PosixPlatform::read_input(char* buffer, std::size_t size) {
  for (;;) {
    if (interrupt_arrived) {
      interrupt_arrived = 0;
      return kInterrupted;
    }
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Left non-blocking by whoever started us: wait for input instead.
      pollfd ready{STDIN_FILENO, POLLIN, 0};
      poll(&ready, 1, -1);
      continue;
    }
    if (errno != EINTR) return 0;  // an input that cannot be read has ended
  }
}

void PosixPlatform::write_output(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(STDOUT_FILENO, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

void PosixPlatform::begin_key_input() {
  interrupt_arrived = 0;
  if (!interrupt_watched) {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read must return
    sigaction(SIGINT, &action, &previous_interrupt_action);
    interrupt_watched = true;
  }

  if (!input_is_terminal_ || terminal_is_raw) return;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  struct sigaction fatal {};
  fatal.sa_handler = on_fatal_signal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = 0;
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], &fatal, &previous_fatal_actions[i]);
  }
  struct termios raw = saved_terminal;
  // Keys one at a time, no echo, Ctrl-C as a byte, Enter as CR.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_is_raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminal_is_raw = 0;
}

void PosixPlatform::end_key_input() {
  if (terminal_is_raw) {
    restore_terminal();
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
      sigaction(kFatalSignals[i], &previous_fatal_actions[i], nullptr);
    }
  }
  if (interrupt_watched) {
    sigaction(SIGINT, &previous_interrupt_action, nullptr);
    interrupt_watched = false;
  }
  interrupt_arrived = 0;
}

void PosixPlatform::discard_typeahead() {
  if (input_is_terminal_) tcflush(STDIN_FILENO, TCIFLUSH);
}

int PosixPlatform::open_file(std::string_view name, OpenMode mode, Site site) {
  const std::string path = resolve_name(name);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kReadText:
    case OpenMode::kReadBlocks: flags |= O_RDONLY; break;
    case OpenMode::kWriteText:
    case OpenMode::kWriteBlocks: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  if (path.empty()) stop_run(Failure::kBadFileName, site);
  const int file = retry_interrupted([&] { return open(path.c_str(), flags, 0666); });
  if (file < 0) {
    if (errno == ENOENT && mode == OpenMode::kReadBlocks && is_directory(parent_of(path))) {
      return kNoFile;
    }
    stop_for_open_error(errno, path, site);
  }
  struct stat info;
  if (fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(file);
    stop_run(Failure::kPathFileAccessError, site);
  }
  return file;
}

std::size_t PosixPlatform::read_file(int file, char* buffer, std::size_t size, Site site) {
  const ssize_t got = retry_interrupted([&] { return read(file, buffer, size); });
  if (got < 0) stop_for_errno(errno, site);
  return static_cast<std::size_t>(got);
}

namespace {

// Repeats `put(done)`, which writes from byte `done` on, until all `size`
// bytes are written; a write that takes nothing means the disk is full.
template <typename Put>
void put_all(std::size_t size, Site site, Put put) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put_now = retry_interrupted([&] { return put(done); });
    if (put_now < 0) stop_for_errno(errno, site);
    if (put_now == 0) stop_run(Failure::kDiskFull, site);
    done += static_cast<std::size_t>(put_now);
  }
}

}  // namespace

void PosixPlatform::write_file(int file, const char* bytes, std::size_t size, Site site) {
  put_all(size, site, [&](std::size_t done) { return write(file, bytes + done, size - done); });
}

std::size_t PosixPlatform::read_file_at(int file, std::uint64_t offset, char* buffer,
                                        std::size_t size, Site site) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = retry_interrupted([&] {
      return pread(file, buffer + total, size - total, static_cast<off_t>(offset + total));
    });
    if (got < 0) stop_for_errno(errno, site);
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

void PosixPlatform::write_file_at(int file, std::uint64_t offset, const char* bytes,
                                  std::size_t size, Site site) {
  put_all(size, site, [&](std::size_t done) {
    return pwrite(file, bytes + done, size - done, static_cast<off_t>(offset + done));
  });
}

std::uint64_t PosixPlatform::file_length(int file, Site site) {
  struct stat info;
  if (fstat(file, &info) != 0) stop_for_errno(errno, site);
  return S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void PosixPlatform::truncate_file(int file, std::uint64_t length) {
  retry_interrupted([&] { return ftruncate(file, static_cast<off_t>(length)); });
}

bool PosixPlatform::is_same_file(int file, std::string_view name) {
  struct stat open_info;
  struct stat named_info;
  if (fstat(file, &open_info) != 0) return false;
  if (stat(resolve_name(name).c_str(), &named_info) != 0) return false;
  return open_info.st_dev == named_info.st_dev && open_info.st_ino == named_info.st_ino;
}

void PosixPlatform::close_file(int file) { close(file); }

ClockReading PosixPlatform::read_clock() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 10000000)};
}

}  // namespace quill
