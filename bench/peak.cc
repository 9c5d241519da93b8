// quill_peak OUTPUT COMMAND [ARGUMENT...]
//
// Runs COMMAND with standard input from /dev/null and standard output to
// the file OUTPUT (created or emptied), and prints "SECONDS PEAK-KIB" for
// it: its wall time and its peak resident memory.
//
// The kernel carries the resident high-water mark of a forked child across
// exec, so a child of a large process reports that process's memory as its
// own. The bench therefore starts every command through this launcher, which
// uses only the C library and stays small. Times are taken here too, so
// that the launcher's own start is outside them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quill_peak OUTPUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const double start = now_seconds();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("quill_peak: fork");
    return 1;
  }
  if (child == 0) {
    // A program that stops on an error waits for a key; from /dev/null it
    // reads the end of input instead of hanging the bench. The output is
    // emptied here, inside the time, as a shell's ">" would be.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    close(in);
    close(out);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("quill_peak: wait4");
    return 1;
  }
  const double seconds = now_seconds() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFEXITED(status)) {
      std::fprintf(stderr, "quill_peak: %s exited with %d\n", argv[2], WEXITSTATUS(status));
    } else {
      std::fprintf(stderr, "quill_peak: %s ended by signal %d\n", argv[2], WTERMSIG(status));
    }
    return 1;
  }
  // ru_maxrss is in KiB on Linux.
  std::printf("%.9f %ld\n", seconds, usage.ru_maxrss);
  return 0;
}
