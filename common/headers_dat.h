// HEADERS.DAT, which some boards send beside MESSAGES.DAT: an INI-style
// file (lines as in common/board_text.h) with a section for a message's
// header, named by the header block's byte offset in MESSAGES.DAT in
// hexadecimal, any case:
//
//   [1a80]
//   To = A name longer than the header's 25 bytes
//   Subject: Re: the whole subject
//   Utf8 = true
//
// A key ends at the first "=" or ":" of its line; keys are in any case, and
// blanks around keys and values are dropped. Only To, From (or Sender),
// Subject and Utf8 are kept; other keys, lines that are no key, and lines
// before the first section are passed over. A key given twice takes the
// later value. A UTF-8 byte-order mark at the very start is no part of the file.
//
// The file may be tens of MiB, so it is read in pieces, and only the
// section being built (and a line split between pieces) is held; a line is
// held to its first kLongestHeadersLine bytes.
#ifndef QUILL_COMMON_HEADERS_DAT_H_
#define QUILL_COMMON_HEADERS_DAT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

inline constexpr std::size_t kLongestHeadersLine = 4096;

struct HeaderSection {
  std::uint64_t offset = 0;  // of the header block in MESSAGES.DAT
  std::string to;            // empty when not given
  std::string from;          // From, else Sender; empty when neither is given
  std::string subject;       // empty when not given
  bool utf8 = false;         // Utf8 is true, yes or 1 (any case): the body is UTF-8, its lines end in LF
  bool operator==(const HeaderSection&) const = default;
};

// The file's sections in file order, from its bytes fed in pieces of any
// size (a line may be split anywhere between pieces).
//
//   HeadersDatParser parser(problems);
//   while (more bytes) { parser.feed(piece); while (auto s = parser.next_section()) use(*s); }
//   parser.finish(); while (auto s = parser.next_section()) use(*s);
//
// The problems go to the vector given (through add_problem in
// common/board_text.h), in the order of the lines:
//   - a section name that is no hexadecimal offset (its keys are passed over, up to the next section);
//   - a line longer than kLongestHeadersLine bytes (the rest of it is not read).
// The same bytes give the same sections and problems however they are cut into pieces.
class HeadersDatParser {
 public:
  explicit HeadersDatParser(std::vector<std::string>& problems) : problems_(problems) {}

  // Hands over the next piece of the file. The parser reads it in place:
  // it must stay valid, and no other piece may be fed, until next_section
  // gives nothing. Nothing after finish().
  void feed(std::string_view piece);
  // The file has ended: its last line, and its last section, are whole.
  void finish();
  // The next whole section; nothing when the bytes fed so far complete no
  // other one (after finish(): when no section is left).
  std::optional<HeaderSection> next_section();

 private:
  std::optional<HeaderSection> take_line(std::string_view raw);
  std::optional<HeaderSection> take_section_name(std::string_view line);
  void take_key(std::string_view line);
  std::optional<HeaderSection> close_section();

  std::vector<std::string>& problems_;
  std::string_view piece_;  // what of the piece fed is not read yet
  std::string split_line_;  // the start of a line that a piece ended in, held to one byte past the longest
  std::optional<HeaderSection>
      section_;         // the section being built; nothing before the first or after a bad name
  std::string sender_;  // its Sender, for a From it lacks
  std::uint64_t lines_ = 0;
  bool ended_ = false;     // a 0x1A was met: nothing after it is read
  bool finished_ = false;  // finish() was called
  bool last_given_ = false;
};

// The section for each message header in turn, as a reading of MESSAGES.DAT
// meets them: offsets asked for only grow, and the file is read only
// forward, as far as the offset asked for, through `read_piece`. That gives
// the next piece of the file (valid until it is called again), an empty
// view at its end; whatever it throws passes through.
//
// A section whose offset is not above the offset of the section before it
// in the file is out of order: it is passed over, with a problem, and
// never found. A section for an offset never asked for is passed over.
class HeadersDatLookup {
 public:
  HeadersDatLookup(std::function<std::string_view()> read_piece, std::vector<std::string>& problems)
      : read_piece_(std::move(read_piece)), problems_(problems), parser_(problems) {}

  // The section for the header block at byte `offset` of MESSAGES.DAT, or
  // null when the file has none there. `offset` is at least the one asked
  // for last (a smaller one finds nothing). The section stays valid until
  // the next call.
  const HeaderSection* section_for(std::uint64_t offset);

 private:
  std::optional<HeaderSection> next_in_order();

  std::function<std::string_view()> read_piece_;
  std::vector<std::string>& problems_;
  HeadersDatParser parser_;
  bool file_ended_ = false;
  std::optional<HeaderSection> pending_;  // the next section in order, not yet passed
  std::optional<std::uint64_t> last_offset_;
  std::optional<std::uint64_t> last_asked_;
};

}  // namespace quill

#endif  // QUILL_COMMON_HEADERS_DAT_H_
