// Lines laid out from the fields of a 128-byte header block, as a report or
// a console line shows them. A layout is stated once, as items; it is made
// into its lines at fixed widths when the program is built, one for each
// outcome of its choices, and printed so wherever one pass over the block
// shows that the fields it shows need no conversion. Any other block goes
// through the one line printer, item by item, which gives the same bytes
// for the common block.
//
//   constexpr LayoutItem kName[] = {layout::text("  To: "), layout::field(header::kTo)};
//   constexpr LayoutLine kReport[] = {kName, ...};
//   constexpr FixedLines kFixedReport = fix_lines(kReport);
//   print_layout<kFixedReport>(listing, block, classify_block(block));
#ifndef QUILL_COMMON_HEADER_LAYOUT_H_
#define QUILL_COMMON_HEADER_LAYOUT_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "common/console.h"
#include "common/packet.h"
#include "common/print_items.h"
#include "common/text_output.h"

namespace quill {

// ---- The bytes of a block that need a look ---------------------------------

// Bit i of word w stands for byte 64 w + i of the block.
using BlockMarks = std::array<std::uint64_t, 2>;
static_assert(kBlockSize == 2 * 64);

struct BlockBytes {
  BlockMarks controls;  // bytes below 0x20
  BlockMarks highs;     // bytes from 0x80 up
};

// Both maps in one pass over the block.
BlockBytes classify_block(const PacketBlock& block);

// ---- Layouts ---------------------------------------------------------------

struct LayoutItem {
  enum class Kind : std::uint8_t { kText, kField, kChoice, kTab };
  Kind kind = Kind::kText;
  std::string_view text;       // kText; kField, kChoice: shown when the field's bytes are `when`
  FieldSpot spot{0, 0};        // kField: shown, as packet text; kChoice: looked at
  std::string_view when;       // kField: empty for none
  std::string_view otherwise;  // kChoice: shown when the field's bytes are not `when`
  int column = 0;              // kTab: the next byte lands in this column (from 1)
};

using LayoutLine = std::span<const LayoutItem>;

// Where the second item of a report's first and fifth lines begins, in the
// reply listing and the download listing alike.
inline constexpr int kReportColumn = 37;

namespace layout {
constexpr LayoutItem text(std::string_view text) {
  LayoutItem item;
  item.text = text;
  return item;
}
// The field's bytes, all of them.
constexpr LayoutItem field(FieldSpot spot) {
  LayoutItem item;
  item.kind = LayoutItem::Kind::kField;
  item.spot = spot;
  return item;
}
// The field's bytes, or `instead` when they are `when` (of the field's width).
constexpr LayoutItem field_or(FieldSpot spot, std::string_view when, std::string_view instead) {
  LayoutItem item = field(spot);
  item.text = instead;
  item.when = when;
  return item;
}
// `then` when the field's bytes are `when` (of the field's width), else `otherwise`.
constexpr LayoutItem choice(FieldSpot spot, std::string_view when, std::string_view then,
                            std::string_view otherwise) {
  LayoutItem item = field_or(spot, when, then);
  item.kind = LayoutItem::Kind::kChoice;
  item.otherwise = otherwise;
  return item;
}
constexpr LayoutItem tab(int column) {
  LayoutItem item;
  item.kind = LayoutItem::Kind::kTab;
  item.column = column;
  return item;
}
}  // namespace layout

// ---- The lines at fixed widths -----------------------------------------------

inline constexpr std::size_t kMostFixedBytes = 512;
inline constexpr std::size_t kMostFixedFields = 16;
inline constexpr std::size_t kMostChoices = 2;
inline constexpr std::size_t kMostLineItems = 32;

// The layout made into its lines, each with its line end, for each outcome
// of its choices (bit i of the variant's number set: choice i is met).
struct FixedLines {
  struct FieldCopy {
    std::uint16_t at;  // in the lines
    std::uint8_t offset;
    std::uint8_t width;
  };
  struct Variant {
    std::array<char, kMostFixedBytes> text{};
    std::size_t size = 0;
    std::array<FieldCopy, kMostFixedFields> fields{};
    std::size_t field_count = 0;
  };
  // A choice met: the eight bytes at `load_at`, masked, are `value`.
  struct Choice {
    std::uint8_t load_at = 0;
    std::uint64_t mask = 0;
    std::uint64_t value = 0;
  };
  std::span<const LayoutLine> lines;
  std::array<Choice, kMostChoices> choices{};
  std::size_t choice_count = 0;
  std::array<Variant, std::size_t{1} << kMostChoices> variants{};
  BlockMarks shown{};  // the bytes of the fields shown
  bool has_tabs = false;
};

namespace layout_detail {

constexpr void mark_field(BlockMarks& marks, FieldSpot spot) {
  for (int i = spot.offset; i < spot.offset + spot.width; ++i) {
    marks[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
  }
}

constexpr FixedLines::Choice choice_of(const LayoutItem& item) {
  // A choice is told by one load of eight bytes.
  if (item.when.size() != static_cast<std::size_t>(item.spot.width) || item.spot.width > 8) {
    throw "a choice compares its field whole, of at most 8 bytes";
  }
  FixedLines::Choice choice;
  const int load_at = item.spot.offset < kBlockSize - 8 ? item.spot.offset : kBlockSize - 8;
  choice.load_at = static_cast<std::uint8_t>(load_at);
  for (int i = 0; i < item.spot.width; ++i) {
    const int byte = item.spot.offset - load_at + i;
    const int shift = std::endian::native == std::endian::little ? 8 * byte : 56 - 8 * byte;
    choice.mask |= std::uint64_t{0xFF} << shift;
    choice.value |= std::uint64_t{static_cast<unsigned char>(item.when[static_cast<std::size_t>(i)])}
                    << shift;
  }
  return choice;
}

constexpr bool is_choice(const LayoutItem& item) {
  return item.kind == LayoutItem::Kind::kChoice ||
         (item.kind == LayoutItem::Kind::kField && !item.when.empty());
}

constexpr void append(FixedLines::Variant& variant, std::string_view text) {
  if (variant.size + text.size() > kMostFixedBytes) throw "the lines are longer than kMostFixedBytes";
  for (const char c : text) variant.text[variant.size++] = c;
}

}  // namespace layout_detail

// The lines of a layout at fixed widths; made when the program is built, so
// that a layout they cannot be made of (a tab stop behind its text, more
// choices or bytes than they hold) does not build.
consteval FixedLines fix_lines(std::span<const LayoutLine> lines) {
  using layout_detail::append;
  FixedLines fixed;
  fixed.lines = lines;
  for (const LayoutLine& line : lines) {
    if (line.size() > kMostLineItems) throw "a line of more items than kMostLineItems";
    for (const LayoutItem& item : line) {
      if (item.kind == LayoutItem::Kind::kField) layout_detail::mark_field(fixed.shown, item.spot);
      if (item.kind == LayoutItem::Kind::kTab) fixed.has_tabs = true;
      if (!layout_detail::is_choice(item)) continue;
      if (fixed.choice_count == kMostChoices) throw "more choices than kMostChoices";
      fixed.choices[fixed.choice_count++] = layout_detail::choice_of(item);
    }
  }
  for (std::size_t number = 0; number < (std::size_t{1} << fixed.choice_count); ++number) {
    FixedLines::Variant& variant = fixed.variants[number];
    std::size_t choice = 0;
    for (const LayoutLine& line : lines) {
      const std::size_t line_start = variant.size;
      for (const LayoutItem& item : line) {
        const bool met = layout_detail::is_choice(item) && ((number >> choice++) & 1) != 0;
        switch (item.kind) {
          case LayoutItem::Kind::kText: append(variant, item.text); break;
          case LayoutItem::Kind::kChoice: append(variant, met ? item.text : item.otherwise); break;
          case LayoutItem::Kind::kField:
            if (met) {
              append(variant, item.text);
              break;
            }
            if (variant.field_count == kMostFixedFields) throw "more fields than kMostFixedFields";
            variant.fields[variant.field_count++] = {static_cast<std::uint16_t>(variant.size),
                                                     static_cast<std::uint8_t>(item.spot.offset),
                                                     static_cast<std::uint8_t>(item.spot.width)};
            for (int i = 0; i < item.spot.width; ++i) append(variant, " ");
            break;
          case LayoutItem::Kind::kTab: {
            // Plain bytes each take a column, so that the column is the
            // count of the line's bytes (a byte's worth at most).
            const std::size_t column = variant.size - line_start;
            const auto target = static_cast<std::size_t>(item.column - 1);
            if (target < column || target > 255) throw "a tab stop behind its text, or past column 256";
            for (std::size_t i = column; i < target; ++i) append(variant, " ");
            break;
          }
        }
      }
      append(variant, kLineEnd);
    }
  }
  return fixed;
}

// ---- Printing ------------------------------------------------------------------
//
// Each layout prints through functions made for it alone, so that every
// field is copied at a place and width known when the program is built.

namespace layout_detail {

// Whether a field shown holds a control, or a byte from 0x80 up where
// `highs` says they are shown as UTF-8: then its bytes and its columns part.
inline bool needs_look(const FixedLines& fixed, const BlockBytes& bytes, bool highs) {
  const std::uint64_t shown_highs = highs ? ~std::uint64_t{0} : 0;
  return (((bytes.controls[0] | (bytes.highs[0] & shown_highs)) & fixed.shown[0]) |
          ((bytes.controls[1] | (bytes.highs[1] & shown_highs)) & fixed.shown[1])) != 0;
}

// The number of the variant the block's fields choose.
template <const FixedLines& kFixed>
std::size_t variant_number(const PacketBlock& block) {
  std::size_t number = 0;
  for (std::size_t i = 0; i < kFixed.choice_count; ++i) {
    const FixedLines::Choice& choice = kFixed.choices[i];
    std::uint64_t bytes;
    std::memcpy(&bytes, block.data() + choice.load_at, sizeof bytes);
    if ((bytes & choice.mask) == choice.value) number |= std::size_t{1} << i;
  }
  return number;
}

// A field's bytes as two copies of the widest power of two that fits,
// which may overlap, with as many of 16 as it takes between them.
template <std::size_t kWidth>
[[gnu::always_inline]] inline void copy_field(char* out, const char* from) {
  constexpr std::size_t kPart = kWidth >= 16 ? 16 : kWidth >= 8 ? 8 : kWidth >= 4 ? 4 : 1;
  if constexpr (kPart == 1) {
    std::memcpy(out, from, kWidth);
  } else {
    for (std::size_t at = 0; at + kPart < kWidth; at += kPart) std::memcpy(out + at, from + at, kPart);
    std::memcpy(out + kWidth - kPart, from + kWidth - kPart, kPart);
  }
}

// The lines of variant kNumber with the block's fields in them, at `out`.
template <const FixedLines& kFixed, std::size_t kNumber>
[[gnu::always_inline]] inline void fill_variant(char* out, const PacketBlock& block) {
  static constexpr const FixedLines::Variant& kVariant = kFixed.variants[kNumber];
  std::memcpy(out, kVariant.text.data(), kVariant.size);
  [&]<std::size_t... kField>(std::index_sequence<kField...>) {
    (copy_field<kVariant.fields[kField].width>(out + kVariant.fields[kField].at,
                                               block.data() + kVariant.fields[kField].offset),
     ...);
  }
  (std::make_index_sequence<kVariant.field_count>{});
}

// The lines the block's fields choose, filled in at `out`; their size.
template <const FixedLines& kFixed>
std::size_t fill_lines(char* out, const PacketBlock& block) {
  const std::size_t number = variant_number<kFixed>(block);
  [&]<std::size_t... kNumber>(std::index_sequence<kNumber...>) {
    ((number == kNumber ? fill_variant<kFixed, kNumber>(out, block) : void()), ...);
  }
  (std::make_index_sequence<std::size_t{1} << kFixed.choice_count>{});
  return kFixed.variants[number].size;
}

// The layout through the one line printer, item by item.
void print_by_items(TextOutputFile& file, const FixedLines& fixed, const PacketBlock& block);
void print_by_items(Console& console, const FixedLines& fixed, const PacketBlock& block);

}  // namespace layout_detail

// The lines of kFixed for `block` in the listing: at fixed widths when none
// of the fields shown holds a control or, where the listing shows packet
// text as UTF-8, a byte from 0x80 up; else through print_line.
template <const FixedLines& kFixed>
void print_layout(TextOutputFile& file, const PacketBlock& block, const BlockBytes& bytes) {
  constexpr std::size_t kLongest = [] {
    std::size_t longest = 0;
    for (const FixedLines::Variant& variant : kFixed.variants) longest = std::max(longest, variant.size);
    return longest;
  }();
  if (!layout_detail::needs_look(kFixed, bytes, file.shows_cp437_as_utf8)) {
    if (char* const room = fixed_lines_room(file, kLongest)) {
      add_fixed_lines(file, layout_detail::fill_lines<kFixed>(room, block));
      return;
    }
  }
  layout_detail::print_by_items(file, kFixed, block);
}

// The same on the console, where the fixed form is for a layout of one line
// that fits on it (print_fixed_line in common/console.h).
template <const FixedLines& kFixed>
void print_layout(Console& console, const PacketBlock& block, const BlockBytes& bytes) {
  static_assert(!kFixed.has_tabs, "the console has no tab stops");
  if (!console.shows_lines) return;
  if (kFixed.lines.size() == 1 && !layout_detail::needs_look(kFixed, bytes, console.shows_cp437_as_utf8)) {
    char line[kMostFixedBytes];
    const std::size_t size = layout_detail::fill_lines<kFixed>(line, block);
    if (print_fixed_line(console, std::string_view(line, size))) return;
  }
  layout_detail::print_by_items(console, kFixed, block);
}

}  // namespace quill

#endif  // QUILL_COMMON_HEADER_LAYOUT_H_
