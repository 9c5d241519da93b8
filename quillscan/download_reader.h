// quillscan on a board's download packet (common/download_packet.h): the
// listing of download_report.h, the console's line for each conference
// listed, and the checks a reader needs of such a packet, told as a reply
// packet's problems are.
//
// The messages are walked twice: once for the conferences' counts, which
// the listing begins with, and once to list them. Messages are listed in
// packet order; a deleted one only with `kludges` (then marked so). The
// lines at the very top of a body (long fields, "@" kludges) are no text:
// they give the report's fields, and are listed only with `kludges`.
#ifndef QUILL_QUILLSCAN_DOWNLOAD_READER_H_
#define QUILL_QUILLSCAN_DOWNLOAD_READER_H_

#include <functional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/download_packet.h"
#include "common/text_output.h"
#include "quillscan/packet_check.h"

namespace quill {

struct DownloadOptions {
  bool lists = true;     // false: -c, the checks only
  bool kludges = false;  // -k: the top-of-body lines and deleted messages too
  // The selection, each kind only when given: conferences by number or
  // name (-C), message numbers (-m), messages to the packet's user.
  std::vector<std::string> conferences;
  std::vector<std::string> numbers;
  bool personal = false;
};

struct DownloadRun {
  Console& console;
  const InputFile& file;
  std::string_view path;  // the packet as the file system knows it
  const DownloadOptions& options;
  // Opens the listing, once nothing stands against it.
  std::function<TextOutputFile&()> open_listing;
  std::vector<PacketProblem>& problems;
  // A selection that names nothing the packet has; the run then ends with
  // the usage error, before the listing is made.
  std::string usage_problem;
};

// Checks and lists the packet.
void list_download(DownloadRun& run);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_DOWNLOAD_READER_H_
