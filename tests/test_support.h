// Small helpers shared by the tests.
#ifndef QUILL_TESTS_TEST_SUPPORT_H_
#define QUILL_TESTS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/stop.h"
#include "common/zip_archive.h"

// Expects `statement` to stop the run with the failure `expected`, and with
// EXPECT_STOPS_AT at the place `expected_site` as well.
#define EXPECT_STOPS_WITH(statement, expected) QUILL_EXPECT_STOP(statement, expected, std::nullopt)
#define EXPECT_STOPS_AT(statement, expected, expected_site) \
  QUILL_EXPECT_STOP(statement, expected, std::optional<::quill::Site>(expected_site))

#define QUILL_EXPECT_STOP(statement, expected, expected_site)                    \
  do {                                                                           \
    try {                                                                        \
      statement;                                                                 \
      ADD_FAILURE() << "did not stop: " #statement;                              \
    } catch (const ::quill::RunStop& stop_) {                                    \
      ::quill::testing::expect_stop(stop_, expected, expected_site, #statement); \
    }                                                                            \
  } while (0)

namespace quill::testing {

inline void expect_stop(const RunStop& stop, Failure expected, std::optional<Site> expected_site,
                        const char* statement) {
  EXPECT_EQ(failure_message(expected), failure_message(stop.failure())) << statement;
  if (expected_site) {
    EXPECT_EQ(site_step(*expected_site), site_step(stop.site())) << "stopped at another place: " << statement;
  }
}

}  // namespace quill::testing

namespace quill::testing {

// Bytes written in C++ source: "\r\n" and friends, with embedded NULs kept.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// The bytes of a text, read at an offset as a file's are; the text must
// outlive the source.
inline ByteSource source_of(const std::string& bytes) {
  return {bytes.size(), [&bytes](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::size_t n =
                offset >= bytes.size() ? 0 : std::min<std::size_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, n);
            return n;
          }};
}

// Built with the address sanitizer, which takes address space and a heap of
// its own: limits on either, and peaks of memory, mean something else.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace quill::testing

#endif  // QUILL_TESTS_TEST_SUPPORT_H_
