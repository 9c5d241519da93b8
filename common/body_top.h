// The top of a download message's body, and the lines that end its text.
//
// At the very top, before the text, a body may hold
//   - field lines, "To: ", "From: ", "Subject: " (the key in any case) and
//     the whole field after it, where the header's 25 bytes cut it (the
//     extended format), then usually one empty line, which goes with them;
//   - kludge lines, starting with "@" ("@MSGID: ...", "@REPLY: ...", "@TZ: ..."),
//     for programs, not for a reader;
// in any order. The first other line starts the text, and every line from
// it on is text. An empty line is one of blanks only (a packet stores an
// empty line as one blank).
#ifndef QUILL_COMMON_BODY_TOP_H_
#define QUILL_COMMON_BODY_TOP_H_

#include <cstdint>
#include <string_view>

namespace quill {

enum class TopLineKind : std::uint8_t {
  kTo,
  kFrom,
  kSubject,
  kFieldsEnd,  // the empty line right after a field line
  kKludge,
  kText,
};

struct TopLine {
  TopLineKind kind;
  // For a field line, the field: what follows the key's ": ", blanks around
  // it dropped. Points into the line given.
  std::string_view value;
};

// The top of one body, told a line at a time as the body is read, so that
// a body is never held whole. One object per message.
class BodyTop {
 public:
  // What `line` (a body line, without its line end) is, the lines before
  // it given already.
  TopLine take(std::string_view line);
  // Whether the text has begun.
  bool in_text() const { return state_ == State::kText; }

 private:
  enum class State : std::uint8_t { kTop, kAfterField, kText };
  State state_ = State::kTop;
};

// Whether a body that begins with `start` (its first bytes, as many as
// there are in view) may begin with a line of its top: one that cannot is
// text from its first line on.
bool may_begin_top(std::string_view start);

// A tear line: "---" alone, or "--- " and anything after it (trailing blanks
// count as nothing).
bool is_tear_line(std::string_view line);

// An origin or tag line: " * Origin:" (any case) and anything after it, or,
// `after_tear_line` (the line before was a tear line), any line starting " * ".
bool is_origin_line(std::string_view line, bool after_tear_line);

}  // namespace quill

#endif  // QUILL_COMMON_BODY_TOP_H_
