// The items of a printed line, on the console or in a text file: texts,
// written one after another, and tab stops.
#ifndef QUILL_COMMON_PRINT_ITEMS_H_
#define QUILL_COMMON_PRINT_ITEMS_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace quill {

// The line end of the console and of every text file written.
inline constexpr std::string_view kLineEnd = "\r\n";

// One item of a printed line: a text, or a tab stop.
struct PrintItem {
  PrintItem() = default;
  PrintItem(std::string_view t) : text(t) {}    // NOLINT: texts print as themselves
  PrintItem(const char* t) : text(t) {}         // NOLINT
  PrintItem(const std::string& t) : text(t) {}  // NOLINT
  static PrintItem tab(int n) {
    PrintItem item("");
    item.tab_column = n;
    return item;
  }
  std::string_view text;
  int tab_column = 0;  // > 0: pad so that the next byte lands in this column (from 1)
  bool cp437 = false;  // packet text, in code page 437: shown as UTF-8 where that is asked
};

inline PrintItem tab_to_column(int n) { return PrintItem::tab(n); }

// Text in code page 437 (what a packet holds), where a destination that
// shows UTF-8 shows each byte from 0x80 up as its character, one column.
inline PrintItem cp437_text(std::string_view t) {
  PrintItem item(t);
  item.cp437 = true;
  return item;
}

using PrintItems = std::initializer_list<PrintItem>;

}  // namespace quill

#endif  // QUILL_COMMON_PRINT_ITEMS_H_
