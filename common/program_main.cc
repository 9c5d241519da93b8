#include "common/program_main.h"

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

// The error stop's line for memory that ran out outside the run, made
// without taking any.
int out_of_memory(Platform& platform, const ProgramEntry& program) {
  const RunStop stop(Failure::kOutOfMemory, program.storage_site);
  char line[192];
  line[0] = '\r';
  line[1] = '\n';
  std::size_t length = 2 + format_stop_line(line + 2, sizeof line - 4, program.module, stop);
  line[length++] = '\r';
  line[length++] = '\n';
  platform.write_output(line, length);
  if (platform.errors_apart()) {
    const StopContext context{program.module, program.name, program.storage_site};
    platform.write_errors(std::string_view(line, format_diagnostic(line, sizeof line, context, stop)));
  }
  return kExitFailure;
}

}  // namespace

int program_main(int argc, char** argv, const ProgramEntry& program) {
  PosixPlatform platform;  // takes no memory of its own
  if (!memory_to_start()) return out_of_memory(platform, program);
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return program.run(platform, arguments);
  } catch (const std::bad_alloc&) {
    return out_of_memory(platform, program);
  }
}

}  // namespace quill
