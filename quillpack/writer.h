// quillpack: a text of replies in, a reply packet out.
//
// Every line starting with "#" (and at least 4 bytes long) begins a message
// and carries its directives; the lines after it, up to the next "#" line,
// are its body. A message with more lines than the limit is continued in a
// new message with the same header.
#ifndef QUILL_QUILLPACK_WRITER_H_
#define QUILL_QUILLPACK_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"

namespace quill {

// The program as it is typed, and as its error lines name it.
inline constexpr std::string_view kWriterProgram = "quillpack";
inline constexpr std::string_view kWriterModule = "QUILLPACK";

inline constexpr std::string_view kContinuedLine = "--->>> Continued into the next message";

// The whole run; returns the exit status.
int run_quillpack(Platform& platform, const std::vector<std::string>& arguments);

struct StartStamp {
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM, of the time rounded to the second
};
StartStamp start_stamp(const ClockReading& clock);

}  // namespace quill

#endif  // QUILL_QUILLPACK_WRITER_H_
