// How the bytes of a reply text make lines: the rule, stated once, a byte
// at a time. Every reading of a text (text_input.cc) applies it, also where
// it looks at a stretch of text again.
//
// The first CR or LF of a text decides how its lines end:
//   - a CR first (a DOS text): a line ends at a CR, and an LF right after
//     that CR goes with it. Any other LF is data, and so is a CR right
//     after an LF that is data ("a" LF CR "b" is one line).
//   - an LF first (a Unix text): a line ends at an LF, at a CR LF (both
//     taken) and at a lone CR.
// A NUL is dropped. The first 0x1A ends the text for good.
#ifndef QUILL_COMMON_LINE_RULE_H_
#define QUILL_COMMON_LINE_RULE_H_

#include <cstdint>

namespace quill {

enum class LineEnds : std::uint8_t { kUndecided, kDos, kUnix };

// What the bytes taken so far leave for the next one.
enum class LineState : std::uint8_t {
  kInLine,       // nothing pending: inside a line, or at its start
  kAfterDataLf,  // an LF that is data (a DOS text): a CR now is data too
  kAfterCr,      // a CR ended a line: an LF now goes with it
};

// What a byte is to the lines.
enum class ByteEffect : std::uint8_t {
  kData,     // a byte of the line
  kDropped,  // a NUL
  kLineEnd,  // ends the line; it is not part of it
  kWithCr,   // the LF of a CR LF, taken with the CR that ended the line
  kTextEnd,  // 0x1A: the text ends here, and the line with it
};

struct LineStep {
  ByteEffect effect;
  LineState next;
};

inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';
inline constexpr char kEndOfText = 0x1A;

// The first CR or LF decides; before it, and after, nothing changes.
constexpr LineEnds decide_line_ends(LineEnds ends, char c) {
  if (ends != LineEnds::kUndecided || (c != kCR && c != kLF)) return ends;
  return c == kCR ? LineEnds::kDos : LineEnds::kUnix;
}

// The rule: what byte `c` is, after bytes that left `state`. `ends` is the
// text's line ends once decide_line_ends has seen `c`.
constexpr LineStep take_byte(LineEnds ends, LineState state, char c) {
  if (c == kEndOfText) return {ByteEffect::kTextEnd, state};
  if (state == LineState::kAfterCr) {
    if (c == kLF) return {ByteEffect::kWithCr, LineState::kInLine};
    state = LineState::kInLine;  // the CR's line is over; c begins the next
  }
  switch (c) {
    case '\0': return {ByteEffect::kDropped, LineState::kInLine};
    case kCR:
      if (ends == LineEnds::kDos && state == LineState::kAfterDataLf)
        return {ByteEffect::kData, LineState::kInLine};
      return {ByteEffect::kLineEnd, LineState::kAfterCr};
    case kLF:
      if (ends == LineEnds::kUnix) return {ByteEffect::kLineEnd, LineState::kInLine};
      return {ByteEffect::kData, LineState::kAfterDataLf};
    default: return {ByteEffect::kData, LineState::kInLine};
  }
}

// Only CR, LF, NUL and 0x1A do anything but add themselves to the line:
// the bytes a text's reader looks for. After any other byte the
// state is kInLine, whatever it was before, so a reading may pass over a
// run of them at once, and may start anew after one of them.
constexpr bool is_line_byte(char c) { return c == kCR || c == kLF || c == '\0' || c == kEndOfText; }
constexpr LineState kAfterData = LineState::kInLine;
static_assert(take_byte(LineEnds::kDos, LineState::kAfterDataLf, 'x').next == kAfterData &&
              take_byte(LineEnds::kDos, LineState::kAfterCr, 'x').next == kAfterData &&
              take_byte(LineEnds::kUnix, LineState::kAfterCr, 'x').next == kAfterData);

// Most lines end in a CR LF. In a text of either kind, and in one not yet
// decided, which it makes a DOS text, a CR LF met with nothing pending ends
// the line, both bytes taken, and leaves nothing pending: so a reader may
// take the pair as one line end, with decide_line_ends for the CR.
constexpr LineState kAfterCrLf = LineState::kInLine;
constexpr bool ends_line_as_a_pair(LineEnds ends) {
  const LineStep cr = take_byte(ends, LineState::kInLine, kCR);
  const LineStep lf = take_byte(ends, cr.next, kLF);
  return cr.effect == ByteEffect::kLineEnd && lf.effect == ByteEffect::kWithCr && lf.next == kAfterCrLf;
}
static_assert(ends_line_as_a_pair(LineEnds::kDos) && ends_line_as_a_pair(LineEnds::kUnix) &&
              decide_line_ends(LineEnds::kUndecided, kCR) == LineEnds::kDos);
// And in a Unix text, or one not yet decided, which it makes one, an LF
// met with nothing pending ends the line and leaves nothing pending.
constexpr bool ends_line_alone(LineEnds ends, char c) {
  const LineStep step = take_byte(ends, LineState::kInLine, c);
  return step.effect == ByteEffect::kLineEnd && step.next == LineState::kInLine;
}
static_assert(ends_line_alone(LineEnds::kUnix, kLF) &&
              decide_line_ends(LineEnds::kUndecided, kLF) == LineEnds::kUnix);

}  // namespace quill

#endif  // QUILL_COMMON_LINE_RULE_H_
