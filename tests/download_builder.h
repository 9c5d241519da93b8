// Board download packets as the tests state them: CONTROL.DAT, the messages
// of MESSAGES.DAT, HEADERS.DAT, and the archive that holds them.
#ifndef QUILL_TESTS_DOWNLOAD_BUILDER_H_
#define QUILL_TESTS_DOWNLOAD_BUILDER_H_

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/download_header.h"
#include "common/packet.h"
#include "common/zip_archive.h"

namespace quill::testing {

struct BoardConference {
  int number;
  std::string name;
};

// CONTROL.DAT of the board HOME, with CR LF line ends.
inline std::string control_dat(const std::vector<BoardConference>& conferences,
                               std::string user = "ANN READER") {
  std::string file =
      "Home Sweet Home BBS\r\nAnytown, ST\r\n555-0100\r\nSam Sysop, Sysop\r\n12345,HOME\r\n"
      "12-24-2026,21:15:30\r\n" +
      user + "\r\n\r\n0\r\n9\r\n" + std::to_string(conferences.size() - 1) + "\r\n";
  for (const BoardConference& c : conferences) file += std::to_string(c.number) + "\r\n" + c.name + "\r\n";
  return file + "HELLO\r\nNEWS\r\nBYE\r\n";
}

struct DownloadFields {
  char status = ' ';
  std::string number = "1";
  std::string date = "12-24-26";
  std::string time = "21:00";
  std::string to = "ANN READER";
  std::string from = "BOB SMITH";
  std::string subject = "Hello";
  std::string reference = "0";
  std::string block_count;  // empty: the right count
  char active = kActiveFlag;
  unsigned conference = 1;
};

// A message: its header and its body of `lines`, each ended by the
// separator, the last block blank-filled.
inline std::string download_message(const DownloadFields& f, const std::vector<std::string>& lines,
                                    char separator = kLineSeparator) {
  std::string body;
  for (const std::string& line : lines) body += line + separator;
  if (body.size() % kBlockSize != 0) body.append(kBlockSize - body.size() % kBlockSize, ' ');
  MessageHeader h = blank_header();
  set_field(h, header::kStatus, std::string(1, f.status));
  set_field(h, download::kMessageNumber, f.number);
  set_field(h, header::kDate, f.date);
  set_field(h, header::kTime, f.time);
  set_field(h, header::kTo, f.to);
  set_field(h, header::kFrom, f.from);
  set_field(h, header::kSubject, f.subject);
  set_field(h, header::kReference, f.reference);
  set_field(h, header::kBlockCount,
            f.block_count.empty() ? std::to_string(1 + body.size() / kBlockSize) : f.block_count);
  h.block[header::kActive.offset] = f.active;
  encode_int16(field_of(h.block, header::kConferenceNumber), static_cast<std::int16_t>(f.conference));
  return std::string(h.block.data(), h.block.size()) + body;
}

// MESSAGES.DAT: the producer's block, then the messages.
inline std::string messages_dat(const std::vector<std::string>& messages) {
  std::string file = std::string("Produced by Home Sweet Home") + std::string(128 - 27, ' ');
  for (const std::string& m : messages) file += m;
  return file;
}

// A zip archive of the members, written by the project's own writer.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string archive;
  ZipWriter writer;
  writer.sink.write = [&](std::uint64_t offset, const char* bytes, std::size_t size) {
    if (archive.size() < offset + size) archive.resize(offset + size);
    std::memcpy(archive.data() + offset, bytes, size);
  };
  for (const auto& [name, bytes] : members) {
    const std::string& b = bytes;
    const ByteSource source{b.size(), [&b](std::uint64_t offset, char* buffer, std::size_t size) {
                              const std::size_t n =
                                  offset >= b.size() ? 0 : std::min<std::size_t>(size, b.size() - offset);
                              std::memcpy(buffer, b.data() + offset, n);
                              return n;
                            }};
    add_zip_member(writer, name, ZipTime{2026, 12, 24, 21, 15, 30}, source);
  }
  archive.resize(finish_zip_archive(writer));
  return archive;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_DOWNLOAD_BUILDER_H_
