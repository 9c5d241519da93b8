// A failure at any file of either program: the run stops with the exact
// error line, and every file it had opened is closed.
#include "common/error_stop.h"
#include "quillpack/writer.h"
#include "quillscan/reader.h"
#include "tests/expected_output.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

struct FaultCase {
  const char* what;
  bool writer;                 // quillpack, else quillscan
  const char* failing_name;    // opening it fails; nullptr: writing runs out of room
  Failure failure;
  Site site;
};

const FaultCase kCases[] = {
    {"text not readable", true, "IN.TXT", Failure::kPermissionDenied, Site::kOpenTextInput},
    {"packet not writable", true, "HOME.REP", Failure::kPermissionDenied, Site::kOpenPacketOutput},
    {"packet is a folder", true, "HOME.REP", Failure::kPathFileAccessError, Site::kOpenPacketOutput},
    {"packet disk full", true, nullptr, Failure::kDiskFull, Site::kWritePacketBlock},
    {"packet not readable", false, "HOME.REP", Failure::kPermissionDenied, Site::kOpenPacketInput},
    {"listing not writable", false, "LIST.TXT", Failure::kPermissionDenied, Site::kOpenTextOutput},
    {"listing path missing", false, "LIST.TXT", Failure::kPathNotFound, Site::kOpenTextOutput},
    {"listing disk full", false, nullptr, Failure::kDiskFull, Site::kWriteTextOutput},
};

TEST(FaultTest, EveryFileFailureStopsWithItsLineAndClosesTheFiles) {
  for (const FaultCase& c : kCases) {
    MemoryPlatform platform;
    platform.files["IN.TXT"] = testing::bytes("#TO:a\r\nbody\r\n");
    platform.files["HOME.REP"] = testing::board_bytes("HOME") + testing::message_bytes({}, {"body"});
    if (c.failing_name != nullptr) {
      platform.open_failures[c.failing_name] = c.failure;
    } else {
      platform.write_budget = 0;
    }
    const int status = c.writer ? run_quillpack(platform, {"in.txt", "home.rep"})
                                : run_quillscan(platform, {"home.rep", "list.txt"});
    EXPECT_EQ(kExitFailure, status) << c.what;
    const std::string line = testing::stop_lines(c.writer ? "QUILLPACK" : "QUILLSCAN", c.failure, c.site);
    const std::string& output = platform.output;
    EXPECT_TRUE(output.size() >= line.size() && output.substr(output.size() - line.size()) == line)
        << c.what << ": " << output;
    EXPECT_EQ(0, platform.open_count) << c.what;
  }
}

}  // namespace
}  // namespace quill
