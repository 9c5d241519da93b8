/*
 * Reads the sections of HEADERS.DAT from pieces of any size and finds the one at a given offset,
 * in a single pass forward. HeadersDatLookup pulls: it asks the parser for a section, and only
 * when there is none feeds it the next piece, an empty piece being the end of the file. The parser
 * joins lines split between pieces, and gives a section out once the next bracketed line or the
 * end closes it. Sections must rise in offset, and so must the offsets asked for, though one may
 * be asked for again.
 */
#include "common/headers_dat.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/board_text.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of hexadecimal digits, any case; nothing for anything else or a value past 64 bits.
std::optional<std::uint64_t> hex_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = hex_digit(c);
    // The test comes before the shift: a value above UINT64_MAX >> 4 would lose its top digit.
    // Sixteen digits fit, and leading zeros do not count against them.
    if (digit < 0 || value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::string hex_text(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

bool is_true(std::string_view value) {
  return equal_ignoring_case(value, "true") || equal_ignoring_case(value, "yes") || value == "1";
}

}  // namespace

void HeadersDatParser::feed(std::string_view piece) {
  // `piece_` only views the caller's bytes, so they must stay in place until next_section has
  // returned nothing, which is also when the next piece may come.
  if (!piece_.empty()) throw std::logic_error("HeadersDatParser::feed: the piece before is not read yet");
  if (ended_ || finished_) return;
  const std::size_t end = piece.find(kBoardTextEnd);
  if (end != std::string_view::npos) {
    piece = piece.substr(0, end);
    // Later pieces are ignored from here on, but finish is still needed to get the last section
    // out.
    ended_ = true;
  }
  piece_ = piece;
}

void HeadersDatParser::finish() { finished_ = true; }

std::optional<HeaderSection> HeadersDatParser::next_section() {
  while (!piece_.empty()) {
    const std::size_t lf = piece_.find('\n');
    if (lf == std::string_view::npos) {
      // Held only as far as a line is read, and one byte more to tell that it was longer.
      const std::size_t room =
          kLongestHeadersLine + 1 - std::min(split_line_.size(), kLongestHeadersLine + 1);
      split_line_.append(piece_.substr(0, room));
      piece_ = {};
      break;
    }
    std::string_view raw = piece_.substr(0, lf);
    piece_.remove_prefix(lf + 1);
    // Most lines lie whole in one piece and are read where they are.
    if (!split_line_.empty()) {
      // The cut keeps a huge line from being copied whole; what is left is still over the limit,
      // so take_line reports it.
      split_line_.append(raw.substr(0, kLongestHeadersLine + 1));
      raw = split_line_;
    }
    std::optional<HeaderSection> done = take_line(raw);
    // `raw` may view `split_line_`, so this waits until take_line is done with it.
    split_line_.clear();
    if (done) return done;
  }
  if (!finished_ || last_given_) return std::nullopt;
  if (!split_line_.empty()) {
    const std::string last = std::exchange(split_line_, std::string());
    // A last line without a line feed may itself be a section name. It then gives out the section
    // before it, and the next call comes past here with `split_line_` empty to close the new one.
    if (std::optional<HeaderSection> done = take_line(last)) return done;
  }
  last_given_ = true;
  return close_section();
}

std::optional<HeaderSection> HeadersDatParser::take_line(std::string_view raw) {
  ++lines_;
  if (lines_ == 1 && raw.starts_with(kByteOrderMark)) raw.remove_prefix(kByteOrderMark.size());
  if (raw.size() > kLongestHeadersLine) {
    add_problem(problems_, "line " + std::to_string(lines_) + " is longer than " +
                               std::to_string(kLongestHeadersLine) + " bytes: the rest of it is not read");
    raw = raw.substr(0, kLongestHeadersLine);
  }
  const std::string_view line = without_blanks(board_line(raw));
  if (line.empty()) return std::nullopt;
  if (line[0] == '[') return take_section_name(line);
  // Keys before the first section, or under a name that was refused, find no section open and are
  // dropped.
  if (section_) take_key(line);
  return std::nullopt;
}

std::optional<HeaderSection> HeadersDatParser::take_section_name(std::string_view line) {
  // Closing comes first, so that the section before is given out even when this name is refused,
  // and no section is then left open to take the keys that follow.
  std::optional<HeaderSection> done = close_section();
  const std::optional<std::uint64_t> offset = line.size() >= 2 && line.back() == ']'
                                                  ? hex_value(without_blanks(line.substr(1, line.size() - 2)))
                                                  : std::nullopt;
  if (offset) {
    section_.emplace();
    section_->offset = *offset;
  } else {
    add_problem(problems_, "line " + std::to_string(lines_) + ": section " + shown_value(line) +
                               " is not named by a hexadecimal offset: its keys are passed over");
  }
  return done;
}

void HeadersDatParser::take_key(std::string_view line) {
  // The first of either sign parts key from value, so "Subject: a=b" gives the value "a=b". A key
  // given twice keeps its later value.
  const std::size_t separator = line.find_first_of("=:");
  if (separator == std::string_view::npos) return;
  const std::string_view key = without_blanks(line.substr(0, separator));
  const std::string_view value = without_blanks(line.substr(separator + 1));
  if (equal_ignoring_case(key, "To")) {
    section_->to = value;
  } else if (equal_ignoring_case(key, "From")) {
    section_->from = value;
  } else if (equal_ignoring_case(key, "Sender")) {
    // Kept apart until the section closes, so that From wins whichever of the two comes first.
    sender_ = value;
  } else if (equal_ignoring_case(key, "Subject")) {
    section_->subject = value;
  } else if (equal_ignoring_case(key, "Utf8")) {
    section_->utf8 = is_true(value);
  }
}

std::optional<HeaderSection> HeadersDatParser::close_section() {
  std::optional<HeaderSection> done = std::exchange(section_, std::nullopt);
  if (done && done->from.empty()) done->from = sender_;
  // Cleared even when no section was open, or the name would pass to the next section.
  sender_.clear();
  return done;
}

const HeaderSection* HeadersDatLookup::section_for(std::uint64_t offset) {
  if (last_asked_ && offset < *last_asked_) return nullptr;
  last_asked_ = offset;
  while (true) {
    if (!pending_) {
      pending_ = next_in_order();
      if (!pending_) return nullptr;
    }
    if (pending_->offset == offset) return &*pending_;
    // The section ahead stays pending for a later call. With sections at 80 and 200 (hexadecimal),
    // asking for 180 drops the first and returns null; asking for 200 then finds the second.
    if (pending_->offset > offset) return nullptr;
    pending_.reset();
  }
}

std::optional<HeaderSection> HeadersDatLookup::next_in_order() {
  while (true) {
    std::optional<HeaderSection> section = parser_.next_section();
    if (!section) {
      if (file_ended_) return std::nullopt;
      const std::string_view piece = read_piece_();
      if (piece.empty()) {
        file_ended_ = true;
        // The loop goes round once more after this, since finishing may release a section still
        // open.
        parser_.finish();
      } else {
        parser_.feed(piece);
      }
      continue;
    }
    // Found only by going back, which a reading of MESSAGES.DAT does not do.
    if (last_offset_ && section->offset <= *last_offset_) {
      // An equal offset is refused too, so the first of two sections for one header stands.
      // `last_offset_` is left as it was: after 80 and 40, a section at 100 is still taken.
      add_problem(problems_, "section [" + hex_text(section->offset) + "] comes after [" +
                                 hex_text(*last_offset_) + "], out of order: it is passed over");
      continue;
    }
    last_offset_ = section->offset;
    return section;
  }
}

}  // namespace quill
