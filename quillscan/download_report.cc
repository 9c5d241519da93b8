#include "quillscan/download_report.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/header_layout.h"

namespace quill {
namespace {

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

constexpr std::string_view kDateLabel = "Date: ";
constexpr std::string_view kNumberLabel = "Number: ";
constexpr std::string_view kReferenceLabel = "Ref: ";
constexpr std::string_view kToLabel = "  To: ";
constexpr std::string_view kFromLabel = "From: ";
constexpr std::string_view kSubjectLabel = "Subj: ";

// The report's lines, each given to `line(items)`: the one statement of
// its layout, which the fixed form below follows.
template <class Line>
void report_lines(const MessageHeader& header, const HeaderValues& h, const ReportFields& fields,
                  std::string_view status_line, std::string_view conference_line, Line line) {
  const ShortText number = number_text<kNumberWidth>(h.number, {});
  const ShortText reference = number_text<0>(h.reference, "NONE");
  line({kDateLabel, cp437_text(header_field(header, header::kDate)), " (",
        cp437_text(header_field(header, header::kTime)), ")", tab_to_column(kReportColumn), kNumberLabel,
        number.view(), kReferenceLabel, reference.view()});
  line({kToLabel, packet_text(fields.to, fields.utf8)});
  line({kFromLabel, packet_text(fields.from, fields.utf8)});
  line({kSubjectLabel, packet_text(fields.subject, fields.utf8)});
  line({status_line});
  line({conference_line});
  line({});
}

// ---- The report at fixed widths, where the date and time fill their fields

// The first line up to its number, the date's and the time's bytes to go
// at kDateAt and kTimeAt.
constexpr std::size_t kDateAt = kDateLabel.size();
constexpr std::size_t kTimeAt = kDateAt + header::kDate.width + 2;
constexpr std::size_t kNumberAt = kReportColumn - 1 + kNumberLabel.size();
static_assert(kTimeAt + header::kTime.width + 1 <= kReportColumn - 1);
constexpr std::array<char, 64> kDateLine = [] {
  std::array<char, 64> line{};
  for (char& c : line) c = ' ';
  const auto put = [&line](std::size_t at, std::string_view text) {
    for (const char c : text) line[at++] = c;
  };
  put(0, kDateLabel);
  put(kTimeAt - 2, " (");
  put(kTimeAt + header::kTime.width, ")");
  put(kReportColumn - 1, kNumberLabel);
  return line;
}();

// The width of the field without its trailing blanks: eight bytes at a
// time from its end, the last that is not a blank ending what is kept.
template <FieldSpot kSpot>
[[gnu::always_inline]] inline std::size_t kept_width(const PacketBlock& block) {
  const char* const field = block.data() + kSpot.offset;
  std::size_t end = kSpot.width;
  for (; end >= 8; end -= 8) {
    const std::uint64_t kept = eight_bytes(field + end - 8) ^ 0x2020202020202020u;
    if (kept != 0) return end - 8 + static_cast<std::size_t>(63 - std::countl_zero(kept)) / 8 + 1;
  }
  while (end > 0 && field[end - 1] == ' ') --end;
  return end;
}

// A label and a field of the header, its trailing blanks dropped, and the
// line end: the field's bytes copied whole, the line end put after those
// kept.
template <FieldSpot kSpot>
[[gnu::always_inline]] inline char* put_field_line(char* out, std::string_view label,
                                                   const PacketBlock& block) {
  static_assert(kSpot.width <= 32 && kSpot.offset + 32 <= kBlockSize);
  std::memcpy(out, label.data(), 6);
  std::memcpy(out + 6, block.data() + kSpot.offset, 32);
  out += 6 + kept_width<kSpot>(block);
  std::memcpy(out, kLineEnd.data(), 2);
  return out + 2;
}

// How many digits begin the number field at `field` (at most seven), when
// they are the text to_chars writes for them, with no zero before the
// first that counts; else 0. Bytes whose value less '0' is 10 or more have
// their top bit set in `t` or in `t` plus 0x76; a carry out of one of them
// touches only the bytes after it.
inline std::size_t plain_digits(const char* field) {
  static_assert(download::kMessageNumber.width == 7);
  const std::uint64_t t = eight_bytes(field) ^ 0x3030303030303030u;
  const std::uint64_t others = (t | (t + 0x7676767676767676u)) & 0x8080808080808080u;
  const std::size_t digits =
      std::min<std::size_t>(others == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(others)) / 8, 7);
  return digits == 1 || field[0] != '0' ? digits : 0;
}

// Up to 64 bytes as two copies that may overlap; more as they are.
[[gnu::always_inline]] inline char* put_line_bytes(char* out, std::string_view text) {
  const char* const from = text.data();
  const std::size_t count = text.size();
  if (count > 64 || count < 16) {
    if (count > 0) std::memcpy(out, from, count);
  } else if (count > 32) {
    std::memcpy(out, from, 32);
    std::memcpy(out + count - 32, from + count - 32, 32);
  } else {
    std::memcpy(out, from, 16);
    std::memcpy(out + count - 16, from + count - 16, 16);
  }
  return out + count;
}

// The report of the common header at `out`, in room for it and 64 bytes
// more: the same bytes report_lines gives it.
char* lay_out_fixed_report(char* out, const MessageHeader& header, const HeaderValues& h,
                           std::string_view status_line, std::string_view conference_line) {
  static_assert(kLineEnd.size() == 2 && kToLabel.size() == 6 && kFromLabel.size() == 6 &&
                kSubjectLabel.size() == 6 && kReferenceLabel.size() <= 8);
  const PacketBlock& block = header.block;
  std::memcpy(out, kDateLine.data(), kDateLine.size());
  std::memcpy(out + kDateAt, block.data() + header::kDate.offset, 8);
  std::memcpy(out + kTimeAt, block.data() + header::kTime.offset, 4);
  out[kTimeAt + 4] = block[header::kTime.offset + 4];
  // The number in the blanks after its label, as number_text fills them.
  static_assert(kNumberAt + kNumberWidth <= kDateLine.size());
  out += kNumberAt;
  const std::size_t digits = plain_digits(block.data() + download::kMessageNumber.offset);
  if (h.number && digits > 0) {
    // The field's digits are the number's text: they go with blanks after them.
    const std::uint64_t kept = (std::uint64_t{1} << (8 * digits)) - 1;
    std::uint64_t text =
        (eight_bytes(block.data() + download::kMessageNumber.offset) & kept) | (0x2020202020202020u & ~kept);
    if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
    std::memcpy(out, &text, sizeof text);
    out += kNumberWidth;
  } else {
    out = h.number ? std::max(std::to_chars(out, out + 24, *h.number).ptr, out + kNumberWidth)
                   : out + kNumberWidth;
  }
  std::memcpy(out, kReferenceLabel.data(), kReferenceLabel.size());
  out += kReferenceLabel.size();
  if (h.reference) {
    out = std::to_chars(out, out + 24, *h.reference).ptr;
  } else {
    std::memcpy(out, "NONE", 4);
    out += 4;
  }
  std::memcpy(out, kLineEnd.data(), 2);
  out += 2;
  out = put_field_line<header::kTo>(out, kToLabel, block);
  out = put_field_line<header::kFrom>(out, kFromLabel, block);
  out = put_field_line<header::kSubject>(out, kSubjectLabel, block);
  out = put_line_bytes(out, status_line);
  std::memcpy(out, kLineEnd.data(), 2);
  out += 2;
  out = put_line_bytes(out, conference_line);
  std::memcpy(out, "\r\n\r\n", 4);
  return out + 4;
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

std::string status_report_line(const HeaderValues& h) {
  const ShortText status = status_text(h);
  char line[kReportColumn + 64];
  const char* const end = lay_out_line(
      line, {"Read: ", read_text(h.read), tab_to_column(kReportColumn), "Status: ", status.view()});
  return std::string(line, static_cast<std::size_t>(end - line) - kLineEnd.size());
}

ReportFields header_report_fields(const MessageHeader& header) {
  return {header_field(header, header::kTo), header_field(header, header::kFrom),
          header_field(header, header::kSubject), false};
}

void list_download_report(TextOutputFile& out, const MessageHeader& header, const HeaderValues& h,
                          const ReportFields* fields, std::string_view status_line,
                          std::string_view conference_line) {
  // The common header, its fields its own and plain, laid out in place.
  constexpr std::size_t kLongestPlainReport = 1024;
  if (fields == nullptr && !needs_look(header, out.shows_cp437_as_utf8)) {
    if (char* const room =
            fixed_lines_room(out, kLongestPlainReport + status_line.size() + conference_line.size())) {
      char* at = room;
      const char* const block = header.block.data();
      // The date and time fill their fields: the first line at fixed widths.
      if (block[header::kDate.offset + header::kDate.width - 1] != ' ' &&
          block[header::kTime.offset + header::kTime.width - 1] != ' ') {
        at = lay_out_fixed_report(at, header, h, status_line, conference_line);
      } else {
        report_lines(header, h, header_report_fields(header), status_line, conference_line,
                     [&](PrintItems items) { at = lay_out_line(at, items); });
      }
      add_fixed_lines(out, static_cast<std::size_t>(at - room));
      return;
    }
  }
  report_lines(header, h, fields != nullptr ? *fields : header_report_fields(header), status_line,
               conference_line, [&](PrintItems items) { print_line(out, items); });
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
