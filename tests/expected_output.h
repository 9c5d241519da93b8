// What the programs show and write, stated once for the tests that check it.
#ifndef QUILL_TESTS_EXPECTED_OUTPUT_H_
#define QUILL_TESTS_EXPECTED_OUTPUT_H_

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "common/error_stop.h"
#include "tests/packet_builder.h"

namespace quill::testing {

inline const std::string kWriterBanner = "\r\nQUILLPACK-V6\r\nQWK reply packet writer\r\n\r\n";
inline const std::string kReaderBanner = "\r\nQUILLSCAN-V6\r\nQWK reply packet lister\r\n\r\n";
inline const std::string kEndLines = "\r\n---End of File---\r\n";

inline std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, ' ');
  return out;
}

// The writer's console line for a message: subject, sender and addressee in full.
inline std::string message_line(std::string_view subject, std::string_view from, std::string_view to) {
  return padded(subject, 25) + " " + padded(from, 25) + " to " + padded(to, 25) + "\r\n";
}

// The reader's seven report lines for a header.
inline std::string report(const HeaderFields& h, std::string_view ref_text, std::string_view status_text) {
  return "Date: " + h.date + " (" + h.time + ")" + std::string(14, ' ') +
         "Number: Unassigned      Ref: " + std::string(ref_text) + "\r\n" + "  To: " + padded(h.to, 25) +
         "\r\n" + "From: " + padded(h.from, 25) + "\r\n" + "Subj: " + padded(h.subject, 25) + "\r\n" +
         "Read: Not Posted" + std::string(20, ' ') + "Status: " + std::string(status_text) + "\r\n" +
         "Conf: " + padded(h.conference_text, 7) + "\r\n\r\n";
}

// What the listing shows for the body the writer makes of no lines: the
// empty line before its separator, the blank fill, and the closing " " line.
inline const std::string kEmptyBodyListing = "\r\n" + std::string(127, ' ') + "\r\n \r\n";

// The date and time the writer stamped on the packet's first header,
// checked for their form: what a message of the packet expects there.
inline HeaderFields stamped(const std::string& packet) {
  HeaderFields h;
  if (packet.size() < 2 * kBlockSize) return h;
  h.date = packet.substr(kBlockSize + header::kDate.offset, header::kDate.width);
  h.time = packet.substr(kBlockSize + header::kTime.offset, header::kTime.width);
  EXPECT_TRUE(std::regex_match(h.date, std::regex("[01][0-9]-[0-3][0-9]-[0-9][0-9]"))) << h.date;
  EXPECT_TRUE(std::regex_match(h.time, std::regex("[0-2][0-9]:[0-5][0-9]"))) << h.time;
  return h;
}

// The error stop's line with the line ends around it.
inline std::string stop_lines(std::string_view module, Failure failure, Site site) {
  return "\r\n" + stop_line(module, RunStop(failure, site)) + "\r\n";
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_EXPECTED_OUTPUT_H_
