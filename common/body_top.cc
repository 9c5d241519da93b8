/*
 * Sorts the opening lines of a message body into field lines, kludge lines and text, and
 * recognises the tear and origin lines after it. BodyTop::take must be given the lines in order:
 * an empty line ends the fields only directly after a field line, which state_ remembers, and
 * after the first text line everything is text. may_begin_top judges from the first bytes alone
 * and leans towards yes, so take still decides.
 */
#include "common/body_top.h"

#include "common/board_text.h"
#include "common/text.h"

namespace quill {
namespace {

struct FieldKey {
  std::string_view key;
  TopLineKind kind;
};
constexpr FieldKey kFieldKeys[] = {
    {"To", TopLineKind::kTo}, {"From", TopLineKind::kFrom}, {"Subject", TopLineKind::kSubject}};

constexpr char kKludgeMark = '@';

bool is_empty_line(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// The field line `line` is, if it is one: the key, ":", then a blank or the line's end.
bool field_line(std::string_view line, TopLine& out) {
  for (const FieldKey& f : kFieldKeys) {
    const std::size_t n = f.key.size();
    if (line.size() <= n || line[n] != ':' || !equal_ignoring_case(line.substr(0, n), f.key)) continue;
    // "To:x" is no field line. No two keys are alike, so the other keys need no look.
    if (line.size() > n + 1 && line[n + 1] != ' ') return false;
    out = {f.kind, without_blanks(line.substr(n + 1))};
    return true;
  }
  return false;
}

}  // namespace

TopLine BodyTop::take(std::string_view line) {
  if (state_ == State::kText) return {TopLineKind::kText, {}};
  TopLine field{TopLineKind::kText, {}};
  if (field_line(line, field)) {
    state_ = State::kAfterField;
    return field;
  }
  if (!line.empty() && line[0] == kKludgeMark) {
    state_ = State::kTop;
    return {TopLineKind::kKludge, {}};
  }
  if (state_ == State::kAfterField && is_empty_line(line)) {
    state_ = State::kTop;
    return {TopLineKind::kFieldsEnd, {}};
  }
  state_ = State::kText;
  return {TopLineKind::kText, {}};
}

bool may_begin_top(std::string_view start) {
  if (!start.empty() && start[0] == kKludgeMark) return true;
  // A field line's key and its ":", as far as the bytes in view go.
  for (const FieldKey& f : kFieldKeys) {
    const std::size_t n = f.key.size();
    if (start.size() <= n) {
      // Up to the key's length only a prefix can be compared: "Su" may yet become "Subject:", and
      // so may an empty start.
      if (equal_ignoring_case(start, f.key.substr(0, start.size()))) return true;
    } else if (start[n] == ':' && equal_ignoring_case(start.substr(0, n), f.key)) {
      return true;
    }
  }
  return false;
}

bool is_tear_line(std::string_view line) {
  // A line of three bytes is settled first, so line[3] is read only where it exists; "----" is no
  // tear line.
  return line.starts_with("---") && (line.size() == 3 || line[3] == ' ');
}

bool is_origin_line(std::string_view line, bool after_tear_line) {
  constexpr std::string_view kMark = " * ";
  constexpr std::string_view kOrigin = "Origin:";
  if (!line.starts_with(kMark)) return false;
  if (after_tear_line) return true;
  const std::string_view rest = line.substr(kMark.size());
  return rest.size() >= kOrigin.size() && equal_ignoring_case(rest.substr(0, kOrigin.size()), kOrigin);
}

}  // namespace quill
