/*
 * Marks which bytes of a header block need a look, and prints a layout item by item when its fixed
 * form cannot be used. print_layout holds the marks of classify_block against the fields it shows
 * and, where they meet or the fixed lines find no place, falls back on print_by_items. Both of its
 * overloads go through one template, so the listing and the console get the same items.
 */
#include "common/header_layout.h"

#include <cstring>

#include "common/byte_scan.h"

namespace quill {
namespace {

std::string_view field_bytes(const PacketBlock& block, FieldSpot spot) {
  return std::string_view(block.data() + spot.offset, static_cast<std::size_t>(spot.width));
}

template <class Output>
void print_items_of(Output& out, const FixedLines& fixed, const PacketBlock& block) {
  for (const LayoutLine& line : fixed.lines) {
    // fix_lines refuses a line of more than kMostLineItems items, so `count` stays inside the
    // array.
    std::array<PrintItem, kMostLineItems> items;
    std::size_t count = 0;
    for (const LayoutItem& item : line) {
      const bool met = field_bytes(block, item.spot) == item.when;
      switch (item.kind) {
        case LayoutItem::Kind::kText: items[count++] = item.text; break;
        case LayoutItem::Kind::kField:
          items[count++] =
              !item.when.empty() && met ? PrintItem(item.text) : cp437_text(field_bytes(block, item.spot));
          break;
        case LayoutItem::Kind::kChoice: items[count++] = met ? item.text : item.otherwise; break;
        case LayoutItem::Kind::kTab: items[count++] = tab_to_column(item.column); break;
      }
    }
    print_line(out, std::span<const PrintItem>(items.data(), count));
  }
}

}  // namespace

BlockBytes classify_block(const PacketBlock& block) {
  BlockBytes bytes;
  map_block(block.data(), ByteMaps{bytes.controls.data(), bytes.highs.data()});
  return bytes;
}

namespace layout_detail {

void print_by_items(TextOutputFile& file, const FixedLines& fixed, const PacketBlock& block) {
  print_items_of(file, fixed, block);
}
void print_by_items(Console& console, const FixedLines& fixed, const PacketBlock& block) {
  print_items_of(console, fixed, block);
}

}  // namespace layout_detail

}  // namespace quill
