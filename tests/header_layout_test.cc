/*
 * Checks that print_layout, given lines fixed by fix_lines, writes the same bytes as printing the
 * layout item by item. Sample header blocks go through both paths, each on a fresh in-memory
 * platform, and the two outputs are compared for the listing and then for the console. Since two
 * equal outputs could still both be wrong, the listing test also holds one block to a text written
 * out in full.
 */
#include "common/header_layout.h"

#include <string>
#include <vector>

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;

// A layout of every kind of item, over two lines and an empty one.
constexpr FieldSpot kName{10, 12};
constexpr FieldSpot kCode{30, 4};
constexpr FieldSpot kFlag{60, 1};
// Tab columns count from 1: the label's 6 bytes and the field's 12 end at column 18, so six blanks
// follow and "Code: " starts in column 25. The default is compared with the whole field, hence "0"
// and its three blanks.
constexpr LayoutItem kFirst[] = {layout::text("Name: "), layout::field(kName), layout::tab(25),
                                 layout::text("Code: "), layout::field_or(kCode, "0   ", "NONE")};
constexpr LayoutItem kSecond[] = {layout::text("Kind"), layout::tab(9),
                                  layout::choice(kFlag, "*", "PRIVATE", "PUBLIC")};
constexpr LayoutLine kLines[] = {kFirst, kSecond, {}};
constexpr FixedLines kFixed = fix_lines(kLines);
// The console has no tab stops.
constexpr LayoutItem kConsoleItems[] = {layout::text("Name: "), layout::field(kName), layout::text("Code: "),
                                        layout::field_or(kCode, "0   ", "NONE")};
constexpr LayoutLine kConsoleLines[] = {kConsoleItems};
constexpr FixedLines kConsoleFixed = fix_lines(kConsoleLines);

// The dots around the three fields make a read at a wrong offset or width show up in the output.
PacketBlock block_of(std::string_view name, std::string_view code, char flag) {
  PacketBlock block;
  block.fill('.');
  assign_field(field_of(block, kName), name);
  assign_field(field_of(block, kCode), code);
  block[kFlag.offset] = flag;
  return block;
}

struct Block {
  const char* label;
  PacketBlock block;
};

// The DEL text is split in two literals because \x7FB would be read as one hex escape. Texts with
// a NUL inside go through bytes(), since a plain C string would end there.
std::vector<Block> blocks() {
  return {
      {"plain", block_of("ANN READER", "812", ' ')},
      {"the default code and the flag", block_of("ANN", "0", '*')},
      {"a control before a tab stop", block_of(bytes("A\tB\x1B"), "1", ' ')},
      {"a CR and a NUL", block_of(bytes("A\rB\0C"), "1", ' ')},
      {"DEL", block_of("A\x7F"
                       "B",
                       "1", ' ')},
      {"high bytes before and after a tab stop", block_of("J\x81RGEN", "\x82\xE3", '*')},
      {"the separator's byte", block_of("\xE3\xE3\xE3", "0", ' ')},
  };
}

// What the line printer makes of the layout for `block`, and what the
// layout's own path does, in the listing, in each character set.
TEST(LaidOutLinesTest, TheListingGetsWhatTheLinePrinterGives) {
  for (const Block& b : blocks()) {
    for (const bool utf8 : {false, true}) {
      // Indexed by `fixed`: 0 holds the item-by-item output, 1 that of print_layout.
      std::string printed[2];
      for (const bool fixed : {false, true}) {
        MemoryPlatform platform;
        TextOutputFile file;
        open_text_output(file, platform, "L");
        file.shows_cp437_as_utf8 = utf8;
        if (fixed) {
          print_layout<kFixed>(file, b.block, classify_block(b.block));
        } else {
          layout_detail::print_by_items(file, kFixed, b.block);
        }
        // The listing is buffered, so it is closed before its bytes are compared.
        close_text_output(file);
        printed[fixed] = platform.file("L");
      }
      EXPECT_EQ(printed[0], printed[1]) << b.label << (utf8 ? ", UTF-8" : "");
    }
  }
  // The common block, at fixed widths.
  MemoryPlatform platform;
  TextOutputFile file;
  open_text_output(file, platform, "L");
  const PacketBlock plain = block_of("ANN READER", "0", '*');
  print_layout<kFixed>(file, plain, classify_block(plain));
  close_text_output(file);
  // The code "0" shows as NONE, the flag '*' picks PRIVATE, and the third line, which has no
  // items, still gives its CR LF.
  EXPECT_EQ("Name: ANN READER        Code: NONE\r\nKind    PRIVATE\r\n\r\n", platform.file("L"));
}

// The same on the console: redirected or a terminal, at the start of a
// line or after something on it, in each character set.
TEST(LaidOutLinesTest, TheConsoleGetsWhatTheLinePrinterGives) {
  for (const Block& b : blocks()) {
    for (const bool utf8 : {false, true}) {
      for (const bool terminal : {false, true}) {
        for (const std::string_view before :
             {"", "seventy bytes of text before the line, on the line it goes on....."}) {
          std::string printed[2];
          for (const bool fixed : {false, true}) {
            MemoryPlatform platform;
            platform.output_terminal = terminal;
            Console console;
            open_console(console, platform);
            console.shows_cp437_as_utf8 = utf8;
            // No line end is printed after `before`, so with the longer text the layout starts
            // well to the right of column 1.
            print_items(console, {before});
            if (fixed) {
              print_layout<kConsoleFixed>(console, b.block, classify_block(b.block));
            } else {
              layout_detail::print_by_items(console, kConsoleFixed, b.block);
            }
            flush_console(console);
            printed[fixed] = platform.output;
          }
          EXPECT_EQ(printed[0], printed[1])
              << b.label << (utf8 ? ", UTF-8" : "") << (terminal ? ", a terminal" : "") << ", after '"
              << before << "'";
        }
      }
    }
  }
}

}  // namespace
}  // namespace quill
