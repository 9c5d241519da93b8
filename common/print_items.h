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
};

inline PrintItem tab_to_column(int n) { return PrintItem::tab(n); }

using PrintItems = std::initializer_list<PrintItem>;

}  // namespace quill

#endif  // QUILL_COMMON_PRINT_ITEMS_H_
