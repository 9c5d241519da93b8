#include "common/program_main.h"
#include "quillpack/writer.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: quillpack [INPUT-FILE [PACKET-FILE [DIRECTIVE...]]]\n"
    "       quillpack --help | --version\n"
    "\n"
    "Turns a text file of replies into a QWK reply packet. A line starting with\n"
    "\"#\" begins a message and holds its directives; the lines after it are the\n"
    "body. Lines end the Linux way (LF) or the DOS way (CR LF), as the first\n"
    "line end of the text shows.\n"
    "\n"
    "  #PVT TO:Bob Smith FROM:Ann SUBJ:Lunch on Friday CONF:12 REF:812\n"
    "\n"
    "Directives (KEY:value or KEY=value): CONF or CNF, FROM or FR, SUBJ or SUB,\n"
    "TO, REF, LCX (lines per message, 95), LLX (characters per line, 150); PVT as\n"
    "the first word makes the message private. Directives after the two names\n"
    "apply to the whole run. A missing name is asked for; an empty answer ends\n"
    "the run. The board id is the packet name without directories and extension.\n"
    "\n"
    "See quillpack(1), and quill(5) for the text and the packet.\n";

}  // namespace

int main(int argc, char** argv) {
  const quill::ProgramEntry program{{quill::kWriterProgram, QUILL_VERSION, kUsage},
                                    quill::kWriterModule,
                                    quill::Site::kWriterStorage,
                                    quill::run_quillpack};
  return quill::program_main(argc, argv, program);
}
