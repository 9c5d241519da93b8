// Small helpers shared by the tests.
#ifndef QUILL_TESTS_TEST_SUPPORT_H_
#define QUILL_TESTS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/stop.h"

// Expects `statement` to stop the run with the failure `expected`.
#define EXPECT_STOPS_WITH(statement, expected)                                                 \
  do {                                                                                         \
    try {                                                                                      \
      statement;                                                                               \
      ADD_FAILURE() << "did not stop: " #statement;                                            \
    } catch (const ::quill::RunStop& stop_) {                                                  \
      EXPECT_EQ(::quill::failure_message(expected), ::quill::failure_message(stop_.failure())) \
          << #statement;                                                                       \
    }                                                                                          \
  } while (0)

// The same, and at the place `expected_site`.
#define EXPECT_STOPS_AT(statement, expected, expected_site)                                    \
  do {                                                                                         \
    try {                                                                                      \
      statement;                                                                               \
      ADD_FAILURE() << "did not stop: " #statement;                                            \
    } catch (const ::quill::RunStop& stop_) {                                                  \
      EXPECT_EQ(::quill::failure_message(expected), ::quill::failure_message(stop_.failure())) \
          << #statement;                                                                       \
      EXPECT_EQ(::quill::site_step(expected_site), ::quill::site_step(stop_.site()))          \
          << "stopped at another place: " #statement;                                          \
    }                                                                                          \
  } while (0)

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

}  // namespace quill::testing

#endif  // QUILL_TESTS_TEST_SUPPORT_H_
