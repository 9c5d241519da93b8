/*
 * Passes run_quillscan and the command line to program_main, whose result becomes the exit status.
 */
#include "common/program_main.h"
#include "quillscan/reader.h"

int main(int argc, char** argv) {
  const quill::ProgramEntry program{quill::kReaderProgram, quill::kReaderModule, quill::Site::kReaderStorage,
                                    quill::run_quillscan};
  return quill::program_main(argc, argv, program);
}
