#include <string>
#include <vector>

#include "common/posix_platform.h"
#include "quillscan/reader.h"

int main(int argc, char** argv) {
  quill::PosixPlatform platform;
  return quill::run_quillscan(platform, std::vector<std::string>(argv + 1, argv + argc));
}
