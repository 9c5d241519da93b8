#include "common/zip_archive.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/program_runner.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::run_program;
using testing::TempFolder;

constexpr std::size_t kMaxPacket = static_cast<std::size_t>(kMaxBlockNumber) * kBlockSize;
constexpr ZipTime kWhen{2026, 12, 22, 14, 6, 9};

// A file's bytes, read at an offset.
ByteSource source_of(const std::string& bytes) {
  return {bytes.size(), [&bytes](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::size_t n =
                offset >= bytes.size() ? 0 : std::min<std::size_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, n);
            return n;
          }};
}

// Written at any offset, the text growing as a file does.
ByteSink sink_into(std::string& bytes) {
  return {[&bytes](std::uint64_t offset, const char* from, std::size_t size) {
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, from, size);
  }};
}

std::string archive_of(const std::string& packet, ZipTime when = kWhen) {
  std::string archive;
  const std::uint64_t length = write_zip_archive(source_of(packet), "HOME.MSG", when, sink_into(archive));
  EXPECT_EQ(archive.size(), length);
  return archive;
}

struct Reading {
  ZipProblem problem;
  std::string bytes;
  std::string detail;
};

Reading read_member(const std::string& archive, std::string_view base_name = "HOME",
                    std::size_t max_bytes = kMaxPacket) {
  Reading r;
  r.problem = read_packet_member(source_of(archive), base_name, max_bytes, r.bytes, r.detail);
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

std::string small_packet() {
  return testing::board_bytes("HOME") +
         message("SYSOP", "Thanks", {"Hi,", " ", "the new file area works fine from here.", " ", "Ann"}) +
         message("BOB SMITH", "Re: lunch on Friday", {"Friday works. Noon at the usual place?"});
}

// Messages of varied lines up to the largest packet there is.
const std::string& largest_packet() {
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
    p.resize(kMaxPacket);
    return p;
  }();
  return packet;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(20261222);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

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

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Where the archive's one central directory entry starts, from its end record.
std::size_t central_entry(const std::string& archive) { return get32(archive, archive.size() - 22 + 16); }

// The value of a "name: value" line of `zipinfo -v`.
std::string zipinfo_value(const std::string& listing, const std::string& name) {
  const std::size_t at = listing.find("  " + name + ":");
  if (at == std::string::npos) return "(no " + name + ")";
  const std::size_t value = listing.find_first_not_of(' ', at + name.size() + 3);
  return listing.substr(value, listing.find('\n', value) - value);
}

TEST(WriteZipArchiveTest, ArchivesThatZipToolsRead) {
  const struct {
    const char* label;
    std::string packet;
    const char* method;
  } cases[] = {
      {"small packet", small_packet(), "deflated"},
      {"largest packet", largest_packet(), "deflated"},
      {"bytes that do not deflate", random_bytes(5000), "none (stored)"},
      {"empty packet", "", "none (stored)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string archive = archive_of(c.packet);
    // Local header, name, data, central entry, name, end record, and not a
    // byte more: no extra field, descriptor, zip64 record or comment.
    const std::uint32_t data_length = get32(archive, 18);
    EXPECT_EQ(30 + 8 + data_length + 46 + 8 + 22, archive.size());
    EXPECT_EQ(0, get16(archive, 6) & 8) << "general-purpose bit 3";
    EXPECT_EQ(0, get16(archive, 28)) << "local extra field";
    EXPECT_LE(data_length, c.packet.size());

    TempFolder folder;
    folder.write("HOME.REP", archive);
    EXPECT_EQ(0, run_program("unzip", {"-tq", "HOME.REP"}, folder.path()).status);
    const std::string info = run_program("zipinfo", {"-v", "HOME.REP"}, folder.path()).output;
    EXPECT_EQ(c.method, zipinfo_value(info, "compression method"));
    EXPECT_EQ("no", zipinfo_value(info, "extended local header"));
    EXPECT_EQ("0 bytes", zipinfo_value(info, "length of extra field"));
    EXPECT_EQ("2026 Dec 22 14:06:08", zipinfo_value(info, "file last modified on (DOS date/time)"));
    EXPECT_TRUE(run_program("unzip", {"-p", "HOME.REP", "HOME.MSG"}, folder.path()).output == c.packet);

    const Reading back = read_member(archive);
    EXPECT_EQ(ZipProblem::kNone, back.problem) << back.detail;
    EXPECT_TRUE(back.bytes == c.packet);
    EXPECT_EQ("HOME.MSG", back.detail);
  }
}

TEST(WriteZipArchiveTest, DosTimesToTheEvenSecondWithinTheirRange) {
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
    const std::string info = run_program("zipinfo", {"-v", "HOME.REP"}, folder.path()).output;
    EXPECT_EQ(c.shown, zipinfo_value(info, "file last modified on (DOS date/time)"));
  }
}

// Source and sink are one file: the packet is replaced by its archive.
TEST(WriteZipArchiveTest, ReadsAllOfTheSourceBeforeWriting) {
  for (const std::string& packet : {largest_packet(), random_bytes(300000)}) {
    std::string file = packet;
    file.resize(write_zip_archive(source_of(file), "HOME.MSG", kWhen, sink_into(file)));
    const Reading back = read_member(file);
    EXPECT_EQ(ZipProblem::kNone, back.problem) << back.detail;
    EXPECT_TRUE(back.bytes == packet);
  }
}

struct Broken {};

// Runs `run` with a failure at the first call of what it reads or writes,
// then at the second, and so on until it runs through: each failure must
// come through, and no call may follow it (under the sanitizers, nothing
// may leak either). Returns how many came through.
template <typename Run>
int failures_that_come_through(Run run) {
  for (int at = 1;; ++at) {
    int calls = 0;
    try {
      run([&] {
        if (++calls == at) throw Broken();
      });
      return at - 1;
    } catch (const Broken&) {
      EXPECT_EQ(at, calls) << "a call after the failure";
    }
  }
}

TEST(ZipArchiveTest, FailuresOfTheSourceOrSinkComeThrough) {
  for (const std::string& packet : {small_packet(), random_bytes(200000)}) {
    const auto failing_source = [](const std::string& bytes, const std::function<void()>& fail_here) {
      ByteSource source = source_of(bytes);
      source.read = [fail_here, read = source.read](std::uint64_t offset, char* buffer, std::size_t size) {
        fail_here();
        return read(offset, buffer, size);
      };
      return source;
    };
    std::string written;
    EXPECT_GT(failures_that_come_through([&](const std::function<void()>& fail_here) {
                write_zip_archive(failing_source(packet, fail_here), "HOME.MSG", kWhen, sink_into(written));
              }),
              0);
    EXPECT_GT(failures_that_come_through([&](const std::function<void()>& fail_here) {
                ByteSink sink = sink_into(written);
                sink.write = [fail_here, write = sink.write](std::uint64_t offset, const char* bytes,
                                                             std::size_t size) {
                  fail_here();
                  write(offset, bytes, size);
                };
                write_zip_archive(source_of(packet), "HOME.MSG", kWhen, sink);
              }),
              0);
    const std::string archive = archive_of(packet);
    EXPECT_GT(failures_that_come_through([&](const std::function<void()>& fail_here) {
                std::string bytes, detail;
                read_packet_member(failing_source(archive, fail_here), "HOME", kMaxPacket, bytes, detail);
                EXPECT_TRUE(bytes == packet) << detail;
              }),
              0);
  }
}

TEST(WriteZipArchiveTest, RefusesNamesAndSizesAZipCannotHold) {
  std::string written;
  const std::string name_with_nul("HOME\0.MSG", 9);
  const std::string long_name(70000, 'A');
  for (std::string_view name :
       {std::string_view(), std::string_view(name_with_nul), std::string_view(long_name)}) {
    EXPECT_THROW(write_zip_archive(source_of("x"), name, kWhen, sink_into(written)), std::invalid_argument);
  }
  const ByteSource huge{std::uint64_t{1} << 32,
                        [](std::uint64_t, char*, std::size_t) -> std::size_t { throw Broken(); }};
  EXPECT_THROW(write_zip_archive(huge, "HOME.MSG", kWhen, sink_into(written)), std::invalid_argument);
  EXPECT_EQ("", written);
}

TEST(StartsLikeZipTest, TheLocalFileSignature) {
  EXPECT_TRUE(starts_like_zip(archive_of("x")));
  EXPECT_TRUE(starts_like_zip(std::string_view("PK\3\4", 4)));
  EXPECT_FALSE(starts_like_zip(std::string_view("PK\3", 3)));
  EXPECT_FALSE(starts_like_zip(std::string_view("PK\5\6", 4)));  // an empty archive holds no packet
  EXPECT_FALSE(starts_like_zip(""));
  EXPECT_FALSE(starts_like_zip(small_packet()));
}

// Archives made by the zip command from files of a folder.
TEST(ReadPacketMemberTest, ArchivesOfTheZipCommand) {
  const std::string home = small_packet();
  const std::string work = testing::board_bytes("WORK") + message("ALL", "Work", {"w"});
  static const struct {
    const char* label;
    std::vector<std::string> arguments;  // after "zip -q", the archive "-" for standard output
    std::string_view base_name;
    ZipProblem problem;
    const char* detail;
    std::optional<std::string> packet;  // the member whose bytes come out
  } cases[] = {
      {"another file beside it",
       {"A.ZIP", "HOME.MSG", "README.TXT"},
       "HOME",
       ZipProblem::kNone,
       "HOME.MSG",
       "HOME.MSG"},
      {"stored", {"-0", "A.ZIP", "HOME.MSG"}, "HOME", ZipProblem::kNone, "HOME.MSG", "HOME.MSG"},
      {"written to a pipe: sizes after the data",
       {"-", "HOME.MSG"},
       "HOME",
       ZipProblem::kNone,
       "HOME.MSG",
       "HOME.MSG"},
      {"one packet, of another name",
       {"A.ZIP", "WORK.MSG"},
       "HOME",
       ZipProblem::kNone,
       "WORK.MSG",
       "WORK.MSG"},
      {"two, one of the board's name",
       {"A.ZIP", "HOME.MSG", "WORK.MSG"},
       "work",
       ZipProblem::kNone,
       "WORK.MSG",
       "WORK.MSG"},
      {"two, one in a folder",
       {"A.ZIP", "WORK.MSG", "out/home.msg"},
       "HOME",
       ZipProblem::kNone,
       "out/home.msg",
       "out/home.msg"},
      {"two, no board name",
       {"A.ZIP", "HOME.MSG", "WORK.MSG"},
       "",
       ZipProblem::kSeveralPacketMembers,
       "the archive holds 2 .MSG members",
       std::nullopt},
      {"two, neither of the board's name",
       {"A.ZIP", "HOME.MSG", "WORK.MSG"},
       "OTHER",
       ZipProblem::kSeveralPacketMembers,
       "the archive holds 2 .MSG members, none OTHER.MSG",
       std::nullopt},
      {"the board's name twice",
       {"A.ZIP", "HOME.MSG", "out/home.msg"},
       "HOME",
       ZipProblem::kSeveralPacketMembers,
       "the archive holds 2 .MSG members, 2 of them HOME.MSG",
       std::nullopt},
      {"no packet",
       {"A.ZIP", "README.TXT"},
       "HOME",
       ZipProblem::kNoPacketMember,
       "the archive holds no .MSG member",
       std::nullopt},
      {"encrypted",
       {"-P", "secret", "A.ZIP", "HOME.MSG"},
       "HOME",
       ZipProblem::kDamaged,
       "HOME.MSG is encrypted",
       std::nullopt},
      {"bzip2",
       {"-Z", "bzip2", "A.ZIP", "HOME.MSG"},
       "HOME",
       ZipProblem::kDamaged,
       "HOME.MSG uses compression method 12, not deflate",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    folder.write("HOME.MSG", home);
    folder.write("WORK.MSG", work);
    folder.write("README.TXT", "Read me.\n");
    mkdir(folder.file("out").c_str(), 0755);
    folder.write("out/home.msg", home);
    std::vector<std::string> arguments{"-q"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto made = run_program("zip", arguments, folder.path());
    ASSERT_EQ(0, made.status) << made.errors;
    const std::string archive = c.arguments.front() == "-" ? made.output : folder.read("A.ZIP");

    const Reading r = read_member(archive, c.base_name);
    EXPECT_EQ(c.problem, r.problem);
    EXPECT_EQ(c.detail, r.detail);
    EXPECT_TRUE(r.bytes == (c.packet ? folder.read(*c.packet) : "")) << r.bytes.size() << " bytes";
  }
}

TEST(ReadPacketMemberTest, DamagedArchivesAndSizesAtTheLimit) {
  const std::string packet = small_packet();
  const std::string deflated = archive_of(packet);
  const std::string stored = archive_of(random_bytes(1000));
  const std::size_t stored_entry = central_entry(stored);
  const std::size_t deflated_entry = central_entry(deflated);
  // `value` at each of the offsets `at`.
  const auto patched = [](std::string archive, std::initializer_list<std::size_t> at, std::uint32_t value) {
    for (std::size_t offset : at) put32(archive, offset, value);
    return archive;
  };
  std::string flipped = stored;
  flipped[30 + 8 + 500] ^= 0x40;
  std::string broken_deflate = deflated;
  broken_deflate[30 + 8] = '\xFF';  // a block type that does not exist
  // An end record alone, after bytes that are no part of the archive (at
  // offset 0 minizip takes it for none).
  const std::string no_members = testing::bytes("junkPK\5\6\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");

  const struct {
    const char* label;
    std::string archive;
    std::size_t max_bytes;
    ZipProblem problem;
    std::string detail;
  } cases[] = {
      {"empty file", "", kMaxPacket, ZipProblem::kDamaged, "the archive is empty"},
      {"no zip at all", packet, kMaxPacket, ZipProblem::kDamaged,
       "the archive has no readable central directory"},
      {"cut in half", deflated.substr(0, deflated.size() / 2), kMaxPacket, ZipProblem::kDamaged,
       "the archive has no readable central directory"},
      {"no members", no_members, kMaxPacket, ZipProblem::kNoPacketMember, "the archive holds no .MSG member"},
      {"a byte of stored data flipped", flipped, kMaxPacket, ZipProblem::kDamaged,
       "HOME.MSG fails its CRC check"},
      {"deflated data that does not inflate", broken_deflate, kMaxPacket, ZipProblem::kDamaged,
       "HOME.MSG has damaged compressed data"},
      // Local header and central entry agree on the CRC (offsets 14 and
      // 16), the deflated length (18, 20), the length (22, 24).
      {"a CRC that does not match", patched(deflated, {14, deflated_entry + 16}, 0x12345678), kMaxPacket,
       ZipProblem::kDamaged, "HOME.MSG fails its CRC check"},
      {"the local header against the directory", patched(deflated, {14}, 0x12345678), kMaxPacket,
       ZipProblem::kDamaged, "HOME.MSG has a damaged local header"},
      {"longer than its deflated data", patched(deflated, {22, deflated_entry + 24}, packet.size() + 10),
       kMaxPacket, ZipProblem::kDamaged, "HOME.MSG is shorter than its header says"},
      {"stored data past the end", patched(stored, {18, 22, stored_entry + 20, stored_entry + 24}, 1200),
       kMaxPacket, ZipProblem::kDamaged, "HOME.MSG runs past the end of the archive"},
      {"a length it does not have", patched(deflated, {22, deflated_entry + 24}, 0xFFFFFFF0u), kMaxPacket,
       ZipProblem::kTooLarge, "HOME.MSG holds more than " + std::to_string(kMaxPacket) + " bytes"},
      {"one byte more than allowed", deflated, packet.size() - 1, ZipProblem::kTooLarge,
       "HOME.MSG holds more than " + std::to_string(packet.size() - 1) + " bytes"},
      {"just the size allowed", deflated, packet.size(), ZipProblem::kNone, "HOME.MSG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Reading r = read_member(c.archive, "HOME", c.max_bytes);
    EXPECT_EQ(c.problem, r.problem);
    EXPECT_EQ(c.detail, r.detail);
    EXPECT_TRUE(r.bytes == (r.problem == ZipProblem::kNone ? packet : "")) << r.bytes.size() << " bytes";
  }
}

// Whatever is cut off or changed, the reader never gives other bytes than
// the packet's.
TEST(ReadPacketMemberTest, EveryCutAndEveryFlippedByte) {
  const std::string packet = small_packet();
  const std::string archive = archive_of(packet);
  for (std::size_t length = 0; length < archive.size(); ++length) {
    const Reading r = read_member(archive.substr(0, length));
    EXPECT_EQ(ZipProblem::kDamaged, r.problem) << length << " bytes";
    EXPECT_EQ("", r.bytes);
  }
  for (std::size_t at = 0; at < archive.size(); ++at) {
    std::string changed = archive;
    changed[at] ^= 0x01;
    const Reading r = read_member(changed);
    EXPECT_TRUE(r.problem == ZipProblem::kNone ? r.bytes == packet : r.bytes.empty()) << "byte " << at;
  }
}

TEST(ReadPacketMemberTest, NamesFromTheArchiveAreShownHarmlessly) {
  std::string archive;
  write_zip_archive(source_of("x"), "\x1B[2J" + std::string(100, 'n') + ".MSG", kWhen, sink_into(archive));
  const Reading r = read_member(archive);
  EXPECT_EQ(ZipProblem::kNone, r.problem);
  EXPECT_EQ("?[2J" + std::string(60, 'n') + "...", r.detail);
}

}  // namespace
}  // namespace quill
