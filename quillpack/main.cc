/*
 * Hands quillpack's names, storage site and run function to program_main and returns its result.
 */
#include "common/program_main.h"
#include "quillpack/writer.h"

int main(int argc, char** argv) {
  const quill::ProgramEntry program{quill::kWriterProgram, quill::kWriterModule, quill::Site::kWriterStorage,
                                    quill::run_quillpack};
  return quill::program_main(argc, argv, program);
}
