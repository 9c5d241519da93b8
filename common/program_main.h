// What both programs' main() does: set up the real platform and hand over
// to the program's run, which reads its command line and has an error stop
// of its own. Memory that runs out before that, or so early that not even
// the error stop could be shown, still ends in the error stop's line ("Out
// of memory"), never in an abort.
#ifndef QUILL_COMMON_PROGRAM_MAIN_H_
#define QUILL_COMMON_PROGRAM_MAIN_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"
#include "common/stop.h"

namespace quill {

struct ProgramEntry {
  std::string_view name;    // as typed: "quillpack"
  std::string_view module;  // as the error line names it: "QUILLPACK"
  Site storage_site;        // where exhausted memory is reported
  int (*run)(Platform& platform, const std::vector<std::string>& arguments);
};

int program_main(int argc, char** argv, const ProgramEntry& program);

}  // namespace quill

#endif  // QUILL_COMMON_PROGRAM_MAIN_H_
