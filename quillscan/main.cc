#include "common/program_main.h"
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
    "See quillscan(1), and quill(5) for the packet.\n";

}  // namespace

int main(int argc, char** argv) {
  const quill::ProgramEntry program{{quill::kReaderProgram, QUILL_VERSION, kUsage},
                                    quill::kReaderModule,
                                    quill::Site::kReaderStorage,
                                    quill::run_quillscan};
  return quill::program_main(argc, argv, program);
}
