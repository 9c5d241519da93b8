#include "quillscan/reader.h"

#include <cstring>
#include <optional>

#include "common/byte_scan.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/error_stop.h"
#include "common/number.h"
#include "common/packet.h"
#include "common/text_output.h"
#include "quillscan/extractor.h"

namespace quill {
namespace {

constexpr std::string_view kNoReference = "0       ";
constexpr std::string_view kNumberAndReference = "Number: Unassigned      Ref: ";

struct ReaderRun {
  Console console;
  FileNames names;
  ScanState scan;
  MessageHeader header;
  TextOutputFile listing;
};

// Room for a message's header lines, which are never longer.
constexpr std::size_t kHeaderLinesRoom = 512;

// Copies `text` to `at` and answers where it ends. Inlined with the texts
// below, whose lengths are known when compiled, each copy is a few moves.
[[gnu::always_inline]] inline char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The header lines of a message, laid out straight in the listing's buffer:
// the fields are shown as they lie in the header block.
void list_header_lines(TextOutputFile& out, const MessageHeader& h) {
  const std::string_view reference = field_text(h, header::kReference);
  const std::string_view date = field_text(h, header::kDate);
  const std::string_view time = field_text(h, header::kTime);
  // "Date: <date> (<time>)", padded to column 37, then the reference. Dates
  // and times hold no control bytes but in damaged packets, so the padding
  // is almost always the same; otherwise the tab stop works it out.
  static_assert(header::kTime.offset == header::kDate.offset + header::kDate.width);
  const char* const date_and_time_end = time.data() + time.size();
  const bool plain_date = find_control_byte(date.data(), date_and_time_end) == date_and_time_end;
  if (!plain_date) {
    print_line(out, {"Date: ", date, " (", time, ")", tab_to_column(37), kNumberAndReference,
                     reference == kNoReference ? "NONE" : reference});
  }
  char* const start = text_output_window(out, 0, kHeaderLinesRoom).data();
  char* at = start;
  if (plain_date) {
    at = put(at, "Date: ");
    at = put(at, date);
    at = put(at, " (");
    at = put(at, time);
    at = put(at, ")              ");  // to column 37
    at = put(at, kNumberAndReference);
    at = reference == kNoReference ? put(at, "NONE") : put(at, reference);
    at = put(at, kLineEnd);
  }
  at = put(at, "  To: ");
  at = put(at, field_text(h, header::kTo));
  at = put(at, kLineEnd);
  at = put(at, "From: ");
  at = put(at, field_text(h, header::kFrom));
  at = put(at, kLineEnd);
  at = put(at, "Subj: ");
  at = put(at, field_text(h, header::kSubject));
  at = put(at, kLineEnd);
  // Always 16 bytes before the tab stop: 20 blanks to column 37.
  at = put(at, "Read: Not Posted                    Status: ");
  at = field_text(h, header::kStatus) == "*" ? put(at, "PRIVATE") : put(at, "PUBLIC");
  at = put(at, kLineEnd);
  at = put(at, "Conf: ");
  at = put(at, field_text(h, header::kConferenceText));
  at = put(at, kLineEnd);
  at = put(at, kLineEnd);
  mark_lines_written(out, static_cast<std::size_t>(at - start));
}

void list_message(ReaderRun& run) {
  ScanState& scan = run.scan;
  // A copy: the body's blocks may take the buffer's room.
  run.header.block = packet_block(scan.packet, scan.current_block);
  const MessageHeader& h = run.header;
  list_header_lines(run.listing, h);
  print_line(run.console, {"To: ", field_text(h, header::kTo), "Subj: ", field_text(h, header::kSubject)});
  start_message(scan, h);
  list_body_lines(scan, run.listing);
  print_line(run.listing, {" "});
}

int list_packet(ReaderRun& run, Platform& platform, const std::vector<std::string>& arguments) {
  print_line(run.console);
  print_line(run.console, {"QUILLSCAN-V6"});
  print_line(run.console, {"QWK reply packet lister"});
  print_line(run.console);

  std::optional<FileNames> names = obtain_names(run.console, split_command_line(arguments), kReaderPrompts);
  if (!names) return kExitSuccess;
  run.names = std::move(*names);

  ScanState& scan = run.scan;
  open_packet_input(scan.packet, platform, run.names.input_name);
  scan.total_blocks =
      round_to_int16(static_cast<long double>(packet_length(scan.packet)) / kBlockSize, Site::kPacketSize);
  if (scan.total_blocks < 2) {
    close_packet_input(scan.packet);
    return kExitSuccess;
  }
  packet_block(scan.packet, 1);  // the board block: read, its content not used

  // Replacing the packet with its listing would destroy it.
  if (names_same_file(scan.packet, run.names.output_name)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kReaderSameFile);
  }
  // Console lines would be written into the listing.
  if (platform.is_standard_output(run.names.output_name)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kReaderConsoleFile);
  }
  open_text_output(run.listing, platform, run.names.output_name);
  scan.current_block = 2;
  while (scan.current_block <= scan.total_blocks) list_message(run);

  // A full disk must be reported before the end line, never after it.
  flush_text_output(run.listing);
  print_line(run.console);
  print_line(run.console, {"---End of File---"});
  close_packet_input(scan.packet);
  close_text_output(run.listing);
  return kExitSuccess;
}

}  // namespace

int run_quillscan(Platform& platform, const std::vector<std::string>& arguments) {
  ReaderRun run;
  open_console(run.console, platform);
  const StopContext context{kReaderModule, kReaderProgram, Site::kReaderStorage, &run.names};
  return run_with_error_stop(
      run.console, context, [&] { return list_packet(run, platform, arguments); },
      [&run] {
        close_packet_input(run.scan.packet);
        close_text_output(run.listing);
      });
}

}  // namespace quill
