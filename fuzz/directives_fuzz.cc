// The directive parser over any header line.
//
// Besides running clean, a parse must leave alone the fields no directive
// names, keep TO and FROM in upper case, and depend on the words only: the
// same words with other runs of blanks between them parse the same, notes
// too (a line of single blanks is the one the common reading takes, one
// with a blank in front the complete reading).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/packet.h"
#include "common/stop.h"
#include "quillpack/directives.h"

namespace {

constexpr std::size_t kLargestInput = 1 << 16;

struct Parsed {
  quill::MessageHeader header;
  quill::LineLimits limits;
  quill::DirectiveNotes notes;
  bool stopped = false;
  quill::Failure failure = quill::Failure::kDeviceFault;
};

quill::MessageHeader starting_header() {
  quill::MessageHeader h;
  h.block.fill('\x7F');  // a byte no parse writes, so that a stray write shows
  quill::set_field(h, quill::header::kStatus, "");
  quill::set_field(h, quill::header::kConferenceText, "0");
  quill::set_field(h, quill::header::kReference, "0");
  return h;
}

Parsed parse(std::string_view text) {
  Parsed p;
  p.header = starting_header();
  p.notes.keeps_conference = true;
  try {
    quill::parse_directives(text, p.header, p.limits, p.notes);
  } catch (const quill::RunStop& stop) {
    p.stopped = true;
    p.failure = stop.failure();
  }
  return p;
}

std::string single_blanks(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (!out.empty()) out.push_back(' ');
    out.append(text.substr(start, end - start));
    at = end;
  }
  return out;
}

bool has_lower_case(std::string_view s) {
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Parsed p = parse(text);
  if (p.stopped && p.failure != quill::Failure::kOverflow && p.failure != quill::Failure::kTypeMismatch) {
    std::abort();
  }
  const quill::MessageHeader untouched = starting_header();
  namespace h = quill::header;
  for (quill::FieldSpot spot :
       {h::kDate, h::kTime, h::kPassword, h::kBlockCount, h::kActive, h::kLogicalNumber, h::kNetworkTag}) {
    if (quill::field_text(p.header, spot) != quill::field_text(untouched, spot)) std::abort();
  }
  const std::string_view status = quill::field_text(p.header, h::kStatus);
  if (status != " " && status != "*") std::abort();
  if (has_lower_case(quill::field_text(p.header, h::kTo)) ||
      has_lower_case(quill::field_text(p.header, h::kFrom))) {
    std::abort();
  }

  const std::string single = single_blanks(text);
  for (const std::string& other : {single, " " + single}) {
    const Parsed q = parse(other);
    if (q.stopped != p.stopped || q.failure != p.failure) std::abort();
    if (p.stopped) continue;
    if (q.header.block != p.header.block || q.limits.max_lines != p.limits.max_lines ||
        q.limits.max_line_length != p.limits.max_line_length || q.notes.set != p.notes.set ||
        q.notes.cut != p.notes.cut || q.notes.unknown_keys.size() != p.notes.unknown_keys.size() ||
        q.notes.conference != p.notes.conference) {
      std::abort();
    }
    for (const quill::TextField field : quill::kTextFields) {
      if (q.notes.whole_value(field) != p.notes.whole_value(field)) std::abort();
    }
  }
  return 0;
}
