// The reply packet: consecutive 128-byte blocks, numbered from 1.
//
//   block 1      the board block: the board id, blank-filled to 128 bytes
//   block 2      the header of the first message
//   block 3...   its body blocks, then the next header, its body, ...
//
// A message is one header block and zero or more body blocks; its block
// count includes the header, so the next header is at (header + count).
// A body is a byte stream of lines, each followed by kLineSeparator, cut into
// blocks with no regard for line boundaries; the last block is blank-filled.
#ifndef QUILL_COMMON_PACKET_H_
#define QUILL_COMMON_PACKET_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/text.h"

namespace quill {

inline constexpr int kBlockSize = 128;
inline constexpr char kLineSeparator = static_cast<char>(0xE3);
inline constexpr char kActiveFlag = static_cast<char>(0xE1);
inline constexpr int kMaxBlockNumber = 32767;

// The length of a packet that no longer counts as one: its blocks, rounded,
// would pass 32767.
inline constexpr std::uint64_t kLongestHeldPacket =
    kMaxBlockNumber * std::uint64_t{kBlockSize} + kBlockSize / 2;

using PacketBlock = std::array<char, kBlockSize>;

// Packet files are read and written in whole pieces of this size at
// offsets that are multiples of it (the last piece may be short): what the
// kernel moves cheapest. A piece holds 512 blocks, so a block never straddles two.
inline constexpr std::size_t kPieceBytes = 64 * 1024;
inline constexpr long kPieceBlocks = static_cast<long>(kPieceBytes / kBlockSize);

// A fixed-width field of a block: `width` bytes at `offset`.
struct FieldSpot {
  int offset;
  int width;
};

// The message header block, field by field.
namespace header {
inline constexpr FieldSpot kStatus{0, 1};              // " " public, "*" private
inline constexpr FieldSpot kConferenceText{1, 7};      // conference as written
inline constexpr FieldSpot kDate{8, 8};                // MM-DD-YY
inline constexpr FieldSpot kTime{16, 5};               // HH:MM
inline constexpr FieldSpot kTo{21, 25};                // upper case
inline constexpr FieldSpot kFrom{46, 25};              // upper case
inline constexpr FieldSpot kSubject{71, 25};           // case as written
inline constexpr FieldSpot kPassword{96, 12};          // always blank
inline constexpr FieldSpot kReference{108, 8};         // message replied to
inline constexpr FieldSpot kBlockCount{116, 6};        // decimal digits, header included
inline constexpr FieldSpot kActive{122, 1};            // kActiveFlag
inline constexpr FieldSpot kConferenceNumber{123, 2};  // 16-bit little-endian
inline constexpr FieldSpot kLogicalNumber{125, 2};     // 16-bit little-endian
inline constexpr FieldSpot kNetworkTag{127, 1};        // blank
static_assert(kNetworkTag.offset + kNetworkTag.width == kBlockSize,
              "the header fields fill one block exactly");
}  // namespace header

struct MessageHeader {
  PacketBlock block{};
};

// The fixed-field rule: s left-justified, blank-filled, cut at the width.
// In place: a field of a width known where it is set is filled without a
// call. `s` must not lie in the field.
[[gnu::always_inline]] inline void assign_field(std::span<char> field, std::string_view s) {
  std::memset(field.data(), ' ', field.size());
  copy_few_bytes(field.data(), s.data(), std::min(field.size(), s.size()));
}

inline std::span<char> field_of(PacketBlock& block, FieldSpot spot) {
  return std::span<char>(block.data() + spot.offset, static_cast<std::size_t>(spot.width));
}

[[gnu::always_inline]] inline void set_field(MessageHeader& h, FieldSpot spot, std::string_view s) {
  assign_field(field_of(h.block, spot), s);
}
// All of the field's bytes, nothing trimmed, seen where they lie.
inline std::string_view field_text(const MessageHeader& h, FieldSpot spot) {
  return std::string_view(h.block.data() + spot.offset, static_cast<std::size_t>(spot.width));
}

inline void encode_int16(std::span<char> field, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  field[0] = static_cast<char>(static_cast<std::uint8_t>(bits));
  field[1] = static_cast<char>(static_cast<std::uint8_t>(bits >> 8));
}
inline std::uint16_t decode_uint16(std::span<const char> field) {
  const auto low = static_cast<std::uint16_t>(static_cast<std::uint8_t>(field[0]));
  const auto high = static_cast<std::uint16_t>(static_cast<std::uint8_t>(field[1]));
  return static_cast<std::uint16_t>(low | (high << 8));
}
inline std::int16_t decode_int16(std::span<const char> field) {
  return static_cast<std::int16_t>(decode_uint16(field));
}

// A header with no values: every text field blank, both numbers 0, the
// active flag set. Every header the programs make starts from it.
MessageHeader blank_header();

// The block count field: the count's decimal digits by the fixed-field rule.
void set_block_count(MessageHeader& header, long count);
// A number field as boards read it (C's atol): leading blanks skipped, then
// decimal digits, then nothing but blanks or NULs. Nothing for a field with
// no digits or with other bytes. With `signed_digits`, a "-" may come
// before the digits, as the writer puts it before a negative conference.
// In place, with the field's width in sight: it is read for every message.
inline std::optional<long> number_field_value(std::string_view field, bool signed_digits = false) {
  const char* at = field.data();
  const char* const end = at + field.size();
  while (at != end && *at == ' ') ++at;
  const bool negative = signed_digits && at != end && *at == '-';
  if (negative) ++at;
  // A field is at most a block wide: its digits cannot overflow.
  long value = 0;
  const char* const first_digit = at;
  for (unsigned digit; at != end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) <= 9; ++at) {
    value = value * 10 + static_cast<long>(digit);
  }
  if (at == first_digit) return std::nullopt;
  // Clearing bit 5 leaves nothing of a blank or a NUL, and something of
  // any other byte: four bytes at a time, then one.
  for (; end - at >= 4; at += 4) {
    std::uint32_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    if ((bytes & 0xDFDFDFDFu) != 0) return std::nullopt;
  }
  for (; at != end; ++at) {
    if ((static_cast<unsigned char>(*at) & 0xDFu) != 0) return std::nullopt;
  }
  return negative ? -value : value;
}
// The eight bytes from `at` as one number, the first byte the lowest.
inline std::uint64_t eight_bytes(const char* at) {
  std::uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes;
}

// A number field of a header, read so. The common field, as writers make
// it (digits from its first byte, then blanks or NULs), of at most eight
// bytes and not in the block's first eight, has the bytes after its digits
// looked at at once; any other is read as above.
[[gnu::always_inline]] inline std::optional<long> number_field_of(const MessageHeader& header, FieldSpot spot,
                                                                  bool signed_digits = false) {
  const int end = spot.offset + spot.width;
  if (spot.width <= 8 && end >= 8) {
    const char* const field = header.block.data() + spot.offset;
    long value = 0;
    int digits = 0;
    for (unsigned digit;
         digits < spot.width && (digit = static_cast<unsigned char>(field[digits]) - unsigned{'0'}) <= 9;
         ++digits) {
      value = value * 10 + static_cast<long>(digit);
    }
    const int rest = spot.width - digits;
    if (digits > 0 && rest == 0) return value;
    // The eight bytes that end with the field's hold its rest at their end;
    // clearing bit 5 leaves nothing of a blank or a NUL.
    if (digits > 0 &&
        ((eight_bytes(header.block.data() + end - 8) >> (8 * (8 - rest))) & 0xDFDFDFDFDFDFDFDFu) == 0) {
      return value;
    }
  }
  return number_field_value(field_text(header, spot), signed_digits);
}

// The block count, read so.
[[gnu::always_inline]] inline std::optional<long> plain_block_count(const MessageHeader& header) {
  return number_field_of(header, header::kBlockCount);
}

// A block holding text by the fixed-field rule over all 128 bytes: the board block.
PacketBlock text_block(std::string_view text);

// The board id a packet's file name gives, which its board block holds: the
// name in upper case without directories or drive ("\\", "/" and ":"
// separate them) and without the extension (a name starting with "." keeps it).
std::string board_id(std::string_view packet_name);

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_H_
