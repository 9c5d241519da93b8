/*
 * Turns a list of message numbers, conference and number pairs or "personal" into replies appended
 * to a text. The packet is walked twice: first for the headers alone, against which the list is
 * matched, then for the bodies of the messages chosen. A message is known between the two walks by
 * the block of its header, since its number may occur in several conferences. A list with a
 * problem ends the run before the reply text is opened, and the text is written only after the
 * second walk has made the starters.
 */
#include "quillscan/starters.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "common/board_text.h"
#include "common/control_dat.h"
#include "common/cp437.h"
#include "common/download_header.h"
#include "common/download_packet.h"
#include "common/line_rule.h"
#include "common/text.h"
#include "quillscan/download_walk.h"
#include "quillscan/reply_starter.h"

namespace quill {
namespace {

// What of a long message the quote takes: a starter is for answering, not
// for keeping the message.
constexpr std::size_t kMostQuotedLines = 2000;

// A message of the packet, as the list is matched against it.
struct PacketMessage {
  // The message's identity here: duplicates are dropped by it, and the second walk finds the
  // message again by it.
  long header_block;
  // Empty where the header gives no number; such a message equals no number in the list, but
  // "personal" can still take it.
  std::optional<long> number;
  std::uint16_t conference;
  std::string to;
};

// The characters of UTF-8 text, a column each.
std::size_t utf8_columns(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx; counting the others counts each character once.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Where the character after the first `columns` ends, in bytes.
std::size_t byte_of_column(std::string_view text, std::size_t columns, bool utf8) {
  // In code page 437 a byte is a column. In UTF-8 the place returned is the start of a character,
  // so a cut there splits none: for "éa" and 1 column, byte 0 raises seen to 1, byte 1 is a
  // continuation, and byte 2 is returned.
  if (!utf8) return std::min(columns, text.size());
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == columns) return at;
  }
  return text.size();
}

// Empty text is refused, so that std::stol is not called on it, which would throw.
bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string conferences_text(const std::vector<const PacketMessage*>& found) {
  std::string text;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Three conferences read "1, 2 and 3", two read "1 and 2".
    text += i == 0 ? "" : i + 1 == found.size() ? " and " : ", ";
    text += std::to_string(found[i]->conference);
  }
  return text;
}

// The messages the list names, in its order, each once; or the problem
// with it.
std::string choose(std::string_view list, const std::vector<PacketMessage>& messages,
                   const ControlDat& control, std::vector<long>& chosen) {
  // The set only tells whether a message was taken already; the order of the list is kept by the
  // vector, where the first mention decides the place.
  std::set<long> taken;
  const auto take = [&](const PacketMessage& m) {
    if (taken.insert(m.header_block).second) chosen.push_back(m.header_block);
  };
  std::string_view rest = list;
  for (;;) {
    const std::size_t comma = std::min(rest.find(','), rest.size());
    const std::string_view item = without_blanks(rest.substr(0, comma));
    // The last item has no comma after it, so comma + 1 would lie past the end; the smaller value
    // leaves rest empty, which ends the loop.
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    // Empty items are passed over: "3,,5" names two messages, and a comma at the end does no harm.
    if (item.empty()) {
      if (rest.empty()) break;
      continue;
    }
    if (equal_ignoring_case(item, "personal")) {
      const std::string_view user = without_blanks(control.user_name);
      bool any = false;
      for (const PacketMessage& m : messages) {
        // The user's name is cut to the width of the header's To field before comparing, as a
        // longer name could not stand there whole.
        if (equal_ignoring_case(without_blanks(m.to),
                                user.substr(0, std::min<std::size_t>(user.size(), header::kTo.width)))) {
          take(m);
          any = true;
        }
      }
      if (!any) return "the packet holds no message to " + quoted_value(user, false);
      if (rest.empty()) break;
      continue;
    }
    const std::size_t colon = item.find(':');
    const std::string_view number_text =
        colon == std::string_view::npos ? item : without_blanks(item.substr(colon + 1));
    // Nine digits at most keep the value within a long of 32 bits, so std::stol cannot overflow;
    // "1234567890" is refused here.
    if (!is_digits(number_text) || number_text.size() > 9)
      return quoted_value(item, false) + " is no message number";
    const long number = std::stol(std::string(number_text));
    std::vector<std::uint16_t> in;  // the conferences named; empty: any
    if (colon != std::string_view::npos) {
      const std::string_view conference = without_blanks(item.substr(0, colon));
      // Digits up to 65535 are a conference number, even where a conference has such a name;
      // "70000" is too large and is looked up as a name instead.
      if (is_digits(conference) && conference.size() <= 5 && std::stol(std::string(conference)) <= 65535) {
        in.push_back(static_cast<std::uint16_t>(std::stol(std::string(conference))));
      } else {
        // One name may match several conferences; a message with the number in any of them is then
        // taken.
        for (const Conference* c : conferences_named(control, conference, false)) in.push_back(c->number);
        if (in.empty()) return "the packet has no conference named " + quoted_value(conference, false);
      }
    }
    std::vector<const PacketMessage*> found;
    for (const PacketMessage& m : messages) {
      if (m.number == number && (in.empty() || std::find(in.begin(), in.end(), m.conference) != in.end()))
        found.push_back(&m);
    }
    if (found.empty()) {
      return "message " + std::to_string(number) +
             (in.empty() ? std::string()
                         : " of conference " + std::string(without_blanks(item.substr(0, colon)))) +
             " is not in the packet";
    }
    // Only a bare number can be ambiguous. The same number twice within one conference is not, and
    // both messages are taken.
    if (in.empty() && std::any_of(found.begin(), found.end(), [&](const PacketMessage* m) {
          return m->conference != found[0]->conference;
        })) {
      return "message " + std::to_string(number) + " is in conferences " + conferences_text(found) +
             ": name one, as " + std::to_string(found[0]->conference) + ":" + std::to_string(number);
    }
    for (const PacketMessage* m : found) take(*m);
    if (rest.empty()) break;
  }
  // Reached with nothing chosen when the list is only blanks and commas.
  if (chosen.empty()) return "the list names no message";
  return {};
}

// How the reply text ends its lines, as quillpack will read them: its first
// CR or LF decides; LF for a text that has none. Also what it ends with.
struct ReplyText {
  std::string line_end = "\n";
  // True for an empty or new text too, so that no empty line is put before its first starter.
  bool ends_in_line_end = true;
  bool has_end_of_text = false;  // a 0x1A, after which quillpack reads nothing
};

// Reads the text to its end a piece at a time, so its size does not matter to memory. The line end
// is settled by a single byte, and so a CR and LF split between two pieces are no special case.
ReplyText look_at(Platform& platform, int handle) {
  ReplyText text;
  const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  std::uint64_t at = 0;
  bool decided = false;
  char last = '\n';
  for (;;) {
    const std::size_t got =
        platform.read_file_at(handle, at, piece.get(), kPieceBytes, Site::kOpenTextOutput);
    if (got == 0) break;
    const std::string_view bytes(piece.get(), got);
    if (!decided) {
      const std::size_t end = bytes.find_first_of("\r\n");
      if (end != std::string_view::npos) {
        decided = true;
        text.line_end = bytes[end] == kCR ? "\r\n" : "\n";
      }
    }
    text.has_end_of_text = text.has_end_of_text || bytes.find(kEndOfText) != std::string_view::npos;
    last = bytes.back();
    at += got;
  }
  text.ends_in_line_end = last == kLF || last == kCR;
  return text;
}

class Starters {
 public:
  explicit Starters(StarterRun& run) : run_(run), platform_(*run.file.platform) {}
  // Closes what is still open when the object goes; run() resets reply_text_ after closing it, so
  // that it is not closed twice.
  ~Starters() {
    if (scratch_ != kNoFile) platform_.close_file(scratch_);
    if (reply_text_ != kNoFile) platform_.close_file(reply_text_);
  }
  void run();

 private:
  void collect(PacketInput& blocks, long whole, long total);
  RepliedMessage replied(PacketInput& blocks, const WalkedMessage& walked, HeadersReader& headers);
  void warn(const std::string& file, const std::string& what) {
    // The console's pending lines go out first, so that the warning appears after them.
    flush_console(run_.console);
    platform_.write_errors(std::string(run_.program) + ": " + file + ": warning: " + what + "\n");
  }

  StarterRun& run_;
  Platform& platform_;
  DownloadPacket packet_;
  // Set by run() before collect() and replied(), which dereference it unchecked.
  std::optional<ControlDat> control_;
  std::vector<PacketMessage> messages_;
  int scratch_ = kNoFile;
  int reply_text_ = kNoFile;
  std::string storage_;
  std::vector<std::string> top_lines_;
};

void Starters::collect(PacketInput& blocks, long whole, long total) {
  MessageWalk walk(blocks, whole, total);
  WalkedMessage m;
  while (walk.next(m)) {
    const DownloadHeader h = decode_download_header(m.header, &*control_);
    // A deleted message never enters the list's candidates, so neither its number nor "personal"
    // can choose it.
    if (h.deleted) continue;
    messages_.push_back({m.header_block, h.number, h.conference, h.to});
  }
}

// Builds the message from two callbacks of read_message_body: one gets the fields, the other the
// text a line at a time.
RepliedMessage Starters::replied(PacketInput& blocks, const WalkedMessage& walked, HeadersReader& headers) {
  const DownloadHeader h = decode_download_header(walked.header, &*control_);
  RepliedMessage message;
  message.date = h.date;
  message.time = h.time;
  message.number = h.number;
  message.conference = h.conference;
  message.is_private = h.kind == MessageKind::kPrivate;
  const HeaderSection* section = headers.section_for_block(walked.header_block);
  message.utf8 = section != nullptr && section->utf8;
  bool cut = false;
  read_message_body(
      blocks, walked, h, section, storage_, top_lines_,
      [&](const MessageFields& fields) {
        // One form for all of it: fields from the header, in code page
        // 437, go into a UTF-8 message's form.
        const auto in_form = [&](const std::string& field) {
          return message.utf8 && !fields.utf8 ? cp437_as_utf8(field) : field;
        };
        message.from = in_form(fields.from);
        message.to = in_form(fields.to);
        message.subject = in_form(fields.subject);
        return true;
      },
      [&](std::string_view line) {
        // Lines past the limit are dropped but still read; exactly 2000 lines give no warning, the
        // 2001st sets cut.
        if (message.lines.size() < kMostQuotedLines) {
          message.lines.emplace_back(line);
        } else {
          cut = true;
        }
      });
  if (cut) {
    warn(run_.names.input_name + ", message " + std::to_string(h.number.value_or(0)),
         "the quote is cut after " + std::to_string(kMostQuotedLines) + " lines");
  }
  return message;
}

void Starters::run() {
  open_download_packet(packet_, run_.file, run_.names.input_path);
  if (!packet_.control)
    stop_run(Failure::kFileNotFound, Site::kOpenPacketInput, "no CONTROL.DAT beside MESSAGES.DAT");
  control_ = parse_control_dat(*packet_.control);
  const ByteSource bytes = messages_blocks(packet_, scratch_);
  // Complete blocks, and below them the count with a partial last block included: with blocks of
  // 128 bytes, 300 bytes make 2 whole and 3 in total.
  const long whole = static_cast<long>(bytes.length / kBlockSize);
  const long total = static_cast<long>((bytes.length + kBlockSize - 1) / kBlockSize);
  {
    PacketInput blocks;
    open_packet_blocks(blocks, platform_, bytes);
    collect(blocks, whole, total);
    close_packet_input(blocks);
  }
  std::vector<long> chosen;
  run_.usage_problem = choose(run_.list, messages_, *control_, chosen);
  if (!run_.usage_problem.empty()) return;

  // Appending to the packet would destroy it.
  const bool to_output = run_.names.output_path == kStandardStreamName;
  // Must come before the open below; standard output has no path to compare.
  if (!to_output && names_same_file(run_.file, run_.names.output_path)) {
    stop_run(Failure::kFileAlreadyOpen, Site::kReaderSameFile);
  }
  reply_text_ =
      to_output ? platform_.open_standard_stream(OpenMode::kWriteText, Site::kOpenTextOutput)
                : platform_.open_file(run_.names.output_path, OpenMode::kAppendText, Site::kOpenTextOutput);
  // Standard output is not read back; the defaults stand, LF and no line end put first.
  const ReplyText text = to_output ? ReplyText{} : look_at(platform_, reply_text_);
  if (text.has_end_of_text) {
    warn(run_.names.output_name, "the text holds a Ctrl-Z (0x1A), after which quillpack reads nothing");
  }

  // The starters of the chosen, in the packet's order, then written in the list's.
  std::vector<std::optional<ReplyStarter>> starters(chosen.size());
  std::vector<std::uint16_t> conferences(chosen.size());
  {
    PacketInput blocks;
    open_packet_blocks(blocks, platform_, bytes);
    std::vector<std::string> headers_problems;
    HeadersReader headers(packet_, headers_problems);
    MessageWalk walk(blocks, whole, total);
    WalkedMessage m;
    while (walk.next(m)) {
      // The position in chosen is the starter's slot. For the list "7,3" with message 3 first in
      // the packet, 3 fills slot 1 and then 7 fills slot 0.
      const auto at = std::find(chosen.begin(), chosen.end(), m.header_block);
      if (at == chosen.end()) continue;
      const RepliedMessage message = replied(blocks, m, headers);
      const auto i = static_cast<std::size_t>(at - chosen.begin());
      // The form only views text.line_end, so text must outlive this call.
      starters[i] = reply_starter(message, {run_.utf8, text.line_end});
      conferences[i] = static_cast<std::uint16_t>(message.conference);
      for (const std::string& w : starters[i]->warnings) {
        warn(run_.names.input_name + ", message " + std::to_string(message.number.value_or(0)), w);
      }
    }
    close_packet_input(blocks);
  }
  if (!text.ends_in_line_end) {
    platform_.write_file(reply_text_, text.line_end.data(), text.line_end.size(), Site::kWriteTextOutput);
  }
  for (std::size_t i = 0; i < starters.size(); ++i) {
    // Each slot is filled by now, as the second walk covers the same bytes in which the first
    // found the chosen headers.
    const ReplyStarter& s = *starters[i];
    platform_.write_file(reply_text_, s.text.data(), s.text.size(), Site::kWriteTextOutput);
    // As the header will hold them, 25 characters each, as a reply
    // packet's console line shows them.
    const auto shown = [&](std::string_view field) {
      std::string cut(
          field.substr(0, std::min<std::size_t>(field.size(), byte_of_column(field, 25, run_.utf8))));
      // Padding goes by columns, not bytes: "José" in UTF-8 has 5 bytes but 4 columns, and gets 21
      // blanks.
      const std::size_t columns = run_.utf8 ? utf8_columns(cut) : cut.size();
      return cut + std::string(columns < 25 ? 25 - columns : 0, ' ');
    };
    print_line(run_.console,
               {"To: ", shown(s.to), "Subj: ", shown(s.subject), "Conf: ", std::to_string(conferences[i])});
  }
  platform_.close_file(reply_text_);
  reply_text_ = kNoFile;
  print_line(run_.console);
  print_line(run_.console, {"---End of File---"});
}

}  // namespace

void append_starters(StarterRun& run) {
  Starters starters(run);
  starters.run();
}

}  // namespace quill
