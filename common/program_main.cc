#include "common/program_main.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "common/error_stop.h"
#include "common/posix_platform.h"

namespace quill {
namespace {

// About what a run takes for its buffers. When even this cannot be had at
// the start, the C++ runtime may not have had the memory it keeps for
// throwing exceptions either, and the run would abort at its first failure.
constexpr std::size_t kMemoryToStart = 1 << 20;

bool memory_to_start() {
  void* probe = std::malloc(kMemoryToStart);
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

// The error stop's line for memory that ran out outside the run, written
// without taking any.
int out_of_memory(const ProgramEntry& program) {
  char line[192];
  line[0] = '\r';
  line[1] = '\n';
  std::size_t length = 2 + format_stop_line(line + 2, sizeof line - 4, program.module,
                                            RunStop(Failure::kOutOfMemory, program.storage_site));
  line[length++] = '\r';
  line[length++] = '\n';
  ssize_t ignored = write(STDOUT_FILENO, line, length);
  if (standard_error_is_apart()) {
    const StopContext context{program.module, program.about.name, program.storage_site};
    length =
        format_diagnostic(line, sizeof line, context, RunStop(Failure::kOutOfMemory, program.storage_site));
    ignored = write(STDERR_FILENO, line, length);
  }
  static_cast<void>(ignored);
  return kExitFailure;
}

}  // namespace

int program_main(int argc, char** argv, const ProgramEntry& program) {
  if (!memory_to_start()) return out_of_memory(program);
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto text = about_request(arguments, program.about)) return print_about(*text);
    PosixPlatform platform;
    return program.run(platform, arguments);
  } catch (const std::bad_alloc&) {
    return out_of_memory(program);
  }
}

}  // namespace quill
