// The messages of a download packet's MESSAGES.DAT, walked forward from
// block 2 by their block counts, and their body lines.
//
// A count, read as boards read it, tells where the next header is: the
// header's block plus the count. A count that is no number, or 0, cannot
// be walked by; the next block whose active flag is a message's (0xE1 or
// 0xE2) is taken for the next header then, as a reader that is to list
// what it can does. A count that runs past the end is cut there. Stray
// bytes at the end, short of a whole block, hold no header.
#ifndef QUILL_QUILLSCAN_DOWNLOAD_WALK_H_
#define QUILL_QUILLSCAN_DOWNLOAD_WALK_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/body_top.h"
#include "common/download_header.h"
#include "common/headers_dat.h"
#include "common/packet.h"
#include "common/packet_input.h"

namespace quill {

struct WalkedMessage {
  long header_block = 0;  // from 2
  MessageHeader header;
  long last_block = 0;                 // of its body: header_block when it has none
  std::optional<long> count;           // as the header gives it
  long next_block = 0;                 // where the walk goes on
  bool next_found_by_looking = false;  // the count could not be walked by
  // The body's bytes as far as they lie back to back in the packet's
  // window, as packet_blocks gives them: its first block at least; empty
  // for a message with no body. Valid until the packet is read again.
  std::string_view ahead;
};

class MessageWalk {
 public:
  // Headers lie in the `whole_blocks` of the blocks; bodies run to the
  // packet's last block, one cut short by its end included.
  MessageWalk(PacketInput& blocks, long whole_blocks, long total_blocks)
      : blocks_(blocks), whole_blocks_(whole_blocks), total_blocks_(total_blocks) {}
  // The next message, or false at the end of the blocks; without
  // `kAhead`, its `ahead` is left as it was, for a walk that reads no
  // bodies. In place where it is called, as it is for every message.
  template <bool kAhead = true>
  [[gnu::always_inline]] inline bool next(WalkedMessage& message);

 private:
  // The first block after `after` that looks like a header, or the one
  // after the last whole block.
  long next_by_looking(long after);

  PacketInput& blocks_;
  long whole_blocks_;
  long total_blocks_;
  long at_ = 2;
};

// A body's lines, each up to a `separator` (0xE3, or LF for a UTF-8 body),
// in order. The last part, after the last separator, is the fill of the
// last block: blanks or NULs after the text, which are no line; what is
// left of it when they are taken away is a line. The lines that lie back
// to back in the packet go to `take_lines(run)` a run at a time, each line
// of the run ended by its separator; any other line, put together in
// `storage` where it runs over the packet's window, goes to `take(line)`.
template <typename Take, typename TakeLines>
void read_body_lines(PacketInput& blocks, long first, long last, char separator, std::string& storage,
                     Take take, TakeLines take_lines);

// Each line of `run` (lines each ended by `separator`) to `take(line)`.
template <typename Take>
void take_each_line(std::string_view run, char separator, Take take);

// A message's fields whole: HEADERS.DAT's, else those the lines at the top
// of its body give (the extended format), else its header's.
struct MessageFields {
  std::string to, from, subject;
  bool utf8 = false;  // in UTF-8, not code page 437
};

// The top-of-body lines held before the text begins: no board sends more
// than a few; beyond these the text is taken to have begun.
inline constexpr std::size_t kMostTopLines = 64;

// A message's body as a reader takes it. Its lines end at the separator, or
// at LF (a CR before it dropped) when `section` says the body is UTF-8. The
// lines at its top (common/body_top.h) are held in `top_lines`, and give
// its fields: `begin(fields)` is told them once the text begins (or the
// body ends), and says whether to go on; then `text(line)` is given each
// line of the text, or, in a body of code page 437, `text_lines(run)` the
// runs of its lines that lie back to back, each line ended by the
// separator, as read_body_lines gives them.
template <typename Begin, typename Text, typename TextLines>
void read_message_body(PacketInput& blocks, const WalkedMessage& walked, const DownloadHeader& header,
                       const HeaderSection* section, std::string& storage,
                       std::vector<std::string>& top_lines, Begin begin, Text text, TextLines text_lines);
// The same, the header's fields given as `fields`.
template <typename Begin, typename Text, typename TextLines>
void read_message_body(PacketInput& blocks, const WalkedMessage& walked, MessageFields fields,
                       const HeaderSection* section, std::string& storage,
                       std::vector<std::string>& top_lines, Begin begin, Text text, TextLines text_lines);
// The same with every line of the text given to `text(line)`.
template <typename Begin, typename Text>
void read_message_body(PacketInput& blocks, const WalkedMessage& walked, const DownloadHeader& header,
                       const HeaderSection* section, std::string& storage,
                       std::vector<std::string>& top_lines, Begin begin, Text text);

// ---- Implementation

namespace walk_detail {
std::string_view without_fill(std::string_view part);
// Whether `part` is fill alone (without_fill leaves nothing of it): eight
// bytes at a time, four together while they last, the last eight first so
// that what is left after the whole words lies in them; clearing bit 5
// leaves nothing of a blank or a NUL.
inline bool is_fill(std::string_view part) {
  constexpr std::uint64_t kKept = 0xDFDFDFDFDFDFDFDFu;
  const char* at = part.data();
  const char* const end = at + part.size();
  if (part.size() < 8) {
    for (; at != end; ++at) {
      if ((static_cast<unsigned char>(*at) & 0xDFu) != 0) return false;
    }
    return true;
  }
  const auto word = [](const char* from) {
    std::uint64_t bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    return bytes;
  };
  std::uint64_t kept = word(end - 8);
  for (; end - at >= 32; at += 32) {
    kept |= word(at) | word(at + 8) | word(at + 16) | word(at + 24);
    if ((kept & kKept) != 0) return false;
  }
  for (; end - at >= 8; at += 8) kept |= word(at);
  return (kept & kKept) == 0;
}
// The last `separator` of `bytes`, or null.
inline const char* last_separator(std::string_view bytes, char separator) {
  return static_cast<const char*>(memrchr(bytes.data(), static_cast<unsigned char>(separator), bytes.size()));
}
}  // namespace walk_detail

template <bool kAhead>
bool MessageWalk::next(WalkedMessage& message) {
  if (at_ > whole_blocks_) return false;
  const long at = at_;
  message.header_block = at;
  // The header and as much of the body as is in view, in one look.
  const std::string_view view = packet_blocks(blocks_, at, total_blocks_);
  std::memcpy(message.header.block.data(), view.data(), kBlockSize);
  message.count = plain_block_count(message.header);
  message.next_found_by_looking = !message.count || *message.count < 1;
  if (!message.next_found_by_looking) {
    message.last_block = std::min(at + *message.count - 1, total_blocks_);
    message.next_block = at + *message.count;
  } else {
    message.next_block = next_by_looking(at);
    message.last_block = message.next_block - 1;
  }
  at_ = message.next_block;
  if constexpr (!kAhead) return true;
  const long body_blocks = message.last_block - at;
  if (body_blocks <= 0) {
    message.ahead = {};
  } else if (!message.next_found_by_looking && view.size() > kBlockSize) {
    message.ahead = std::string_view(
        view.data() + kBlockSize,
        std::min(view.size() - kBlockSize, static_cast<std::size_t>(body_blocks) * kBlockSize));
  } else {
    message.ahead = packet_blocks(blocks_, at + 1, message.last_block);
  }
  return true;
}

template <typename Take>
void take_each_line(std::string_view run, char separator, Take take) {
  while (!run.empty()) {
    const std::size_t end = run.find(separator);
    take(run.substr(0, end));
    run.remove_prefix(end + 1);
  }
}

template <typename Take, typename TakeLines>
void read_body_lines(PacketInput& blocks, long first, long last, char separator, std::string& storage,
                     Take take, TakeLines take_lines) {
  bool stored = false;  // the line under way is in storage
  for (long block = first; block <= last;) {
    const std::string_view bytes = packet_blocks(blocks, block, last);
    block += static_cast<long>(bytes.size() / kBlockSize);
    std::size_t at = 0;
    if (stored) {
      const std::size_t end = bytes.find(separator);
      if (end == std::string_view::npos) {
        storage.append(bytes);
        continue;
      }
      storage.append(bytes.substr(0, end));
      take(std::string_view(storage));
      stored = false;
      at = end + 1;
    }
    const std::string_view rest = bytes.substr(at);
    const char* const separator_at = walk_detail::last_separator(rest, separator);
    const std::size_t whole =
        separator_at == nullptr ? 0 : static_cast<std::size_t>(separator_at - rest.data()) + 1;
    if (whole > 0) take_lines(rest.substr(0, whole));
    // The common last part: the fill alone, no line.
    if (block > last && walk_detail::is_fill(rest.substr(whole))) return;
    storage.assign(rest.substr(whole));
    stored = true;
  }
  if (!stored) return;
  const std::string_view rest = walk_detail::without_fill(storage);
  if (!rest.empty()) take(rest);
}

template <typename Begin, typename Text, typename TextLines>
void read_message_body(PacketInput& blocks, const WalkedMessage& walked, const DownloadHeader& header,
                       const HeaderSection* section, std::string& storage,
                       std::vector<std::string>& top_lines, Begin begin, Text text, TextLines text_lines) {
  read_message_body(blocks, walked, MessageFields{header.to, header.from, header.subject, false}, section,
                    storage, top_lines, begin, text, text_lines);
}

template <typename Begin, typename Text, typename TextLines>
void read_message_body(PacketInput& blocks, const WalkedMessage& walked, MessageFields fields,
                       const HeaderSection* section, std::string& storage,
                       std::vector<std::string>& top_lines, Begin begin, Text text, TextLines text_lines) {
  const bool utf8 = section != nullptr && section->utf8;
  const char separator = utf8 ? '\n' : kLineSeparator;
  BodyTop top;
  top_lines.clear();
  enum class Stage { kTop, kText, kDone } stage = Stage::kTop;
  const auto begin_text = [&] {
    if (section != nullptr) {
      if (!section->to.empty()) fields.to = section->to;
      if (!section->from.empty()) fields.from = section->from;
      if (!section->subject.empty()) fields.subject = section->subject;
      fields.utf8 = utf8;
    }
    stage = begin(static_cast<const MessageFields&>(fields)) ? Stage::kText : Stage::kDone;
  };
  const auto take = [&](std::string_view raw) {
    if (stage == Stage::kDone) return;
    const std::string_view line = utf8 && raw.ends_with('\r') ? raw.substr(0, raw.size() - 1) : raw;
    if (stage == Stage::kTop) {
      const TopLine kind = top.take(line);
      if (kind.kind != TopLineKind::kText && top_lines.size() < kMostTopLines) {
        std::string* whole = kind.kind == TopLineKind::kTo        ? &fields.to
                             : kind.kind == TopLineKind::kFrom    ? &fields.from
                             : kind.kind == TopLineKind::kSubject ? &fields.subject
                                                                  : nullptr;
        if (whole != nullptr) {
          *whole = std::string(kind.value);
          fields.utf8 = utf8;
        }
        top_lines.emplace_back(line);
        return;
      }
      begin_text();
      if (stage == Stage::kDone) return;
    }
    text(line);
  };
  read_body_lines(blocks, walked.header_block + 1, walked.last_block, separator, storage, take,
                  [&](std::string_view run) {
                    // The top, and a UTF-8 body's lines, a line at a time.
                    while (!run.empty() && (stage == Stage::kTop || (utf8 && stage == Stage::kText))) {
                      const std::size_t end = run.find(separator);
                      take(run.substr(0, end));
                      run.remove_prefix(end + 1);
                    }
                    if (stage == Stage::kText && !run.empty()) text_lines(run);
                  });
  if (stage == Stage::kTop) begin_text();
}

template <typename Begin, typename Text>
void read_message_body(PacketInput& blocks, const WalkedMessage& walked, const DownloadHeader& header,
                       const HeaderSection* section, std::string& storage,
                       std::vector<std::string>& top_lines, Begin begin, Text text) {
  const char separator = section != nullptr && section->utf8 ? '\n' : kLineSeparator;
  read_message_body(blocks, walked, header, section, storage, top_lines, begin, text,
                    [&](std::string_view run) { take_each_line(run, separator, text); });
}

}  // namespace quill

#endif  // QUILL_QUILLSCAN_DOWNLOAD_WALK_H_
