#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quill {
namespace {

constexpr char kSep = '\xE3';

// Every length across the vector widths, with the separator at every place
// or nowhere, from every alignment: what is copied and counted is what
// memchr and memcpy would give, and nothing is written past the room
// promised.
TEST(CopyToSeparator, CopiesUpToTheFirstSeparatorOnly) {
  for (std::size_t skew = 0; skew < 4; ++skew) {
    for (std::size_t length = 0; length <= 200; ++length) {
      for (std::size_t place = 0; place <= length; ++place) {  // length: no separator
        std::string source(skew + length, 'a');
        for (std::size_t i = 0; i < length; ++i) source[skew + i] = static_cast<char>('a' + i % 26);
        if (place < length) source[skew + place] = kSep;
        // A second separator after the first must not matter.
        if (place + 1 < length) source[skew + place + 1] = kSep;
        std::string out(length + kCopyOverrun + 16, '#');
        const char* from = source.data() + skew;
        const std::size_t copied = copy_to_separator(from, from + length, out.data(), kSep);
        ASSERT_EQ(place, copied) << "length " << length << ", skew " << skew;
        ASSERT_EQ(0, std::memcmp(out.data(), from, copied));
        ASSERT_EQ(std::string(16, '#'), out.substr(copied + kCopyOverrun, 16));
      }
    }
  }
}

}  // namespace
}  // namespace quill
