/*
 * Builds ZIP archives in memory and reads them back, checking the writer and the streaming reader
 * against each other and against the zip, unzip and zipinfo commands. Bytes go through a sink into
 * a growing string; reading takes the fixed path of listing the members, opening a stream on one
 * and reading until a call yields zero bytes. Damage is made by patching header fields at their
 * fixed offsets, and failures by wrapping a source or sink so that a chosen call throws. The
 * command-line tools must be installed, and those tests run them in temporary folders.
 */
#include "common/zip_archive.h"

#include <malloc.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/program_runner.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::kSanitized;
using testing::source_of;
using testing::TempFolder;

// The cast comes before the multiplication, so the product is worked out in std::size_t and not in
// a narrower type.
constexpr std::size_t kMaxPacket = static_cast<std::size_t>(kMaxBlockNumber) * kBlockSize;
// DOS times count in steps of two seconds, so the odd second 9 must come back as 8; the tests
// compare with 14:06:08.
constexpr ZipTime kWhen{2026, 12, 22, 14, 6, 9};

// Written at any offset, the text growing as a file does.
ByteSink sink_into(std::string& bytes) {
  // The string is captured by reference, so it must outlive the sink and any writer that holds it.
  return {[&bytes](std::uint64_t offset, const char* from, std::size_t size) {
    // A write past the end grows the text, filling a gap with zero bytes, while a write inside it
    // overwrites in place and keeps the length. With 10 bytes held, 4 bytes at offset 8 give 12,
    // and 4 bytes at offset 2 leave 10.
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, from, size);
  }};
}

// The contents are pointed to and not owned, so the string must live until archive_of returns.
struct Member {
  std::string name;
  const std::string* bytes;
};

std::string archive_of(std::initializer_list<Member> members, ZipTime when = kWhen) {
  std::string archive;
  ZipWriter writer{sink_into(archive), 0, {}};
  for (const Member& m : members) add_zip_member(writer, m.name, when, source_of(*m.bytes));
  EXPECT_EQ(archive.size(), finish_zip_archive(writer));
  return archive;
}

// The usual case of one packet under the name HOME.MSG. The name's 8 characters matter elsewhere:
// tests reach the member's data at offset 30 + 8.
std::string archive_of(const std::string& packet, ZipTime when = kWhen) {
  return archive_of({{"HOME.MSG", &packet}}, when);
}

struct Reading {
  bool found = false;  // the member is listed
  ZipProblem problem = ZipProblem::kNone;
  std::string bytes;
  std::string detail;
};

// The member named `name` of the archive, listed, opened and read to its
// checked end, `chunk` bytes a call.
Reading read_member(const std::string& archive, std::string_view name = "HOME.MSG",
                    std::size_t chunk = 5000) {
  Reading r;
  const ByteSource source = source_of(archive);
  std::vector<ZipMember> members;
  r.problem = list_zip_members(source, members, r.detail);
  // A listing problem returns with `found` still false, so callers can tell it from a member that
  // was listed but could not be read.
  if (r.problem != ZipProblem::kNone) return r;
  const auto member =
      std::find_if(members.begin(), members.end(), [&](const ZipMember& m) { return m.name == name; });
  // A missing name is no problem by itself: the result has kNone, no bytes and `found` false.
  if (member == members.end()) return r;
  r.found = true;
  ZipMemberStream stream;
  r.problem = open_zip_member(stream, source, *member, r.detail);
  std::string buffer(chunk, '\0');
  // `got` starts at 1 just to enter the loop. A failed open skips the loop altogether, and zero
  // bytes without a problem mean that the end was reached and its checks passed.
  for (std::size_t got = 1; r.problem == ZipProblem::kNone && got > 0;) {
    r.problem = read_zip_member(stream, buffer.data(), buffer.size(), got, r.detail);
    if (r.problem == ZipProblem::kNone) r.bytes.append(buffer, 0, got);
  }
  // Bytes delivered before a late problem, such as a CRC mismatch at the end, are dropped. Tests
  // can then expect empty bytes for any failure.
  if (r.problem != ZipProblem::kNone) r.bytes.clear();
  return r;
}

std::string message(const std::string& to, const std::string& subject,
                    const std::vector<std::string>& lines) {
  testing::HeaderFields fields;
  fields.to = to;
  fields.from = "ANN READER";
  fields.subject = subject;
  return testing::message_bytes(fields, lines);
}

std::string small_packet(std::string_view board = "HOME") {
  return testing::board_bytes(board) +
         message("SYSOP", "Thanks", {"Hi,", " ", "the new file area works fine from here.", " ", "Ann"}) +
         message("BOB SMITH", "Re: lunch on Friday", {"Friday works. Noon at the usual place?"});
}

// Messages of varied lines up to the largest packet there is.
const std::string& largest_packet() {
  // Built once, at the first call, and shared by reference afterwards, since making a packet of
  // this size is slow enough to matter.
  static const std::string packet = [] {
    std::string p = testing::board_bytes("HOME");
    for (int m = 0; p.size() < kMaxPacket; ++m) {
      std::vector<std::string> lines;
      for (int l = 0; l < 5 + m % 40; ++l) {
        lines.push_back("Line " + std::to_string(l) + " of message " + std::to_string(m) +
                        std::string(static_cast<std::size_t>((m * 7 + l * 13) % 60), "abcdefgh "[l % 9]));
      }
      p += message("ALL", "Note " + std::to_string(m), lines);
    }
    // The loop stops at or past the limit, so the last message is usually cut in the middle. The
    // result has exactly kMaxPacket bytes.
    p.resize(kMaxPacket);
    return p;
  }();
  return packet;
}

std::string random_bytes(std::size_t size) {
  // The fixed seed gives the same bytes in each run, and a shorter result is the beginning of a
  // longer one. Such noise does not deflate, which is how tests get a stored member.
  std::mt19937 generator(20261222);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// ZIP numbers are little-endian, so the loop starts at the highest byte: 78 56 34 12 in the
// archive reads as 0x12345678. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the others.
std::uint32_t get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::uint16_t get16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The reverse of get32, lowest byte first. It overwrites four bytes that must already exist and
// does not grow the string.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void put64(std::string& bytes, std::size_t at, std::uint64_t value) {
  put32(bytes, at, static_cast<std::uint32_t>(value));
  put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// Where the archive's first central directory entry starts, from its end record.
std::size_t central_entry(const std::string& archive) { return get32(archive, archive.size() - 22 + 16); }

// `value` at each of the offsets `at`.
std::string patched(std::string archive, std::initializer_list<std::size_t> at, std::uint32_t value) {
  for (std::size_t offset : at) put32(archive, offset, value);
  return archive;
}

testing::RunResult tool(const std::string& name, const std::vector<std::string>& arguments,
                        const std::string& folder) {
  testing::RunOptions options;
  options.wrapped = false;
  return testing::run_program(name, arguments, folder, options);
}

// The value of a "name: value" line of `zipinfo -v`.
std::string zipinfo_value(const std::string& listing, const std::string& name) {
  // The two leading spaces and the colon keep the name from matching inside a longer label. The
  // value starts after 2 + name + 1 characters, hence the + 3 below, plus any padding.
  const std::size_t at = listing.find("  " + name + ":");
  // The placeholder names the missing line, so a comparison with the expected value fails with a
  // readable message.
  if (at == std::string::npos) return "(no " + name + ")";
  const std::size_t value = listing.find_first_not_of(' ', at + name.size() + 3);
  return listing.substr(value, listing.find('\n', value) - value);
}

TEST(ZipWriterTest, ArchivesThatZipToolsRead) {
  const struct {
    const char* label;
    std::string packet;
    const char* method;
  } cases[] = {
      {"small packet", small_packet(), "deflated"},
      {"largest packet", largest_packet(), "deflated"},
      {"bytes that do not deflate, stored", random_bytes(200000), "none (stored)"},
      {"empty packet", "", "none (stored)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string archive = archive_of(c.packet);
    // Local header, name, data, central entry, name, end record, and not a
    // byte more: no extra field, descriptor, zip64 record or comment.
    const std::uint32_t data_length = get32(archive, 18);
    // The terms are local header 30, name 8, data, central entry 46, name 8 and end record 22. For
    // the empty packet that makes 114 bytes.
    EXPECT_EQ(30 + 8 + data_length + 46 + 8 + 22, archive.size());
    // Bit 3 would mean that the sizes follow the data in a descriptor. It must be clear, as the
    // test takes the data length from offset 18 of the local header.
    EXPECT_EQ(0, get16(archive, 6) & 8) << "general-purpose bit 3";
    EXPECT_EQ(0, get16(archive, 28)) << "local extra field";
    // Data that deflate would make longer must be stored instead, so a member's data never
    // outgrows its packet.
    EXPECT_LE(data_length, c.packet.size());

    TempFolder folder;
    folder.write("HOME.REP", archive);
    EXPECT_EQ(0, tool("unzip", {"-tq", "HOME.REP"}, folder.path()).status);
    const std::string info = tool("zipinfo", {"-v", "HOME.REP"}, folder.path()).output;
    EXPECT_EQ(c.method, zipinfo_value(info, "compression method"));
    EXPECT_EQ("no", zipinfo_value(info, "extended local header"));
    EXPECT_EQ("0 bytes", zipinfo_value(info, "length of extra field"));
    EXPECT_EQ("2026 Dec 22 14:06:08", zipinfo_value(info, "file last modified on (DOS date/time)"));
    // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes of
    // binary text.
    EXPECT_TRUE(tool("unzip", {"-p", "HOME.REP", "HOME.MSG"}, folder.path()).output == c.packet);

    const Reading back = read_member(archive);
    EXPECT_EQ(ZipProblem::kNone, back.problem) << back.detail;
    EXPECT_TRUE(back.bytes == c.packet);
  }
}

TEST(ZipWriterTest, SeveralMembersOneAfterAnother) {
  const std::string packet = small_packet();
  const std::string noise = random_bytes(70000);
  const std::string empty;
  const std::string archive =
      archive_of({{"HOME.MSG", &packet}, {"NOISE.BIN", &noise}, {"out/EMPTY", &empty}});
  TempFolder folder;
  folder.write("A.ZIP", archive);
  const auto tested = tool("unzip", {"-t", "A.ZIP"}, folder.path());
  EXPECT_EQ(0, tested.status) << tested.output;
  // -Z1 prints the bare names, one a line, in directory order, which must be the order in which
  // they were added.
  EXPECT_EQ("HOME.MSG\nNOISE.BIN\nout/EMPTY\n", tool("unzip", {"-Z1", "A.ZIP"}, folder.path()).output);
  // The members are read out of order, so the second has to be found through its own entry and not
  // by reading on from the first.
  EXPECT_TRUE(read_member(archive, "NOISE.BIN").bytes == noise);
  EXPECT_TRUE(read_member(archive, "HOME.MSG").bytes == packet);
}

// A DOS date keeps the year as 7 bits counted from 1980, so it ends at 2107. The cases expect each
// field to be clamped by itself: 1979 becomes 1980 with month and day kept, while month 13, day 40
// and hour 24 become 12, 31 and 23. Seconds are then halved, so 59 shows as 58.
TEST(ZipWriterTest, DosTimesToTheEvenSecondWithinTheirRange) {
  static const struct {
    ZipTime when;
    const char* shown;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, "1980 Jan 1 00:00:00"},
      {{2107, 12, 31, 23, 59, 59}, "2107 Dec 31 23:59:58"},
      {{1979, 6, 15, 10, 30, 1}, "1980 Jun 15 10:30:00"},
      {{2200, 13, 40, 24, 60, 60}, "2107 Dec 31 23:59:58"},
      {{2026, 0, 0, -1, -1, -1}, "2026 Jan 1 00:00:00"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    folder.write("HOME.REP", archive_of("x", c.when));
    const std::string info = tool("zipinfo", {"-v", "HOME.REP"}, folder.path()).output;
    EXPECT_EQ(c.shown, zipinfo_value(info, "file last modified on (DOS date/time)"));
  }
}

// A type of its own, so that the catch below takes no other exception for the planted failure.
struct Broken {};

// Runs `run` with a failure at the first call of what it reads or writes,
// then at the second, and so on until it runs through: each failure must
// come through, and no call may follow it (under the sanitizers, nothing
// may leak either). Returns how many came through.
template <typename Run>
int failures_that_come_through(Run run) {
  // The call that fails moves one further each round. For a run of three calls, rounds 1 to 3
  // throw, round 4 completes and 3 is returned. A failure swallowed at the first call would return
  // 0, which the callers reject with EXPECT_GT.
  for (int at = 1;; ++at) {
    // Declared outside the try block so that the handler can read it. Calls made while the stack
    // unwinds, as by a destructor, are counted too.
    int calls = 0;
    try {
      run([&] {
        // Equality makes the failure happen once a round; a later call would go through, but it
        // would raise the count above `at` and be reported.
        if (++calls == at) throw Broken();
      });
      return at - 1;
    } catch (const Broken&) {
      EXPECT_EQ(at, calls) << "a call after the failure";
    }
  }
}

ByteSource failing_source(const std::string& bytes, const std::function<void()>& fail_here) {
  ByteSource source = source_of(bytes);
  // The init-capture copies the original reader before the assignment replaces it. Capturing
  // `source` by reference instead would make the wrapper call itself and leave a dangling
  // reference.
  source.read = [fail_here, read = source.read](std::uint64_t offset, char* buffer, std::size_t size) {
    fail_here();
    return read(offset, buffer, size);
  };
  return source;
}

TEST(ZipArchiveTest, FailuresOfTheSourceOrSinkComeThrough) {
  // One packet that deflates and one that is stored, so that failures strike on both paths of the
  // writer and the reader.
  for (const std::string& packet : {small_packet(), random_bytes(200000)}) {
    // Reused by all rounds without being cleared. Its contents are not looked at; what counts is
    // how the failures travel.
    std::string written;
    EXPECT_GT(failures_that_come_through([&](const std::function<void()>& fail_here) {
                ZipWriter writer{sink_into(written), 0, {}};
                add_zip_member(writer, "HOME.MSG", kWhen, failing_source(packet, fail_here));
                finish_zip_archive(writer);
              }),
              0);
    // The same run with the sink failing: the wrapper throws before any byte is passed on to the
    // string.
    EXPECT_GT(failures_that_come_through([&](const std::function<void()>& fail_here) {
                ByteSink sink = sink_into(written);
                sink.write = [fail_here, write = sink.write](std::uint64_t offset, const char* bytes,
                                                             std::size_t size) {
                  fail_here();
                  write(offset, bytes, size);
                };
                ZipWriter writer{sink, 0, {}};
                add_zip_member(writer, "HOME.MSG", kWhen, source_of(packet));
                finish_zip_archive(writer);
              }),
              0);
    const std::string archive = archive_of(packet);
    EXPECT_GT(
        failures_that_come_through([&](const std::function<void()>& fail_here) {
          const ByteSource source = failing_source(archive, fail_here);
          std::vector<ZipMember> members;
          std::string detail;
          // ASSERT_EQ returns from the lambda alone, which is why the lambda has to return void.
          // The planted failure passes through these lines as an exception and not as a
          // ZipProblem.
          ASSERT_EQ(ZipProblem::kNone, list_zip_members(source, members, detail)) << detail;
          ZipMemberStream stream;
          ASSERT_EQ(ZipProblem::kNone, open_zip_member(stream, source, members.at(0), detail)) << detail;
          std::string bytes(packet.size() + 1, '\0');
          std::size_t at = 0;
          for (std::size_t got = 1; got > 0; at += got) {
            ASSERT_EQ(ZipProblem::kNone, read_zip_member(stream, bytes.data() + at, 70000, got, detail));
          }
          EXPECT_EQ(packet.size(), at);
        }),
        0);
  }
}

TEST(ZipWriterTest, RefusesNamesAndSizesAZipCannotHold) {
  std::string written;
  ZipWriter writer{sink_into(written), 0, {}};
  // The length is given because a string built from the literal alone would stop at the NUL. The 9
  // characters are HOME, the NUL and .MSG.
  const std::string name_with_nul("HOME\0.MSG", 9);
  // A ZIP header keeps the name's length in 16 bits, so 65535 characters is the most it can state.
  const std::string long_name(70000, 'A');
  const std::string x = "x";
  for (std::string_view name :
       {std::string_view(), std::string_view(name_with_nul), std::string_view(long_name)}) {
    EXPECT_THROW(add_zip_member(writer, name, kWhen, source_of(x)), std::invalid_argument);
  }
  // One byte more than a 32-bit size can state. Reading throws Broken, so the expected
  // std::invalid_argument also shows that the size is refused before any data is read.
  const ByteSource huge{std::uint64_t{1} << 32,
                        [](std::uint64_t, char*, std::size_t) -> std::size_t { throw Broken(); }};
  EXPECT_THROW(add_zip_member(writer, "HOME.MSG", kWhen, huge), std::invalid_argument);
  // Past 4 GiB with what the archive holds already.
  writer.length = 0xFFFFFFF0u;
  EXPECT_THROW(add_zip_member(writer, "HOME.MSG", kWhen, source_of(x)), std::invalid_argument);
  // None of the refusals may have left a partial header in the sink.
  EXPECT_EQ("", written);
}

TEST(StartsLikeZipTest, TheLocalFileSignature) {
  EXPECT_TRUE(starts_like_zip(archive_of("x")));
  // Lengths are given explicitly so that the view holds just the signature bytes; four of them are
  // enough, and three are not.
  EXPECT_TRUE(starts_like_zip(std::string_view("PK\3\4", 4)));
  EXPECT_FALSE(starts_like_zip(std::string_view("PK\3", 3)));
  EXPECT_FALSE(starts_like_zip(std::string_view("PK\5\6", 4)));  // an empty archive holds no packet
  EXPECT_FALSE(starts_like_zip(""));
  EXPECT_FALSE(starts_like_zip(small_packet()));
}

// Archives made by the zip command from files of a folder, to a file or
// (where the sizes follow the data, in a descriptor) to a pipe.
TEST(ZipReadingTest, ArchivesOfTheZipCommand) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;  // after "zip -q", the archive "-" for standard output
    std::vector<std::string> names;      // listed
    ZipProblem problem;                  // reading HOME.MSG
    const char* detail;
  } cases[] = {
      {"deflated, another file beside it",
       {"A.ZIP", "HOME.MSG", "NOTE.TXT"},
       {"HOME.MSG", "NOTE.TXT"},
       ZipProblem::kNone,
       ""},
      {"stored", {"-0", "A.ZIP", "HOME.MSG"}, {"HOME.MSG"}, ZipProblem::kNone, ""},
      {"in a folder", {"A.ZIP", "out/HOME.MSG"}, {"out/HOME.MSG"}, ZipProblem::kNone, ""},
      {"to a pipe: sizes in a descriptor", {"-", "HOME.MSG"}, {"HOME.MSG"}, ZipProblem::kNone, ""},
      {"zip64", {"-fz", "A.ZIP", "HOME.MSG", "NOTE.TXT"}, {"HOME.MSG", "NOTE.TXT"}, ZipProblem::kNone, ""},
      {"zip64 stored", {"-fz", "-0", "A.ZIP", "HOME.MSG"}, {"HOME.MSG"}, ZipProblem::kNone, ""},
      {"zip64 to a pipe: 64-bit sizes in a descriptor",
       {"-fz", "-", "HOME.MSG"},
       {"HOME.MSG"},
       ZipProblem::kNone,
       ""},
      {"encrypted",
       {"-P", "secret", "A.ZIP", "HOME.MSG"},
       {"HOME.MSG"},
       ZipProblem::kUnsupported,
       "HOME.MSG is encrypted"},
      {"bzip2",
       {"-Z", "bzip2", "A.ZIP", "HOME.MSG"},
       {"HOME.MSG"},
       ZipProblem::kUnsupported,
       "HOME.MSG uses compression method 12, not deflate"},
  };
  // The zip command's deflate (not zlib's) ends this one with bytes that
  // inflate holds back until it is asked again.
  const std::string packet = small_packet("BBS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    folder.write("HOME.MSG", packet);
    folder.write("NOTE.TXT", "A note.\n");
    ASSERT_EQ(0, tool("mkdir", {"out"}, folder.path()).status);
    folder.write("out/HOME.MSG", packet);
    std::vector<std::string> arguments{"-q"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto made = tool("zip", arguments, folder.path());
    ASSERT_EQ(0, made.status) << made.errors;
    // With the archive name "-" zip writes to standard output, so the archive is what the tool
    // printed. The match is on the whole argument, so "-0" does not count.
    const std::string archive = std::find(c.arguments.begin(), c.arguments.end(), "-") != c.arguments.end()
                                    ? made.output
                                    : folder.read("A.ZIP");
    std::vector<ZipMember> members;
    std::string detail;
    // Listing must succeed for the encrypted and bzip2 archives too; those are refused when the
    // member is opened or read.
    ASSERT_EQ(ZipProblem::kNone, list_zip_members(source_of(archive), members, detail)) << detail;
    std::vector<std::string> names;
    for (const ZipMember& m : members) names.push_back(m.name);
    EXPECT_EQ(c.names, names);
    // HOME.MSG comes first in each case's list, so the first entry must state the packet's full
    // length, also where the sizes sit in a descriptor or in zip64 fields.
    EXPECT_EQ(packet.size(), members[0].size);

    // One byte a call makes the reader stop and resume inside the deflated data at each position,
    // and the result must not depend on the piece size.
    for (const std::size_t piece : {5000, 1}) {
      const Reading r = read_member(archive, c.names[0], piece);
      EXPECT_EQ(c.problem, r.problem) << piece;
      EXPECT_EQ(c.detail, r.detail) << piece;
      EXPECT_TRUE(r.bytes == (r.problem == ZipProblem::kNone ? packet : "")) << r.bytes.size() << " bytes";
    }
  }
}

TEST(ZipReadingTest, DamagedArchives) {
  const std::string packet = small_packet();
  const std::string deflated = archive_of(packet);
  const std::string noise = random_bytes(1000);
  const std::string stored = archive_of(noise);
  const std::size_t stored_entry = central_entry(stored);
  const std::size_t deflated_entry = central_entry(deflated);
  std::string flipped = stored;
  // The data starts after the 30-byte header and the 8-byte name, so this is byte 500 of the 1000
  // stored ones. Stored data has no structure to break, which leaves the CRC to notice.
  flipped[30 + 8 + 500] ^= 0x40;
  std::string broken_deflate = deflated;
  broken_deflate[30 + 8] = '\xFF';  // a block type that does not exist
  // An end record alone, after bytes that are no part of the archive.
  const std::string no_members = testing::bytes("junkPK\5\6\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");

  // As the zip command writes to a pipe: the sizes in a descriptor after
  // the data, and in the directory.
  TempFolder folder;
  folder.write("HOME.MSG", packet);
  const std::string piped = tool("zip", {"-q", "-", "HOME.MSG"}, folder.path()).output;
  // The cases on descriptors below mean nothing unless zip really wrote one, which bit 3 of the
  // flags tells.
  ASSERT_NE(0, get16(piped, 6) & 8);
  const std::size_t piped_entry = central_entry(piped);
  // The descriptor follows the data: its CRC, then the two sizes.
  const std::size_t descriptor = 30 + get16(piped, 26) + get16(piped, 28) + get32(piped, piped_entry + 20);

  // A directory that claims more entries than 46 bytes each allow, or
  // more members than the reader holds (a zip64 end record of 70000 entries
  // after their room).
  std::string crowded = deflated;
  // Bytes 8 and 10 of the end record count the entries on this disk and in all. The directory has
  // 46 + 8 = 54 bytes, while two entries need at least 92.
  crowded[crowded.size() - 22 + 10] = 2;
  crowded[crowded.size() - 22 + 8] = 2;
  // The room for the entries is all zeros, with no entry signature in it. The case expects
  // kUnsupported, so the count has to be judged before any entry is parsed.
  std::string many(70000 * 46, '\0');
  {
    std::string record = testing::bytes("PK\6\6");
    record.resize(56, '\0');
    // The record states its size without its first 12 bytes: 56 - 12 = 44. The two counts and the
    // directory's size follow at 24, 32 and 40; its offset at 48 stays zero, as the directory
    // starts the file.
    put64(record, 4, 44);
    put64(record, 24, 70000);
    put64(record, 32, 70000);
    put64(record, 40, 70000 * 46);
    std::string locator = testing::bytes("PK\6\7");
    locator.resize(20, '\0');
    // `many` still holds just the directory here, so its size is the offset at which the record
    // will be appended. Appending first would make the locator point too far.
    put64(locator, 8, many.size());
    put32(locator, 16, 1);
    std::string end = testing::bytes("PK\5\6");
    end.resize(22, '\0');
    // All ones in the end record send the reader to the zip64 record for the real values. The
    // first write covers both 16-bit counts, at 8 and 10.
    put32(end, 8, 0xFFFFFFFF);
    put32(end, 12, 0xFFFFFFFF);
    put32(end, 16, 0xFFFFFFFF);
    many += record + locator + end;
  }
  // A zip64 locator that points at no record.
  std::string lost_record = many.substr(70000 * 46);
  put64(lost_record, 56 + 8, 5);

  // Most length and CRC cases patch the local header and the directory alike: changing one copy
  // alone is reported as a damaged local header, and the later check would not be reached. A
  // stored length of 1200 runs past the end because only 1000 + 46 + 8 + 22 = 1076 bytes follow
  // the start of the data.
  const struct {
    const char* label;
    std::string archive;
    ZipProblem problem;
    std::string detail;
    const std::string* whole = nullptr;  // what a sound member holds: the packet, unless said
  } cases[] = {
      {"empty file", "", ZipProblem::kDamaged, "the archive is empty"},
      {"no zip at all", packet, ZipProblem::kDamaged, "the archive has no readable central directory"},
      {"cut in half", deflated.substr(0, deflated.size() / 2), ZipProblem::kDamaged,
       "the archive has no readable central directory"},
      {"no members", no_members, ZipProblem::kNone, ""},
      {"a directory that runs into its end record",
       patched(deflated, {deflated.size() - 22 + 12}, deflated.size() - 22 - deflated_entry + 1),
       ZipProblem::kDamaged, "the archive's central directory is damaged"},
      {"more entries than the directory has room for", crowded, ZipProblem::kDamaged,
       "the archive's central directory is damaged"},
      {"a name past the directory", patched(deflated, {deflated_entry + 28}, 200), ZipProblem::kDamaged,
       "the archive's central directory is damaged"},
      {"more members than are held", many, ZipProblem::kUnsupported,
       "the archive holds more than 65535 members"},
      {"a zip64 record that is not there", lost_record, ZipProblem::kDamaged,
       "the archive's central directory is damaged"},
      {"a byte of stored data flipped", flipped, ZipProblem::kDamaged, "HOME.MSG fails its CRC check"},
      {"deflated data that does not inflate", broken_deflate, ZipProblem::kDamaged,
       "HOME.MSG has damaged compressed data"},
      // Local header and central entry agree on the CRC (offsets 14 and
      // 16), the deflated length (18, 20), the length (22, 24).
      {"a CRC that does not match", patched(deflated, {14, deflated_entry + 16}, 0x12345678),
       ZipProblem::kDamaged, "HOME.MSG fails its CRC check"},
      {"the local header against the directory", patched(deflated, {14}, 0x12345678), ZipProblem::kDamaged,
       "HOME.MSG has a damaged local header"},
      {"a local header where there is none", patched(deflated, {deflated_entry + 42}, 8),
       ZipProblem::kDamaged, "HOME.MSG has a damaged local header"},
      {"longer than its deflated data", patched(deflated, {22, deflated_entry + 24}, packet.size() + 10),
       ZipProblem::kDamaged, "HOME.MSG is shorter than its header says"},
      {"shorter than its deflated data", patched(deflated, {22, deflated_entry + 24}, packet.size() - 10),
       ZipProblem::kDamaged, "HOME.MSG is longer than its header says"},
      {"a length it does not have", patched(deflated, {22, deflated_entry + 24}, 0xFFFFFFF0u),
       ZipProblem::kDamaged, "HOME.MSG is shorter than its header says"},
      {"deflated data past its compressed length",
       patched(deflated, {18, deflated_entry + 20}, get32(deflated, 18) - 1), ZipProblem::kDamaged,
       "HOME.MSG has damaged compressed data"},
      {"deflated data before its compressed length",
       patched(deflated, {18, deflated_entry + 20}, get32(deflated, 18) + 1), ZipProblem::kDamaged,
       "HOME.MSG has damaged compressed data"},
      {"stored data past the end", patched(stored, {18, 22, stored_entry + 20, stored_entry + 24}, 1200),
       ZipProblem::kDamaged, "HOME.MSG runs past the end of the archive"},
      {"stored, shorter than its length", patched(stored, {22, stored_entry + 24}, 1001),
       ZipProblem::kDamaged, "HOME.MSG is shorter than its header says"},
      {"stored, longer than its length", patched(stored, {22, stored_entry + 24}, 999), ZipProblem::kDamaged,
       "HOME.MSG is longer than its header says"},
      {"stored and sound", stored, ZipProblem::kNone, "", &noise},
      {"a descriptor with the directory's sizes", piped, ZipProblem::kNone, ""},
      {"zero sizes in the directory, the real ones in a descriptor",
       patched(piped, {piped_entry + 16, piped_entry + 20, piped_entry + 24}, 0), ZipProblem::kDamaged,
       "HOME.MSG does not match its data descriptor"},
      {"a descriptor with another CRC", patched(piped, {descriptor + 4}, 0x12345678), ZipProblem::kDamaged,
       "HOME.MSG does not match its data descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Reading r = read_member(c.archive);
    EXPECT_EQ(c.problem, r.problem);
    EXPECT_EQ(c.detail, r.detail);
    // An archive without members reads with kNone but finds nothing, so both conditions are needed
    // before the whole contents are expected.
    const bool sound = r.found && r.problem == ZipProblem::kNone;
    EXPECT_TRUE(r.bytes == (sound ? *(c.whole != nullptr ? c.whole : &packet) : "")) << r.bytes.size();
  }
}

// Whatever is cut off or changed, the reader never gives other bytes than
// the member's: every cut is a problem, every flipped byte one or nothing.
TEST(ZipReadingTest, EveryCutAndEveryFlippedByte) {
  const std::string packet = small_packet();
  const std::string note = "A note of a few words.";
  const std::string archive = archive_of({{"HOME.MSG", &packet}, {"NOTE.TXT", &note}});
  // Stops one short of the full size. Each shorter length loses at least the last byte of the end
  // record, so even a cut after both members' data must be reported.
  for (std::size_t length = 0; length < archive.size(); ++length) {
    for (const char* name : {"HOME.MSG", "NOTE.TXT"}) {
      const Reading r = read_member(archive.substr(0, length), name);
      EXPECT_EQ(ZipProblem::kDamaged, r.problem) << length << " bytes, " << name;
      EXPECT_EQ("", r.bytes);
    }
  }
  for (std::size_t at = 0; at < archive.size(); ++at) {
    std::string changed = archive;
    changed[at] ^= 0x01;
    for (const auto& [name, bytes] : {std::pair{"HOME.MSG", &packet}, std::pair{"NOTE.TXT", &note}}) {
      const Reading r = read_member(changed, name);
      // A flipped byte may do no harm, as in a time stamp, or may change the name so that the
      // member is not found. Bytes are accepted only when they are exactly the member's; in the
      // other cases there must be none.
      EXPECT_TRUE(r.found && r.problem == ZipProblem::kNone ? r.bytes == *bytes : r.bytes.empty())
          << "byte " << at;
    }
  }
}

// Two streams over one source, read in turns and in pieces of any size,
// give each member whole.
TEST(ZipReadingTest, TwoMembersReadAtOnce) {
  const std::string packet = largest_packet();
  const std::string noise = random_bytes(300000);
  const std::string archive = archive_of({{"HOME.MSG", &packet}, {"NOISE.BIN", &noise}});
  const ByteSource source = source_of(archive);
  std::vector<ZipMember> members;
  std::string detail;
  ASSERT_EQ(ZipProblem::kNone, list_zip_members(source, members, detail));
  ASSERT_EQ(2u, members.size());
  EXPECT_EQ(kZipDeflated, members[0].method);
  EXPECT_EQ(kZipStored, members[1].method);
  ZipMemberStream streams[2];
  std::string read[2];
  bool ended[2] = {false, false};
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(ZipProblem::kNone, open_zip_member(streams[i], source, members[i], detail));
  std::string buffer(100000, '\0');
  // Even turns read the first stream and odd turns the second; once one has ended, its turns are
  // skipped until the other is done.
  for (std::size_t turn = 0; !ended[0] || !ended[1]; ++turn) {
    const std::size_t i = turn % 2;
    if (ended[i]) continue;
    std::size_t got = 0;
    ASSERT_EQ(ZipProblem::kNone,
              read_zip_member(streams[i], buffer.data(), 1 + turn * 7919 % 99999, got, detail))
        << detail;
    read[i].append(buffer, 0, got);
    ended[i] = got == 0;
  }
  EXPECT_TRUE(read[0] == packet);
  EXPECT_TRUE(read[1] == noise);
  // A byte at a time, to the end.
  EXPECT_TRUE(read_member(archive, "NOISE.BIN", 1).bytes == noise);
}

// A member of tens of MiB, as a board's MESSAGES.DAT, is read through a
// few chunks of memory, also beside another: what the heap holds while
// they are read stays small.
TEST(ZipReadingTest, ALargeMemberIsReadInAFewChunks) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own heap";
  std::string messages;
  for (int i = 0; messages.size() < (40u << 20); ++i)
    messages += "message " + std::to_string(i) + " of many\xE3";
  const std::string control = "CONTROL.DAT lines\r\n";
  const std::string archive = archive_of({{"CONTROL.DAT", &control}, {"MESSAGES.DAT", &messages}});
  const ByteSource source = source_of(archive);
  std::vector<ZipMember> members;
  std::string detail;
  ASSERT_EQ(ZipProblem::kNone, list_zip_members(source, members, detail));
  // Allocated before the first measurement, as are the archive and the messages, so that none of
  // them counts as memory of the reader.
  std::string buffer(kBlockSize * 512, '\0');
  // In the heap, and mapped for large blocks.
  const auto held = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = held();
  std::size_t most = 0;
  ZipMemberStream streams[2];
  // Both streams are opened and stay open, so the limit covers the memory of two, although the
  // loop reads just the large member.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(ZipProblem::kNone, open_zip_member(streams[i], source, members[i], detail));
  std::size_t at = 0;
  std::size_t got = 1;
  while (got > 0) {
    ASSERT_EQ(ZipProblem::kNone, read_zip_member(streams[1], buffer.data(), buffer.size(), got, detail));
    // Compared piece by piece in place. Collecting the bytes first would put over 40 MiB on the
    // heap and spoil the measurement. The last, empty read compares nothing at the end position,
    // which compare allows.
    EXPECT_EQ(0, messages.compare(at, got, buffer, 0, got));
    at += got;
    most = std::max(most, held() - before);
  }
  EXPECT_EQ(messages.size(), at);
  // 512 KiB in all, against a member of at least 40 MiB.
  EXPECT_LT(most, std::size_t{512} << 10);
}

TEST(ZipReadingTest, NamesFromTheArchiveAreShownHarmlessly) {
  const std::string x = "x";
  const std::string name = "\x1B[2J" + std::string(100, 'n') + ".MSG";
  std::string archive = archive_of({{name, &x}});
  // The data byte follows the header and the 108 characters of the name. Flipping it makes the CRC
  // check fail, which brings the name into the error text.
  archive[30 + name.size()] ^= 1;  // the data, stored
  std::vector<ZipMember> members;
  std::string detail;
  ASSERT_EQ(ZipProblem::kNone, list_zip_members(source_of(archive), members, detail));
  const Reading r = read_member(archive, members[0].name);
  // The escape character is shown as '?', so printing the message cannot drive a terminal. The
  // name is cut after 64 characters, here 4 + 60, and "..." marks the cut.
  EXPECT_EQ("?[2J" + std::string(60, 'n') + "... fails its CRC check", r.detail);
  EXPECT_EQ("?[2J" + std::string(60, 'n') + "...", shown_zip_name(members[0].name));
}

}  // namespace
}  // namespace quill
