// The reader over any download packet: a MESSAGES.DAT of any bytes, beside
// a CONTROL.DAT (a board's, or any bytes too, or none) and at times a
// HEADERS.DAT, unpacked in a folder or in an archive, with any of the
// options that choose messages.
//
// An error stop is an answer, and so are problems told (status 3) and a
// selection the packet cannot meet (status 2); whatever the run ends with,
// every file must be closed. A run that lists has made its listing, which
// begins with the board when there is a CONTROL.DAT, and has told the end
// of the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "quillscan/reader.h"
#include "tests/download_builder.h"
#include "tests/memory_platform.h"

namespace {

constexpr std::size_t kLargestInput = 1 << 20;

const std::string kControl = quill::testing::control_dat({{0, "Main Board"}, {1, "General"}, {7, "Sysop"}});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  FuzzedDataProvider in(data, size);
  const int control_kind = in.ConsumeIntegralInRange(0, 2);  // the board's, any bytes, none
  const bool archived = in.ConsumeBool();
  const bool with_headers = in.ConsumeBool();
  std::vector<std::string> arguments;
  if (in.ConsumeBool()) arguments.push_back("-k");
  if (in.ConsumeBool()) arguments.push_back("--personal");
  if (in.ConsumeBool()) arguments.insert(arguments.end(), {"-C", in.ConsumeBool() ? "1" : "general"});
  if (in.ConsumeBool())
    arguments.insert(arguments.end(), {"-m", std::to_string(in.ConsumeIntegral<std::uint8_t>())});
  const bool check_only = in.ConsumeBool();
  if (check_only) arguments.push_back("-c");
  const std::string control = control_kind == 1 ? in.ConsumeRandomLengthString(600) : kControl;
  const std::string headers = with_headers ? in.ConsumeRandomLengthString(600) : std::string();
  const std::string messages = in.ConsumeRemainingBytesAsString();

  quill::MemoryPlatform platform;
  std::vector<std::pair<std::string, std::string>> members = {{"MESSAGES.DAT", messages}};
  if (control_kind != 2) members.emplace_back("CONTROL.DAT", control);
  if (with_headers) members.emplace_back("HEADERS.DAT", headers);
  std::string packet;
  if (archived) {
    // (An archive without CONTROL.DAT is read as a reply packet's.)
    platform.files["HOME.QWK"] = quill::testing::zip_of(members);
    packet = "home.qwk";
  } else {
    for (const auto& [name, bytes] : members) platform.files["P/" + name] = bytes;
    packet = "p/messages.dat";
  }
  arguments.push_back(packet);
  if (!check_only) arguments.push_back("list.txt");
  const int status = quill::run_quillscan(platform, arguments);
  if (platform.open_count != 0) std::abort();
  if (status < 0 || status > 3) std::abort();
  if (status == 1 && platform.output.find(" of module QUILLSCAN at address ") == std::string::npos)
    std::abort();
  const auto listing = platform.files.find(platform.file_of("list.txt"));
  if (check_only || status == 2) {
    if (listing != platform.files.end()) std::abort();
    return 0;
  }
  if (status == 0 || status == 3) {
    const bool download = control_kind != 2 || !archived;
    if (!download) return 0;  // read as a reply packet
    if (listing == platform.files.end()) std::abort();
    if (control_kind != 2 && !listing->second.starts_with("Board: ")) std::abort();
    if (platform.output.find("---End of File---\r\n") == std::string::npos) std::abort();
  }
  return 0;
}
