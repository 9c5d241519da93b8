/*
 * Runs the archive reader over real archives that the zip program makes from files in a temporary
 * folder. The fixture holds the folder, the archive's bytes and one opened archive; zipped()
 * refills the bytes and opens that same archive on them, so each call replaces what the one before
 * gave. The tests then ask for the reply packet or for a member by name, or change the bytes
 * behind the open archive and look at the stop that follows.
 */
#include "common/packet_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "common/packet.h"
#include "tests/program_runner.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::source_of;
using testing::TempFolder;

// An archive the zip command makes of files in a folder: HOME.MSG,
// WORK.MSG, README.TXT, out/home.msg and out/HOME.MSG.TXT.
class PacketArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("HOME.MSG", "home");
    folder.write("WORK.MSG", "work");
    folder.write("README.TXT", "Read me.\n");
    mkdir(folder.file("out").c_str(), 0755);
    folder.write("out/home.msg", "home in a folder");
    folder.write("out/HOME.MSG.TXT", "no packet");
  }
  // Zips the files into A.ZIP, takes its bytes into memory and opens the archive on them. An entry
  // that begins with a dash goes to zip as an option: {"-0", "HOME.MSG"} runs it with -q -0 A.ZIP
  // HOME.MSG.
  ArchiveInput& zipped(const std::vector<std::string>& files) {
    // Options, then the archive, then the files.
    std::vector<std::string> arguments{"-q"};
    for (const std::string& f : files) {
      if (f.starts_with("-")) arguments.push_back(f);
    }
    arguments.push_back("A.ZIP");
    for (const std::string& f : files) {
      if (!f.starts_with("-")) arguments.push_back(f);
    }
    testing::RunOptions options;
    options.wrapped = false;
    const auto made = testing::run_program("zip", arguments, folder.path(), options);
    // ASSERT cannot be used here, as it needs a function that returns nothing.
    EXPECT_EQ(0, made.status) << made.errors;
    bytes = folder.read("A.ZIP");
    // zip adds to an archive that is already there, so one left behind would bring its members
    // into the next call's archive.
    unlink(folder.file("A.ZIP").c_str());
    open_archive_input(archive, source_of(bytes));
    return archive;
  }

  TempFolder folder;
  // The open archive reads from these bytes, so a change to them damages it. Declared before the
  // archive, they are destroyed after it.
  std::string bytes;
  ArchiveInput archive;
};

// A single .MSG member is taken whatever its name. Of several, exactly one must bear the board's
// name, with case and folder ignored: beside WORK.MSG, HOME picks out/home.msg.
TEST_F(PacketArchiveTest, TheReplyPacketMember) {
  static const struct {
    const char* label;
    std::vector<std::string> files;
    std::string_view board;
    std::optional<Failure> failure;
    // The member's full name when one is chosen, otherwise the detail of the stop.
    const char* chosen_or_told;
  } cases[] = {
      {"another file beside it", {"HOME.MSG", "README.TXT"}, "HOME", std::nullopt, "HOME.MSG"},
      {"one packet, of another name", {"WORK.MSG"}, "HOME", std::nullopt, "WORK.MSG"},
      {"one packet, no board name", {"WORK.MSG"}, "", std::nullopt, "WORK.MSG"},
      {"two, one of the board's name", {"HOME.MSG", "WORK.MSG"}, "work", std::nullopt, "WORK.MSG"},
      {"two, one in a folder", {"WORK.MSG", "out/home.msg"}, "HOME", std::nullopt, "out/home.msg"},
      {"two, no board name",
       {"HOME.MSG", "WORK.MSG"},
       "",
       Failure::kTooManyFiles,
       "the archive holds 2 .MSG members"},
      {"two, neither of the board's name",
       {"HOME.MSG", "WORK.MSG"},
       "OTHER",
       Failure::kTooManyFiles,
       "the archive holds 2 .MSG members, none OTHER.MSG"},
      {"the board's name twice",
       {"HOME.MSG", "out/home.msg"},
       "HOME",
       Failure::kTooManyFiles,
       "the archive holds 2 .MSG members, 2 of them HOME.MSG"},
      {"no packet",
       {"README.TXT", "out/HOME.MSG.TXT"},
       "HOME",
       Failure::kFileNotFound,
       "the archive holds no .MSG member"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArchiveInput& a = zipped(c.files);
    try {
      const ZipMember& member = reply_packet_member(a, c.board);
      // Reached only when a member was chosen, so a case that wants a stop and gets none fails
      // here.
      EXPECT_FALSE(c.failure.has_value());
      EXPECT_EQ(c.chosen_or_told, member.name);
    } catch (const RunStop& stop) {
      // Must come before *c.failure is read, which needs a value.
      ASSERT_TRUE(c.failure.has_value()) << stop.detail();
      testing::expect_stop(stop, *c.failure, Site::kReadArchive, c.label);
      EXPECT_EQ(c.chosen_or_told, stop.detail());
    }
  }
}

// The limit is on the unpacked size: kLongestHeldPacket bytes pass, one more overflows, however
// small the blanks are when zipped.
TEST_F(PacketArchiveTest, AMemberTooLargeForAPacketOverflows) {
  folder.write("HOME.MSG", std::string(kLongestHeldPacket + 1, ' '));
  ArchiveInput& a = zipped({"HOME.MSG"});
  EXPECT_STOPS_AT(reply_packet_member(a, "HOME"), Failure::kOverflow, Site::kReadArchive);
  folder.write("HOME.MSG", std::string(kLongestHeldPacket, ' '));
  EXPECT_EQ(kLongestHeldPacket, reply_packet_member(zipped({"HOME.MSG"}), "HOME").size);
}

// Members by name as a board's download names them: case blind, folders
// ignored, the first of several.
TEST_F(PacketArchiveTest, MembersFoundByName) {
  // The order matters: out/home.msg stands before HOME.MSG, so it is what a search for HOME.MSG
  // meets first.
  ArchiveInput& a = zipped({"README.TXT", "out/home.msg", "HOME.MSG", "out/HOME.MSG.TXT"});
  static const struct {
    const char* name;
    const char* found;  // nullptr: none
  } cases[] = {
      {"readme.txt", "README.TXT"},
      {"HOME.MSG", "out/home.msg"},
      {"home.msg.txt", "out/HOME.MSG.TXT"},
      {"out/home.msg", nullptr},
      {"HOME", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const ZipMember* member = find_archive_member(a, c.name);
    EXPECT_EQ(c.found != nullptr, member != nullptr) << c.name;
    if (member != nullptr && c.found != nullptr) {
      EXPECT_EQ(c.found, member->name) << c.name;
    }
  }
}

// What the zip layer finds wrong stops the run with "Disk-media error", with
// what was wrong, where it is found: the directory when listed, the local
// header when opened, the CRC at the member's end.
TEST_F(PacketArchiveTest, WhatIsDamagedIsADiskMediaError) {
  // Stored without compression, the member's text stands as it is among the archive's bytes.
  ArchiveInput& a = zipped({"-0", "HOME.MSG"});
  ZipMemberStream stream;
  open_archive_member(stream, a, a.members[0]);
  // The search minds case, so it passes over the name HOME.MSG and lands on the data.
  bytes[bytes.find("home")] ^= 1;  // stored, a byte changed
  char buffer[16];
  // All four bytes are handed out before the damage is known; the CRC is compared by the next
  // read, at the end.
  EXPECT_EQ(4u, read_archive_member(stream, buffer, sizeof buffer));
  try {
    read_archive_member(stream, buffer, sizeof buffer);
    ADD_FAILURE() << "no stop at the end";
  } catch (const RunStop& stop) {
    testing::expect_stop(stop, Failure::kDiskMediaError, Site::kReadArchive, "the end");
    EXPECT_EQ("HOME.MSG fails its CRC check", stop.detail());
  }
  // The first byte is part of the local header's signature. The members already listed stay as
  // they were.
  bytes[0] = 'X';
  EXPECT_STOPS_AT(open_archive_member(stream, a, a.members[0]), Failure::kDiskMediaError, Site::kReadArchive);
  // One byte short, the record that closes the archive is incomplete, so listing fails.
  bytes.resize(bytes.size() - 1);
  EXPECT_STOPS_AT(open_archive_input(archive, source_of(bytes)), Failure::kDiskMediaError,
                  Site::kReadArchive);
}

}  // namespace
}  // namespace quill
