/*
 * Checks a board's packet and, unless only the checks are wanted, lists its messages. A run reads
 * the board's data, turns the options into a selection, walks the headers once to count and check,
 * then walks the same blocks again to list what the selection lets through. The first walk leaves
 * the block source and the counts that the second needs, so the order is fixed. Counts and
 * ready-made report lines sit in tables indexed by conference number or status byte, so a repeated
 * conference or status costs one lookup. Problems are gathered in the run; a bad selection ends it
 * before the listing is opened.
 */
#include "quillscan/download_reader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "common/board_text.h"
#include "common/body_top.h"
#include "common/control_dat.h"
#include "common/cp437.h"
#include "common/download_header.h"
#include "common/headers_dat.h"
#include "common/text.h"
#include "common/toreader_ext.h"
#include "quillscan/download_report.h"
#include "quillscan/download_walk.h"

namespace quill {
namespace {

// The kinds narrow one another: a message must pass each one that was given, so a conference and a
// number together list that number in that conference alone.
struct Selection {
  std::vector<std::uint16_t> conferences;  // empty: every one
  bool by_conference = false;
  std::vector<long> numbers;
  bool by_number = false;
  bool personal = false;
  std::string user;
};

// Signs fail here too, so "-5" never reaches std::stol as a number; an empty text is refused for
// the same reason.
bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The selection the options give, or the usage problem that they name
// nothing the packet can have.
std::string make_selection(const DownloadOptions& options, const ControlDat* control, Selection& selection) {
  selection.by_conference = !options.conferences.empty();
  for (const std::string& given : options.conferences) {
    const std::string_view value = without_blanks(given);
    if (is_digits(value)) {
      // The length is tested first so that std::stol cannot overflow; then "70000", five digits
      // long, is refused by its value. What passes fits std::uint16_t.
      if (value.size() > 5 || std::stol(std::string(value)) > 65535)
        return "no conference " + std::string(value);
      selection.conferences.push_back(static_cast<std::uint16_t>(std::stol(std::string(value))));
      continue;
    }
    // Numbers were dealt with above, so a packet without CONTROL.DAT can still be selected from by
    // conference number.
    if (control == nullptr) return "the packet has no CONTROL.DAT to name conferences by";
    const std::vector<const Conference*> named = conferences_named(*control, value, false);
    if (named.empty()) return "the packet has no conference named " + quoted_value(value, false);
    // One name may stand for several conferences, and all of them are selected.
    for (const Conference* c : named) selection.conferences.push_back(c->number);
  }
  selection.by_number = !options.numbers.empty();
  for (const std::string& given : options.numbers) {
    const std::string_view value = without_blanks(given);
    // Nine digits at most, 999999999, fit even a 32-bit long, so std::stol cannot throw.
    if (!is_digits(value) || value.size() > 9) return quoted_value(given, false) + " is no message number";
    selection.numbers.push_back(std::stol(std::string(value)));
  }
  selection.personal = options.personal;
  // A blank user name must be refused: is_to_user would otherwise match it with every message
  // whose To field is blank.
  if (selection.personal) {
    if (control == nullptr || without_blanks(control->user_name).empty())
      return "the packet names no user (CONTROL.DAT, line 7) to find personal messages by";
    selection.user = std::string(without_blanks(control->user_name));
  }
  return {};
}

// Whether a message to `to` is to the user: the whole name, or the header's
// 25 bytes of it.
bool is_to_user(std::string_view to, std::string_view header_to, std::string_view user) {
  const auto same = [](std::string_view a, std::string_view b) { return equal_ignoring_case(a, b); };
  // For a user name of 30 characters, a full To from the body's top matches by the first test; a
  // header that had room for 25 matches by the second, against the name's first 25.
  return same(without_blanks(to), user) ||
         same(without_blanks(header_to),
              user.substr(0, std::min<std::size_t>(user.size(), header::kTo.width)));
}

std::string stray_bytes_problem(std::uint64_t length) {
  // With blocks of 128 bytes, a length of 1300 leaves 1300 - 10 * 128 = 20 stray bytes.
  const std::uint64_t stray = length % kBlockSize;
  return "MESSAGES.DAT's length, " + std::to_string(length) + " bytes, is not a multiple of " +
         std::to_string(kBlockSize) + " (" + std::to_string(stray) + " stray byte" + (stray == 1 ? "" : "s") +
         " at the end)";
}

// The common body, in view whole and no longer than a stretch, copied at
// once with its fill: the copy then ends on whole vectors, and the fill,
// the line under way after the last separator, is taken back. What is left
// of that line without its fill is a line, as read_body_lines gives it.
void list_body_at_once(TextOutputFile& out, std::string_view body) {
  std::size_t from = 0;
  // The bytes of the last line that no separator ends. It stays 0 when the body ends with a
  // separator the loop has stepped over.
  std::size_t under_way = 0;
  while (from < body.size()) {
    const LinesAdded added = add_whole_lines(out, std::string_view(body.data() + from, body.size() - from),
                                             kLineSeparator, kRareLineStart, false);
    // The stop is counted from the start of the part handed over, so it is added to `from`. Short
    // of the body's end, it marks a line that has to be added by itself.
    from += added.stop;
    if (from == body.size()) {
      under_way = added.under_way;
      break;
    }
    // The line at the stop alone.
    const std::size_t start = from;
    from += add_line_part(out, body.substr(from), kLineSeparator);
    if (from == body.size()) {
      under_way = from - start;
      break;
    }
    // The separator is not part of what add_line_part took: the line is ended here and the
    // separator stepped over, or the next round would meet it again as an empty line.
    end_line(out);
    ++from;
  }
  // In a body of 256 bytes whose last separator is at offset 249, under_way is 6 and this views
  // the bytes from 250 on.
  const std::string_view last(body.data() + body.size() - under_way, under_way);
  // The unfinished line is already in the output with its fill, so it has to be dropped before its
  // trimmed form is printed.
  drop_line(out);
  if (!walk_detail::is_fill(last)) print_line(out, {cp437_text(walk_detail::without_fill(last))});
}

// Everything a run of the packet needs.
class DownloadListing {
 public:
  explicit DownloadListing(DownloadRun& run) : run_(run), platform_(*run.file.platform) {}
  // The scratch file has to outlive both walks, since blocks_ may be read from it; closing it here
  // also covers the early return on a usage problem.
  ~DownloadListing() {
    if (scratch_ != kNoFile) platform_.close_file(scratch_);
  }

  void run();

 private:
  void read_board();
  void count_messages();
  void list_messages(TextOutputFile& out);
  // In place in the walk, as it is for every message.
  [[gnu::always_inline]] inline void list_message(TextOutputFile& out, const WalkedMessage& walked,
                                                  HeadersReader& headers);
  void check_headers_file();
  // The reference points into conferences_, so it must not be kept across a call that may add
  // another conference.
  ConferenceCount& count_of(std::uint16_t number) {
    const std::uint32_t at = conference_at_[number];
    return at != 0 ? conferences_[at - 1] : add_conference(number);
  }
  ConferenceCount& add_conference(std::uint16_t number);
  // Counts a message listed in the conference; its report line.
  std::string_view count_listed(std::uint16_t number) {
    // The line table may be shorter than conferences_, as it grows only when a line is made; hence
    // the size test before the lookup. The view returned is good until that table is next resized.
    const std::uint32_t at = conference_at_[number];
    if (at != 0 && at <= conference_lines_.size() && !conference_lines_[at - 1].empty()) {
      ++conferences_[at - 1].listed;
      return conference_lines_[at - 1];
    }
    return count_first_listed(number);
  }
  // The same for the conference's first message listed: its line made.
  std::string_view count_first_listed(std::uint16_t number);
  // The cast keeps status bytes from 0x80 up from giving a negative index. A deleted message with
  // status '*' (42) uses entry 256 + 42 = 298. A line is reused for each later message with the
  // same flag and byte, so it must not hold anything else that varies.
  std::string_view status_line(const HeaderValues& h) {
    const std::string& line = status_lines_[(h.deleted ? 256 : 0) + static_cast<unsigned char>(h.status)];
    return !line.empty() ? std::string_view(line) : make_status_line(h);
  }
  std::string_view make_status_line(const HeaderValues& h);
  // The table has 65536 entries, so the number must be below that.
  bool is_listed(unsigned number) const { return listed_[number] != 0; }
  HeaderValues header_values(const WalkedMessage& walked) const {
    return read_header_values(walked.header, walked.count, control_.has_value(),
                              [this](unsigned number) { return is_listed(number); });
  }
  HeaderValues header_checks(const WalkedMessage& walked) const {
    return read_header_checks(walked.header, walked.count, control_.has_value(),
                              [this](unsigned number) { return is_listed(number); });
  }
  // Message and block are both 0 for a problem of the packet as a whole rather than of one
  // message.
  void problem(long message, long block, std::string what) {
    run_.problems.push_back({message, block, std::move(what)});
  }

  DownloadRun& run_;
  Platform& platform_;
  DownloadPacket packet_;
  std::optional<ControlDat> control_;
  Selection selection_;
  int scratch_ = kNoFile;
  // Set by count_messages and opened again by list_messages.
  ByteSource blocks_;
  // Points to a local of list_messages, so it is null outside that call.
  PacketInput* blocks_input_ = nullptr;  // being listed
  long total_blocks_ = 0;                // the last one maybe cut short
  long whole_blocks_ = 0;
  std::vector<ConferenceCount> conferences_;
  // By conference number, 1 + its place in conferences_; 0 for one not met.
  std::vector<std::uint32_t> conference_at_ = std::vector<std::uint32_t>(std::size_t{1} << 16);
  // By conference number, 1 for one CONTROL.DAT lists.
  std::vector<std::uint8_t> listed_ = std::vector<std::uint8_t>(std::size_t{1} << 16);
  std::vector<std::string> conference_lines_;  // for the report, beside conferences_; empty until made
  // By deleted flag and status byte; empty until made.
  std::vector<std::string> status_lines_ = std::vector<std::string>(2 * 256);
  // Has to be set before the first conference line is made, because the lines are kept in the form
  // it chooses.
  bool shows_cp437_as_utf8_ = false;  // the listing's
  std::vector<std::string> header_problems_;
  std::vector<std::string> part_problems_;  // of HEADERS.DAT
  std::string line_storage_;
  std::vector<std::string> top_lines_;
};

void DownloadListing::read_board() {
  open_download_packet(packet_, run_.file, run_.path);
  if (packet_.control) {
    control_ = parse_control_dat(*packet_.control);
    for (const std::string& p : control_->problems) problem(0, 0, "CONTROL.DAT: " + p);
    if (packet_.control_cut) problem(0, 0, "CONTROL.DAT: longer than 4 MiB, read no further");
    // The board's conferences first, in its order.
    for (const Conference& c : control_->conferences) count_of(c.number);
  } else {
    problem(0, 0, "there is no CONTROL.DAT beside MESSAGES.DAT: the conferences have no names");
  }
  // The parsed contents are let go; just the problems are kept.
  if (packet_.toreader) {
    for (const std::string& p : parse_toreader_ext(*packet_.toreader).problems)
      problem(0, 0, "TOREADER.EXT: " + p);
  }
}

ConferenceCount& DownloadListing::add_conference(std::uint16_t number) {
  ConferenceCount c;
  c.number = number;
  c.conference = control_ ? find_conference(*control_, number) : nullptr;
  // The header checks ask this table, so read_board must have added CONTROL.DAT's conferences
  // before the first walk begins.
  listed_[number] = c.conference != nullptr ? 1 : 0;
  conferences_.push_back(c);
  // Stored after the push, so the size is already the place plus one: the first conference gets 1,
  // and 0 stays free for "not met".
  conference_at_[number] = static_cast<std::uint32_t>(conferences_.size());
  return conferences_.back();
}

std::string_view DownloadListing::count_first_listed(std::uint16_t number) {
  ConferenceCount& c = count_of(number);
  ++c.listed;
  const std::size_t at = conference_at_[number] - 1;
  // Growing the table may move its strings, which ends any view of a line handed out before.
  if (conference_lines_.size() < conferences_.size()) conference_lines_.resize(conferences_.size());
  if (conference_lines_[at].empty()) conference_lines_[at] = conference_report_line(c, shows_cp437_as_utf8_);
  return conference_lines_[at];
}

std::string_view DownloadListing::make_status_line(const HeaderValues& h) {
  std::string& line = status_lines_[(h.deleted ? 256 : 0) + static_cast<unsigned char>(h.status)];
  line = status_report_line(h);
  return line;
}

// The first walk: how many messages each conference has, and what a board
// got wrong in the headers.
void DownloadListing::count_messages() {
  blocks_ = messages_blocks(packet_, scratch_);
  const std::uint64_t length = blocks_.length;
  if (length % kBlockSize != 0) problem(0, 0, stray_bytes_problem(length));
  // Rounded up, where whole_blocks_ is rounded down: 1300 bytes in blocks of 128 make 11 blocks in
  // all, 10 of them whole.
  total_blocks_ = static_cast<long>((length + kBlockSize - 1) / kBlockSize);
  whole_blocks_ = static_cast<long>(length / kBlockSize);
  PacketInput blocks;
  open_packet_blocks(blocks, platform_, blocks_);
  MessageWalk walk(blocks, whole_blocks_, total_blocks_);
  WalkedMessage m;
  long index = 0;
  while (walk.next<false>(m)) {
    // Deleted messages are numbered too, so a problem names the message's place in the packet,
    // from 1, whatever the options.
    ++index;
    const HeaderValues h = header_checks(m);
    if (h.faults != 0) {
      header_problems_.clear();
      add_header_problems(m.header, h, header_problems_);
      for (std::string& p : header_problems_) problem(index, m.header_block, std::move(p));
    }
    // A header in block 10 with a count of 5 claims blocks 10 to 14; if the file has 12, this
    // reports "to block 14 of 12".
    if (!m.next_found_by_looking && m.next_block - 1 > total_blocks_) {
      problem(index, m.header_block,
              "block count " + std::to_string(*m.count) + " runs past the end of MESSAGES.DAT (to block " +
                  std::to_string(m.header_block + *m.count - 1) + " of " + std::to_string(total_blocks_) +
                  ")");
    }
    // A header sought past the last block is the end of the packet, and there is no block to name.
    if (m.next_found_by_looking && m.next_block <= total_blocks_) {
      problem(index, m.header_block, "the next header is taken to be block " + std::to_string(m.next_block));
    }
    // Deleted messages have been checked by now, but are counted on the same terms as list_message
    // lists them, so the counts at the top agree with an unselected listing.
    if (h.deleted && !run_.options.kludges) continue;
    ++count_of(h.conference).messages;
  }
  close_packet_input(blocks);
}

void DownloadListing::list_message(TextOutputFile& out, const WalkedMessage& walked, HeadersReader& headers) {
  const HeaderValues h = header_values(walked);
  if (h.deleted && !run_.options.kludges) return;
  if (selection_.by_conference && std::find(selection_.conferences.begin(), selection_.conferences.end(),
                                            h.conference) == selection_.conferences.end()) {
    return;
  }
  // A message whose number could not be read matches no selection by number; testing that first
  // also guards the dereference.
  if (selection_.by_number && (!h.number || std::find(selection_.numbers.begin(), selection_.numbers.end(),
                                                      *h.number) == selection_.numbers.end())) {
    return;
  }
  const MessageHeader& header = walked.header;
  const HeaderSection* section = headers.section_for_block(walked.header_block);
  const long first = walked.header_block + 1;
  const long last = walked.last_block;
  // The common message: no HEADERS.DAT section, and a body whose first
  // byte begins no line of its top, so that it is text from its start.
  const std::string_view ahead = walked.ahead;
  if (section == nullptr && (first > last || !may_begin_top(ahead))) {
    if (selection_.personal) {
      const std::string_view to = header_field(header, header::kTo);
      if (!is_to_user(to, to, selection_.user)) return;
    }
    // Asking for the conference line also counts the message as listed, so this must come after
    // every test that can turn it down.
    list_download_report(out, header, h, nullptr, status_line(h), count_listed(h.conference));
    // A body of three 128-byte blocks takes the quick way if all 384 bytes are in view; otherwise
    // it is read from the blocks below.
    if (ahead.size() == static_cast<std::size_t>(last - first + 1) * kBlockSize &&
        ahead.size() <= kLongestStretch) {
      list_body_at_once(out, ahead);
      // No line is open at this point, so this gives the empty line that parts messages, as
      // print_line does on the other paths.
      end_line(out);
      return;
    }
    read_body_lines(
        *blocks_input_, first, last, kLineSeparator, line_storage_,
        [&](std::string_view line) { print_line(out, {cp437_text(line)}); },
        [&](std::string_view run) { add_ended_lines(out, run, kLineSeparator); });
    print_line(out);
    return;
  }
  const bool utf8 = section != nullptr && section->utf8;
  bool reported = false;
  const std::string_view to = header_field(header, header::kTo);
  read_message_body(
      *blocks_input_, walked,
      MessageFields{std::string(to), std::string(header_field(header, header::kFrom)),
                    std::string(header_field(header, header::kSubject)), false},
      section, line_storage_, top_lines_,
      [&](const MessageFields& fields) {
        // The long To field may first be known here, after the body's top has been read, so the
        // personal test waits until now. Returning false leaves `reported` unset, and no parting
        // line is printed.
        if (selection_.personal && !is_to_user(fields.to, to, selection_.user)) return false;
        const ReportFields whole{fields.to, fields.from, fields.subject, fields.utf8};
        list_download_report(out, header, h, &whole, status_line(h), count_listed(h.conference));
        if (run_.options.kludges) {
          for (const std::string& line : top_lines_)
            print_line(out, {utf8 ? PrintItem(line) : cp437_text(line)});
        }
        reported = true;
        return true;
      },
      [&](std::string_view line) { print_line(out, {utf8 ? PrintItem(line) : cp437_text(line)}); },
      [&](std::string_view run) { add_ended_lines(out, run, kLineSeparator); });
  if (reported) print_line(out);
}

void DownloadListing::list_messages(TextOutputFile& out) {
  shows_cp437_as_utf8_ = out.shows_cp437_as_utf8;
  // The counts printed here come from the first walk, which is why the packet is walked before
  // anything is listed.
  list_board(out, control_ ? &*control_ : nullptr, conferences_);
  PacketInput blocks;
  open_packet_blocks(blocks, platform_, blocks_);
  blocks_input_ = &blocks;
  HeadersReader headers(packet_, part_problems_);
  MessageWalk walk(blocks, whole_blocks_, total_blocks_);
  WalkedMessage m;
  while (walk.next(m)) list_message(out, m, headers);
  close_packet_input(blocks);
  blocks_input_ = nullptr;
}

// Under -c HEADERS.DAT is read through for its problems all the same.
void DownloadListing::check_headers_file() {
  DownloadPart part;
  open_headers_part(packet_, part);
  if (!part.present) return;
  const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  HeadersDatParser parser(part_problems_);
  for (;;) {
    const std::size_t got = read_download_part(part, piece.get(), kPieceBytes);
    if (got == 0) break;
    parser.feed(std::string_view(piece.get(), got));
    // The sections themselves are not wanted: they are drawn out so that the parser goes through
    // them and notes their problems in part_problems_.
    while (parser.next_section()) {
    }
  }
  parser.finish();
  // Finishing may complete a last section that no further piece would, so the parser is drained
  // once more.
  while (parser.next_section()) {
  }
  close_download_part(part);
}

void DownloadListing::run() {
  read_board();
  run_.usage_problem = make_selection(run_.options, control_ ? &*control_ : nullptr, selection_);
  // Nothing has been counted or opened yet, so a bad selection leaves no listing behind.
  if (!run_.usage_problem.empty()) return;
  count_messages();
  if (run_.options.lists) {
    TextOutputFile& out = run_.open_listing();
    list_messages(out);
    flush_text_output(out);  // a full disk is told before the console's lines
    for (const ConferenceCount& c : conferences_) {
      if (c.listed > 0) show_conference(run_.console, c);
    }
    print_line(run_.console);
    print_line(run_.console, {"---End of File---"});
  } else {
    check_headers_file();
  }
  // Both branches fill part_problems_, the listing through its HeadersReader, so it is passed on
  // once they are done.
  for (const std::string& p : part_problems_) problem(0, 0, "HEADERS.DAT: " + p);
}

}  // namespace

// Results go back through `run`: a caller has to look at usage_problem as well as problems.
void list_download(DownloadRun& run) {
  DownloadListing listing(run);
  listing.run();
}

}  // namespace quill
