// How the listing of a board's download packet shows the board and each
// message: lines with a fixed label at their start, for a pager and for a
// script alike; fields shown whole, trailing blanks dropped. Every line ends
// in CR LF.
//
// First the board (from CONTROL.DAT, when the packet has one), then a line
// for each conference, then an empty line:
//
//   Board: HOME
//   Name: Home Sweet Home BBS
//   Sysop: Sam Sysop, Sysop
//   Made: 12-24-2026 21:15:30
//   User: ANN READER
//   Conference: 0 Main Board (2 messages)
//   Conference: 1 General (1 message)
//
// Then each message listed: seven lines of its header, its body lines, and
// an empty line:
//
//   Date: 12-24-26 (21:00)              Number: 345             Ref: NONE
//     To: ANN READER
//   From: BOB SMITH
//   Subj: Re: the new file area
//   Read: No                            Status: PRIVATE
//   Conf: 1 General
//   (an empty line)
//
// "Number:" and "Status:" start in column 37, as in a reply packet's
// listing, "Ref:" in column 61. Read is "Yes", "No" or "Unknown"; Status is
// PUBLIC, PRIVATE, COMMENT TO SYSOP, PASSWORD, GROUP PASSWORD, GROUP
// PASSWORD TO ALL or UNKNOWN (0xNN), with ", DELETED" after it for a
// deleted message (listed only when asked for).
#ifndef QUILL_QUILLSCAN_DOWNLOAD_REPORT_H_
#define QUILL_QUILLSCAN_DOWNLOAD_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/control_dat.h"
#include "common/download_header.h"
#include "common/text_output.h"

namespace quill {

// A conference the listing names, and its messages.
struct ConferenceCount {
  std::uint16_t number = 0;
  const Conference* conference = nullptr;  // of CONTROL.DAT; null when it lists none of that number
  long messages = 0;                       // in the packet (the board's part of the listing)
  long listed = 0;                         // listed (the console's)
};

// The board's part, then the empty line; `control` may be null.
void list_board(TextOutputFile& out, const ControlDat* control,
                const std::vector<ConferenceCount>& conferences);

// A message's fields as the report shows them: the whole ones a top-of-body
// line or HEADERS.DAT gives, or the header's. `utf8` says they are in UTF-8
// rather than code page 437.
struct ReportFields {
  std::string_view to, from, subject;
  bool utf8 = false;
};

// The header's field without its trailing blanks, where it lies.
std::string_view header_field(const MessageHeader& header, FieldSpot spot);
// The header's own fields so.
ReportFields header_report_fields(const MessageHeader& header);

// The bytes of a conference's "Conf:" line, without its line end, as a
// listing writes them: code page 437 as UTF-8 with `utf8`.
std::string conference_report_line(const ConferenceCount& count, bool utf8);
// The bytes of the "Read:" and "Status:" line, without its line end: the
// same for every header of the same status byte and deleted flag.
std::string status_report_line(const HeaderValues& values);

// The seven header lines of a message: its `fields`, or with null the
// header's own; `status_line` (as status_report_line makes it) the fifth,
// `conference_line` (as conference_report_line makes it) the sixth.
void list_download_report(TextOutputFile& out, const MessageHeader& header, const HeaderValues& values,
                          const ReportFields* fields, std::string_view status_line,
                          std::string_view conference_line);

// The console's line for a conference listed.
void show_conference(Console& console, const ConferenceCount& count);

// "N message" or "N messages".
std::string messages_text(long count);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_DOWNLOAD_REPORT_H_
