// The benchmark's inputs, made afresh for every run and the same every time.
#ifndef QUILL_BENCH_INPUTS_H_
#define QUILL_BENCH_INPUTS_H_

#include <cstddef>
#include <string>

#include "common/packet.h"

namespace bench {

inline constexpr long kBlockSize = quill::kBlockSize;
// The most blocks a packet can hold.
inline constexpr long kFullPacketBlocks = quill::kMaxBlockNumber;

// Reply texts from which the writer makes a packet of exactly
// kFullPacketBlocks blocks, with its default limits unless said otherwise:
// messages of 5 to 60 lines of 20 to 100 bytes;
void write_medium_messages(const std::string& path);
// messages of one line each;
void write_one_line_messages(const std::string& path);
// one message of 150-byte lines, for a run with LCX:32767.
void write_one_long_message(const std::string& path);

// `bytes` of ordinary text lines, none of them a header line: the writer
// reads every line and discards it.
void write_headerless_text(const std::string& path, std::size_t bytes);

// A message whose only body line is `nul_bytes` NULs. The NULs are a hole
// in the file, so that even a large one is made at once and takes no disk.
void write_nul_line_text(const std::string& path, std::size_t nul_bytes);

void write_empty_file(const std::string& path);

// A board's download packet, unpacked in the folder `folder` (made here):
// CONTROL.DAT with ten conferences, and MESSAGES.DAT of about `bytes`,
// messages of A's shape spread over them.
void write_download_packet(const std::string& folder, std::size_t bytes);

// One message of one short line: next to no input, and a packet that
// checks clean.
void write_smallest_message(const std::string& path);

}  // namespace bench

#endif  // QUILL_BENCH_INPUTS_H_
