// How a run ends when something fails: one exception type, thrown at the
// place of failure and caught by the program's run function, which then
// performs the error stop (see error_stop.h).
#ifndef QUILL_COMMON_STOP_H_
#define QUILL_COMMON_STOP_H_

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace quill {

// Every message a run can stop with.
enum class Failure {
  kFileNotFound,
  kPathNotFound,
  kPathFileAccessError,
  kPermissionDenied,
  kTooManyFiles,
  kBadFileName,
  kFileAlreadyOpen,
  kBadRecordNumber,
  kInputPastEndOfFile,
  kDiskFull,
  kDiskMediaError,
  kDeviceIOError,
  kDeviceTimeout,
  kDeviceFault,
  kDeviceUnavailable,
  kIllegalFunctionCall,
  kOverflow,
  kTypeMismatch,
  kOutOfMemory,
  kOutOfStringSpace,
  kBreak,  // the interrupt key at a prompt; ends the run without a message line
};

std::string_view failure_message(Failure failure);

// The places where a run can stop. A primitive that is called from several
// places is told the caller's place where it matters. A place's numbers
// are those of its row in kSites, not its position here.
enum class Site {
  kParseNumber,
  kRoundToInt16,
  kOpenTextInput,
  kReadTextLine,
  kOpenTextOutput,
  kWriteTextOutput,
  kPromptAnswer,
  kCommandText,
  kOpenPacketOutput,
  kWritePacketBlock,
  kOpenPacketInput,
  kMeasurePacket,
  kReadPacketBlock,
  kWriterSameFile,
  kWriterStorage,
  kConferenceDirective,
  kLineCountDirective,
  kLineLengthDirective,
  kBodyLineCut,
  kBodyLineSeparator,
  kReaderSameFile,
  kReaderStorage,
  kPacketSize,
  kBlockCount,
  kBodyLineJoin,
  kBodyLineGuard,
  kFileName,
  kWriterConsoleFile,
  kReaderConsoleFile,
  kWriteArchive,
  kReadArchive,
  kWriterConsoleInput,
  kReaderConsoleInput,
  kCopyPacketInput,
  kReadBoard,
  kReaderBoard,
  kSiteCount  // not a place: the number of places
};

// The part of the programs a place belongs to; it gives the first half of
// the address in the error line.
enum class Area { kText, kNumbers, kTextFiles, kConsole, kPacketFile, kWriter, kReader };

// What a failure at a place concerns, for the line on standard error that
// names it: nothing in particular, the input or the output file, or the
// reply text at the line being read (when it is being read).
enum class Concern { kNone, kInput, kOutput, kReplyText };

// The error line names a place as "line <step>" and "address
// <segment>:<offset>", with segment = 0x1000 + 0x100 * area and offset =
// step * 0x10. Every place's numbers are written here once, so that a place
// keeps them from release to release: a new place takes the next free step,
// and the steps of places that are gone (1 to 7) stay unused.
struct SiteInfo {
  Site site;
  Area area;
  int step;
  Concern concern;
};

inline constexpr SiteInfo kSites[] = {
    {Site::kParseNumber, Area::kNumbers, 8, Concern::kNone},
    {Site::kRoundToInt16, Area::kNumbers, 9, Concern::kNone},
    {Site::kOpenTextInput, Area::kTextFiles, 10, Concern::kInput},
    {Site::kReadTextLine, Area::kTextFiles, 11, Concern::kReplyText},
    {Site::kOpenTextOutput, Area::kTextFiles, 12, Concern::kOutput},
    {Site::kWriteTextOutput, Area::kTextFiles, 13, Concern::kOutput},
    {Site::kPromptAnswer, Area::kConsole, 14, Concern::kNone},
    {Site::kCommandText, Area::kConsole, 15, Concern::kNone},
    {Site::kOpenPacketOutput, Area::kPacketFile, 16, Concern::kOutput},
    {Site::kWritePacketBlock, Area::kPacketFile, 17, Concern::kOutput},
    {Site::kOpenPacketInput, Area::kPacketFile, 18, Concern::kInput},
    {Site::kMeasurePacket, Area::kPacketFile, 19, Concern::kInput},
    {Site::kReadPacketBlock, Area::kPacketFile, 20, Concern::kInput},
    {Site::kWriterSameFile, Area::kWriter, 21, Concern::kOutput},
    {Site::kWriterStorage, Area::kWriter, 22, Concern::kNone},
    {Site::kConferenceDirective, Area::kWriter, 23, Concern::kReplyText},
    {Site::kLineCountDirective, Area::kWriter, 24, Concern::kReplyText},
    {Site::kLineLengthDirective, Area::kWriter, 25, Concern::kReplyText},
    {Site::kBodyLineCut, Area::kWriter, 26, Concern::kReplyText},
    {Site::kBodyLineSeparator, Area::kWriter, 27, Concern::kReplyText},
    {Site::kReaderSameFile, Area::kReader, 28, Concern::kOutput},
    {Site::kReaderStorage, Area::kReader, 29, Concern::kNone},
    {Site::kPacketSize, Area::kReader, 30, Concern::kInput},
    {Site::kBlockCount, Area::kReader, 31, Concern::kInput},
    {Site::kBodyLineJoin, Area::kReader, 32, Concern::kInput},
    {Site::kBodyLineGuard, Area::kReader, 33, Concern::kInput},
    {Site::kFileName, Area::kConsole, 34, Concern::kNone},
    {Site::kWriterConsoleFile, Area::kWriter, 35, Concern::kOutput},
    {Site::kReaderConsoleFile, Area::kReader, 36, Concern::kOutput},
    {Site::kWriteArchive, Area::kPacketFile, 37, Concern::kOutput},
    {Site::kReadArchive, Area::kPacketFile, 38, Concern::kInput},
    {Site::kWriterConsoleInput, Area::kWriter, 39, Concern::kInput},
    {Site::kReaderConsoleInput, Area::kReader, 40, Concern::kInput},
    {Site::kCopyPacketInput, Area::kPacketFile, 41, Concern::kInput},
    {Site::kReadBoard, Area::kWriter, 42, Concern::kInput},
    {Site::kReaderBoard, Area::kReader, 43, Concern::kInput},
};

// Every place has one row, and no two places share a step.
constexpr bool sites_are_listed_once() {
  constexpr std::size_t count = sizeof kSites / sizeof kSites[0];
  for (std::size_t site = 0; site < static_cast<std::size_t>(Site::kSiteCount); ++site) {
    std::size_t rows = 0;
    for (const SiteInfo& info : kSites) rows += static_cast<std::size_t>(info.site) == site ? 1 : 0;
    if (rows != 1) return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (kSites[i].step < 1) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kSites[j].step == kSites[i].step) return false;
    }
  }
  return count == static_cast<std::size_t>(Site::kSiteCount);
}
static_assert(sites_are_listed_once(), "every Site has one row in kSites, with a step of its own");

// Looked up only when a run stops.
constexpr const SiteInfo& site_info(Site site) {
  for (const SiteInfo& info : kSites) {
    if (info.site == site) return info;
  }
  return kSites[0];  // not reached: every place has a row
}
constexpr int site_step(Site site) { return site_info(site).step; }
constexpr int site_segment(Site site) { return 0x1000 + 0x100 * static_cast<int>(site_info(site).area); }
constexpr int site_offset(Site site) { return site_step(site) * 0x10; }

// The exception that carries a failure to the error stop, and what was
// wrong in a few words where the message alone would not tell (the line on
// standard error adds it).
class RunStop : public std::exception {
 public:
  RunStop(Failure failure, Site site, std::string detail = {})
      : failure_(failure), site_(site), detail_(std::move(detail)) {}
  Failure failure() const { return failure_; }
  Site site() const { return site_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override;

 private:
  Failure failure_;
  Site site_;
  std::string detail_;
};

[[noreturn]] void stop_run(Failure failure, Site site);
[[noreturn]] void stop_run(Failure failure, Site site, std::string detail);

// A signal that ends the run while its files are being written: the error
// stop puts the files in order and then lets the signal end the process, as
// its default action would have, without a message.
class SignalStop : public std::exception {
 public:
  explicit SignalStop(int signal_number) : signal_number_(signal_number) {}
  int signal_number() const { return signal_number_; }
  const char* what() const noexcept override { return "ended by a signal"; }

 private:
  int signal_number_;
};

}  // namespace quill

#endif  // QUILL_COMMON_STOP_H_
