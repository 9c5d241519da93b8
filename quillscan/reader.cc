#include "quillscan/reader.h"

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

struct ReaderRun {
  Console console;
  FileNames names;
  ScanState scan;
  MessageHeader header;
  TextOutputFile listing;
  std::string line_storage;  // a body line put together from pieces
};

// The line "Date: <date> (<time>)", padded to column 37, then the
// reference. Dates and times hold no control bytes but in damaged
// packets, so the padding is almost always the same; otherwise the tab
// stop works it out.
void print_date_line(TextOutputFile& out, const MessageHeader& h, std::string_view reference_text) {
  const std::string_view date = field_text(h, header::kDate);
  const std::string_view time = field_text(h, header::kTime);
  const auto plain = [](std::string_view s) {
    return find_control_byte(s.data(), s.data() + s.size()) == s.data() + s.size();
  };
  if (plain(date) && plain(time)) {
    print_line(out,
               {"Date: ", date, " (", time, ")              Number: Unassigned      Ref: ", reference_text});
  } else {
    print_line(out, {"Date: ", date, " (", time, ")", tab_to_column(37),
                     "Number: Unassigned      Ref: ", reference_text});
  }
}

void list_message(ReaderRun& run) {
  ScanState& scan = run.scan;
  // A copy: the body's blocks may take the buffer's room.
  run.header.block = packet_block(scan.packet, scan.current_block);
  const MessageHeader& h = run.header;
  // The fields are shown as they lie in the header block.
  const std::string_view reference = field_text(h, header::kReference);
  const std::string_view reference_text = reference == kNoReference ? "NONE" : reference;
  const std::string_view status_text = field_text(h, header::kStatus) == "*" ? "PRIVATE" : "PUBLIC";
  const std::string_view to = field_text(h, header::kTo);
  const std::string_view subject = field_text(h, header::kSubject);

  TextOutputFile& out = run.listing;
  print_date_line(out, h, reference_text);
  print_line(out, {"  To: ", to});
  print_line(out, {"From: ", field_text(h, header::kFrom)});
  print_line(out, {"Subj: ", subject});
  // Always 16 bytes before the tab stop: 20 blanks to column 37.
  print_line(out, {"Read: Not Posted                    Status: ", status_text});
  print_line(out, {"Conf: ", field_text(h, header::kConferenceText)});
  print_line(out);

  print_line(run.console, {"To: ", to, "Subj: ", subject});

  start_message(scan, h);
  list_body_lines(scan, out, run.line_storage);
  print_line(out, {" "});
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
