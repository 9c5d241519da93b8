#include <string>
#include <vector>

#include "common/about.h"
#include "common/posix_platform.h"
#include "quillscan/reader.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: quillscan [PACKET-FILE [LISTING-FILE]]\n"
    "       quillscan --help | --version\n"
    "\n"
    "Lists a QWK reply packet as text: for each message a seven-line report of\n"
    "its header (date and time, reference, addressee, sender, subject, status,\n"
    "conference), then its body lines. The listing file is created or replaced;\n"
    "its lines end in CR LF. A missing name is asked for; an empty answer ends\n"
    "the run.\n"
    "\n"
    "See quillscan(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const quill::AboutProgram about{"quillscan", QUILL_VERSION, kUsage};
  if (const auto text = quill::about_request(arguments, about)) return quill::print_about(*text);
  quill::PosixPlatform platform;
  return quill::run_quillscan(platform, arguments);
}
