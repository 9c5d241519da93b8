#include "quillscan/download_report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/header_layout.h"

namespace quill {
namespace {

// Where "Number:" and "Status:" begin, as in a reply packet's listing.
constexpr int kReportColumn = 37;
// The message number's room before "Ref:".
constexpr std::size_t kNumberWidth = 16;

// Text of the packet, in code page 437 unless it is UTF-8 already.
PrintItem packet_text(std::string_view text, bool utf8) { return utf8 ? PrintItem(text) : cp437_text(text); }

std::string_view read_text(ReadState read) {
  switch (read) {
    case ReadState::kRead: return "Yes";
    case ReadState::kUnread: return "No";
    case ReadState::kUntold: break;
  }
  return "Unknown";
}

// A short text made in place.
struct ShortText {
  char bytes[48];
  std::size_t size = 0;
  void add(std::string_view text) {
    if (text.empty()) return;  // an empty text may have no bytes to copy from
    std::memcpy(bytes + size, text.data(), text.size());
    size += text.size();
  }
  std::string_view view() const { return std::string_view(bytes, size); }
};

std::string_view kind_text(MessageKind kind) {
  switch (kind) {
    case MessageKind::kPublic: return "PUBLIC";
    case MessageKind::kPrivate: return "PRIVATE";
    case MessageKind::kCommentToSysop: return "COMMENT TO SYSOP";
    case MessageKind::kSenderPassword: return "PASSWORD";
    case MessageKind::kGroupPassword: return "GROUP PASSWORD";
    case MessageKind::kGroupPasswordToAll: return "GROUP PASSWORD TO ALL";
    case MessageKind::kUnknown: break;
  }
  return {};
}

ShortText status_text(const HeaderValues& h) {
  ShortText text;
  if (h.kind == MessageKind::kUnknown) {
    text.size =
        static_cast<std::size_t>(std::snprintf(text.bytes, sizeof text.bytes, "UNKNOWN (0x%02X)",
                                               static_cast<unsigned>(static_cast<unsigned char>(h.status))));
  } else {
    text.add(kind_text(h.kind));
  }
  if (h.deleted) text.add(", DELETED");
  return text;
}

// A number's digits, or `none`; blank-filled to `width`.
template <std::size_t kWidth>
ShortText number_text(std::optional<long> number, std::string_view none) {
  static_assert(kWidth <= 16);
  ShortText text;
  std::memcpy(text.bytes, "                ", 16);  // the blanks that fill it to its width
  if (number) {
    text.size =
        static_cast<std::size_t>(std::to_chars(text.bytes, text.bytes + 24, *number).ptr - text.bytes);
  } else {
    text.add(none);
  }
  text.size = std::max(text.size, kWidth);
  return text;
}

// Where a header's date and time hold a control, or, where the listing
// shows code page 437 as UTF-8, one of the fields shown a byte from 0x80
// up: then the lines go through print_line.
constexpr BlockMarks kBeforeTab = [] {
  BlockMarks marks{};
  for (int i = header::kDate.offset; i < header::kTo.offset; ++i) marks[0] |= std::uint64_t{1} << i;
  return marks;
}();
constexpr BlockMarks kShown = [] {
  BlockMarks marks{};
  for (int i = header::kDate.offset; i < header::kPassword.offset; ++i) {
    marks[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
  }
  return marks;
}();

bool needs_look(const MessageHeader& header, bool highs) {
  const BlockBytes bytes = classify_block(header.block);
  const std::uint64_t shown_highs = highs ? ~std::uint64_t{0} : 0;
  return ((bytes.controls[0] & kBeforeTab[0]) | (bytes.highs[0] & shown_highs & kShown[0]) |
          (bytes.highs[1] & shown_highs & kShown[1])) != 0;
}

// The report's lines, each given to `line(items)`: the one statement of
// its layout.
template <class Line>
void report_lines(const MessageHeader& header, const HeaderValues& h, const ReportFields& fields,
                  std::string_view conference_line, Line line) {
  const ShortText number = number_text<kNumberWidth>(h.number, {});
  const ShortText reference = number_text<0>(h.reference, "NONE");
  const ShortText status = status_text(h);
  line({"Date: ", cp437_text(header_field(header, header::kDate)), " (",
        cp437_text(header_field(header, header::kTime)), ")", tab_to_column(kReportColumn),
        "Number: ", number.view(), "Ref: ", reference.view()});
  line({"  To: ", packet_text(fields.to, fields.utf8)});
  line({"From: ", packet_text(fields.from, fields.utf8)});
  line({"Subj: ", packet_text(fields.subject, fields.utf8)});
  line({"Read: ", read_text(h.read), tab_to_column(kReportColumn), "Status: ", status.view()});
  line({conference_line});
  line({});
}

}  // namespace

std::string messages_text(long count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

void list_board(TextOutputFile& out, const ControlDat* control,
                const std::vector<ConferenceCount>& conferences) {
  if (control != nullptr) {
    print_line(out, {"Board: ", cp437_text(control->board_id)});
    print_line(out, {"Name: ", cp437_text(control->board_name)});
    print_line(out, {"Sysop: ", cp437_text(control->sysop)});
    print_line(
        out, {"Made: ", cp437_text(control->created_date_text), " ", cp437_text(control->created_time_text)});
    print_line(out, {"User: ", cp437_text(control->user_name)});
  }
  for (const ConferenceCount& c : conferences) {
    const std::string number = std::to_string(c.number);
    const std::string count = " (" + messages_text(c.messages) + ")";
    if (c.conference != nullptr && !c.conference->name.empty()) {
      print_line(out, {"Conference: ", number, " ", cp437_text(c.conference->name), count});
    } else {
      print_line(out, {"Conference: ", number, count});
    }
  }
  if (control != nullptr || !conferences.empty()) print_line(out);
}

std::string_view header_field(const MessageHeader& header, FieldSpot spot) {
  const char* const field = header.block.data() + spot.offset;
  auto size = static_cast<std::size_t>(spot.width);
  while (size > 0 && field[size - 1] == ' ') --size;
  return std::string_view(field, size);
}

std::string conference_report_line(const ConferenceCount& c, bool utf8) {
  std::string line = "Conf: " + std::to_string(c.number);
  if (c.conference != nullptr && !c.conference->name.empty())
    line += " " + (utf8 ? cp437_as_utf8(c.conference->name) : c.conference->name);
  return line;
}

void list_download_report(TextOutputFile& out, const MessageHeader& header, const HeaderValues& h,
                          const ReportFields& fields, std::string_view conference_line) {
  // The common header, its fields its own and plain, laid out in place.
  constexpr std::size_t kLongestPlainReport = 1024;
  if (fields.from_header && !needs_look(header, out.shows_cp437_as_utf8)) {
    if (char* const room = fixed_lines_room(out, kLongestPlainReport + conference_line.size())) {
      char* at = room;
      report_lines(header, h, fields, conference_line,
                   [&](PrintItems items) { at = lay_out_line(at, items); });
      add_fixed_lines(out, static_cast<std::size_t>(at - room));
      return;
    }
  }
  report_lines(header, h, fields, conference_line, [&](PrintItems items) { print_line(out, items); });
}

void show_conference(Console& console, const ConferenceCount& c) {
  const std::string number = std::to_string(c.number);
  const std::string count = ": " + messages_text(c.listed);
  if (c.conference != nullptr && !c.conference->name.empty()) {
    print_line(console, {"Conference ", number, " ", cp437_text(c.conference->name), count});
  } else {
    print_line(console, {"Conference ", number, count});
  }
}

}  // namespace quill
