// The text files of a board's download packet, read from any bytes. The
// first input byte chooses the file (by its value modulo 3: CONTROL.DAT,
// TOREADER.EXT, HEADERS.DAT); the rest is the file.
//
// Any bytes give an answer, within the bound on problems, and the same
// answer when every LF is a CR LF. Every conference or area listed is found
// by its number, as the first of that number. HEADERS.DAT is also fed in
// pieces of sizes taken from the file's own bytes: the sections and problems
// are those of the file fed whole, and a lookup asked for the offsets of the
// sections in order finds each one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/board_text.h"
#include "common/control_dat.h"
#include "common/headers_dat.h"
#include "common/toreader_ext.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::string with_cr_lf(std::string_view file) {
  std::string out;
  for (const char c : file) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Each entry is found by its number, as the first entry of that number.
template <class Entry, class Find>
void check_found(const std::vector<Entry>& entries, Find find) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry* found = find(entries[i].number);
    require(found != nullptr && found->number == entries[i].number && found <= &entries[i]);
    for (const Entry* e = &entries[0]; e < found; ++e) require(e->number != entries[i].number);
  }
}

void check_control(std::string_view file) {
  const quill::ControlDat control = quill::parse_control_dat(file);
  require(control.problems.size() <= quill::kMostProblemsKept + 1);
  require(control.conferences.size() <= file.size() / 2);
  check_found(control.conferences, [&](unsigned n) { return quill::find_conference(control, n); });
  require(control == quill::parse_control_dat(with_cr_lf(file)));
}

void check_toreader(std::string_view file) {
  const quill::ToreaderExt toreader = quill::parse_toreader_ext(file);
  require(toreader.problems.size() <= quill::kMostProblemsKept + 1);
  check_found(toreader.areas, [&](unsigned n) { return quill::find_area(toreader, n); });
  require(toreader == quill::parse_toreader_ext(with_cr_lf(file)));
}

struct Parsed {
  std::vector<quill::HeaderSection> sections;
  std::vector<std::string> problems;
  bool operator==(const Parsed&) const = default;
};

// The lengths of the pieces the file is cut into: 1 to 64 bytes, by the file's bytes in turn.
std::vector<std::string_view> pieces_of(std::string_view file) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (std::size_t k = 0; at < file.size(); ++k) {
    const std::size_t length = 1 + static_cast<unsigned char>(file[k % file.size()]) % 64;
    pieces.push_back(file.substr(at, length));
    at += pieces.back().size();
  }
  return pieces;
}

Parsed parse_pieces(const std::vector<std::string_view>& pieces) {
  Parsed out;
  quill::HeadersDatParser parser(out.problems);
  for (const std::string_view piece : pieces) {
    parser.feed(piece);
    while (auto s = parser.next_section()) out.sections.push_back(*s);
  }
  parser.finish();
  while (auto s = parser.next_section()) out.sections.push_back(*s);
  return out;
}

void check_headers(std::string_view file) {
  const Parsed whole = parse_pieces({file});
  require(whole.problems.size() <= quill::kMostProblemsKept + 1);
  for (const quill::HeaderSection& s : whole.sections) {
    require(s.to.size() < quill::kLongestHeadersLine && s.from.size() < quill::kLongestHeadersLine &&
            s.subject.size() < quill::kLongestHeadersLine);
  }
  const std::vector<std::string_view> pieces = pieces_of(file);
  require(whole == parse_pieces(pieces));

  std::vector<std::string> problems;
  std::size_t next_piece = 0;
  quill::HeadersDatLookup lookup(
      [&]() { return next_piece < pieces.size() ? pieces[next_piece++] : std::string_view(); }, problems);
  const quill::HeaderSection* last = nullptr;
  for (const quill::HeaderSection& s : whole.sections) {
    if (last != nullptr && s.offset <= last->offset) continue;  // out of order: never found
    const quill::HeaderSection* found = lookup.section_for(s.offset);
    require(found != nullptr && *found == s);
    last = &s;
  }
  require(problems.size() <= quill::kMostProblemsKept + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: check_control(file); break;
    case 1: check_toreader(file); break;
    default: check_headers(file); break;
  }
  return 0;
}
