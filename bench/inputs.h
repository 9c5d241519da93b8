// The benchmark's inputs, made afresh for every run.
#ifndef QUILL_BENCH_INPUTS_H_
#define QUILL_BENCH_INPUTS_H_

#include <cstddef>
#include <string>

namespace bench {

inline constexpr long kBlockSize = 128;
// The most blocks a packet can hold.
inline constexpr long kFullPacketBlocks = 32767;

// A reply text from which the writer makes a packet of exactly
// kFullPacketBlocks blocks.
void write_full_reply_text(const std::string& path);

// `bytes` of ordinary text lines, none of them a header line: the writer
// reads every line and discards it.
void write_headerless_text(const std::string& path, std::size_t bytes);

}  // namespace bench

#endif  // QUILL_BENCH_INPUTS_H_
