// quillscan: a reply packet in, a readable listing out: for every message a
// seven-line report of its header, its body lines, and a line holding one
// blank.
#ifndef QUILL_QUILLSCAN_READER_H_
#define QUILL_QUILLSCAN_READER_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"

namespace quill {

// The program as it is typed, and as its error lines name it.
inline constexpr std::string_view kReaderProgram = "quillscan";
inline constexpr std::string_view kReaderModule = "QUILLSCAN";

// The whole run; returns the exit status.
int run_quillscan(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_READER_H_
