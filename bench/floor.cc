// quill_floor INPUT OUTPUT OUTPUT-BYTES CONSOLE-BYTES
//
// Reads INPUT to its end and writes OUTPUT-BYTES bytes to the file OUTPUT
// (created or emptied) and CONSOLE-BYTES bytes to standard output, and does
// nothing else: what a run of either program costs at best, given the
// bytes it reads and writes. The bytes written are whatever the buffer
// holds; only their number matters.
//
// It moves its bytes as the programs do: 64 KiB at a time, the reads and
// writes taking turns, the file written in whole pieces at 64 KiB offsets
// (the last may be short). It uses only the C library, so that it starts
// as fast as anything can.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

char buffer[kPieceBytes];

bool parse_count(const char* text, unsigned long long& count) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  count = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

// Reads one piece; false at the end of the input.
bool read_piece(int file, const char* name) {
  for (;;) {
    const ssize_t got = read(file, buffer, kPieceBytes);
    if (got > 0) return true;
    if (got == 0) return false;
    if (errno != EINTR) {
      std::fprintf(stderr, "quill_floor: reading %s: %s\n", name, std::strerror(errno));
      std::exit(1);
    }
  }
}

// Writes `size` bytes of the buffer at `offset`, or at the file's position
// when `offset` is negative (standard output may not be seekable).
void write_piece(int file, std::size_t size, off_t offset, const char* name) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = offset < 0
                            ? write(file, buffer + done, size - done)
                            : pwrite(file, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      std::fprintf(stderr, "quill_floor: writing %s: %s\n", name, put < 0 ? std::strerror(errno) : "no room");
      std::exit(1);
    }
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long output_left = 0;
  unsigned long long console_left = 0;
  if (argc != 5 || !parse_count(argv[3], output_left) || !parse_count(argv[4], console_left)) {
    std::fprintf(stderr, "usage: quill_floor INPUT OUTPUT OUTPUT-BYTES CONSOLE-BYTES\n");
    return 2;
  }
  const int input = open(argv[1], O_RDONLY);
  if (input < 0) {
    std::fprintf(stderr, "quill_floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) {
    std::fprintf(stderr, "quill_floor: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  bool reading = true;
  off_t offset = 0;
  while (reading || output_left > 0 || console_left > 0) {
    if (reading) reading = read_piece(input, argv[1]);
    if (output_left > 0) {
      const std::size_t size = output_left < kPieceBytes ? output_left : kPieceBytes;
      write_piece(output, size, offset, argv[2]);
      offset += static_cast<off_t>(size);
      output_left -= size;
    }
    if (console_left > 0) {
      const std::size_t size = console_left < kPieceBytes ? console_left : kPieceBytes;
      write_piece(STDOUT_FILENO, size, -1, "standard output");
      console_left -= size;
    }
  }
  return 0;
}
