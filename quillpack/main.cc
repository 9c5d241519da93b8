#include <string>
#include <vector>

#include "common/posix_platform.h"
#include "quillpack/writer.h"

int main(int argc, char** argv) {
  quill::PosixPlatform platform;
  return quill::run_quillpack(platform, std::vector<std::string>(argv + 1, argv + argc));
}
