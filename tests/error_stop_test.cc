#include "common/error_stop.h"

#include <cstdio>

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(StopLineTest, EveryPlaceNamesItsStepAndAddress) {
  for (const SiteInfo& info : kSites) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", 0x1000 + 0x100 * static_cast<int>(info.area),
                  info.step * 16);
    EXPECT_EQ("Overflow in line " + std::to_string(info.step) + " of module QUILLSCAN at address " + address,
              stop_line("QUILLSCAN", RunStop(Failure::kOverflow, info.site)));
  }
}

}  // namespace
}  // namespace quill
