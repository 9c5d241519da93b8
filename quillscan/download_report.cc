#include "quillscan/download_report.h"

#include <cstdio>

namespace quill {
namespace {

// Where "Number:" and "Status:" begin, as in a reply packet's listing.
constexpr int kReportColumn = 37;
// The message number's room before "Ref:".
constexpr std::size_t kNumberWidth = 16;

std::string_view without_trailing_blanks(std::string_view field) {
  const std::size_t end = field.find_last_not_of(' ');
  return field.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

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

std::string status_text(const DownloadHeader& h) {
  std::string text;
  switch (h.kind) {
    case MessageKind::kPublic: text = "PUBLIC"; break;
    case MessageKind::kPrivate: text = "PRIVATE"; break;
    case MessageKind::kCommentToSysop: text = "COMMENT TO SYSOP"; break;
    case MessageKind::kSenderPassword: text = "PASSWORD"; break;
    case MessageKind::kGroupPassword: text = "GROUP PASSWORD"; break;
    case MessageKind::kGroupPasswordToAll: text = "GROUP PASSWORD TO ALL"; break;
    case MessageKind::kUnknown: {
      char unknown[24];
      std::snprintf(unknown, sizeof unknown, "UNKNOWN (0x%02X)",
                    static_cast<unsigned>(static_cast<unsigned char>(h.status)));
      text = unknown;
      break;
    }
  }
  if (h.deleted) text += ", DELETED";
  return text;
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

void list_download_report(TextOutputFile& out, const DownloadHeader& h, const ReportFields& fields,
                          const Conference* conference) {
  std::string number = h.number ? std::to_string(*h.number) : std::string();
  number.resize(std::max(number.size(), kNumberWidth), ' ');
  const std::string reference = h.reference ? std::to_string(*h.reference) : "NONE";
  print_line(out, {"Date: ", cp437_text(without_trailing_blanks(h.date)), " (",
                   cp437_text(without_trailing_blanks(h.time)), ")", tab_to_column(kReportColumn),
                   "Number: ", number, "Ref: ", reference});
  print_line(out, {"  To: ", packet_text(fields.to, fields.utf8)});
  print_line(out, {"From: ", packet_text(fields.from, fields.utf8)});
  print_line(out, {"Subj: ", packet_text(fields.subject, fields.utf8)});
  print_line(out, {"Read: ", read_text(h.read), tab_to_column(kReportColumn), "Status: ", status_text(h)});
  const std::string conference_number = std::to_string(h.conference);
  if (conference != nullptr && !conference->name.empty()) {
    print_line(out, {"Conf: ", conference_number, " ", cp437_text(conference->name)});
  } else {
    print_line(out, {"Conf: ", conference_number});
  }
  print_line(out);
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
