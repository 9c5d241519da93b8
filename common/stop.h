// How a run ends when something fails: one exception type, thrown at the
// place of failure and caught by the program's run function, which then
// performs the error stop (see error_stop.h).
#ifndef QUILL_COMMON_STOP_H_
#define QUILL_COMMON_STOP_H_

#include <exception>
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
  kDiskNotReady,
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

// The places where a run can stop. The error line names a place as
// "line <step>" and "address <segment>:<offset>", derived from this list
// alone, so a place keeps its numbers from run to run. A primitive that is
// called from several places is told the caller's place where it matters.
//
//   step    = position in this list, counting from 1
//   segment = 0x1000 + 0x100 * the group the place belongs to
//             (0 text primitives, 1 numbers, 2 text files, 3 console,
//              4 packet file, 5 writer, 6 reader)
//   offset  = step * 0x10
enum class Site {
  // text primitives (group 0)
  kTextLeft = 1,
  kTextRight,
  kTextMid,
  kTextFind,
  kTextConcat,
  kByteText,
  kBlanks,
  // numbers (group 1)
  kParseNumber,
  kRoundToInt16,
  // text files (group 2)
  kOpenTextInput,
  kReadTextLine,
  kOpenTextOutput,
  kWriteTextOutput,
  // console (group 3)
  kPromptAnswer,
  kCommandText,
  // packet file (group 4)
  kOpenPacketOutput,
  kWritePacketBlock,
  kOpenPacketInput,
  kMeasurePacket,
  kReadPacketBlock,
  // writer (group 5)
  kWriterSameFile,
  kWriterStorage,
  kConferenceDirective,
  kLineCountDirective,
  kLineLengthDirective,
  kBodyLineCut,
  kBodyLineSeparator,
  // reader (group 6)
  kReaderSameFile,
  kReaderStorage,
  kPacketSize,
  kBlockCount,
  kBodyLineJoin,
  kBodyLineGuard,
};

int site_step(Site site);
int site_segment(Site site);
int site_offset(Site site);

// The exception that carries a failure to the error stop.
class RunStop : public std::exception {
 public:
  RunStop(Failure failure, Site site) : failure_(failure), site_(site) {}
  Failure failure() const { return failure_; }
  Site site() const { return site_; }
  const char* what() const noexcept override;

 private:
  Failure failure_;
  Site site_;
};

[[noreturn]] void stop_run(Failure failure, Site site);

}  // namespace quill

#endif  // QUILL_COMMON_STOP_H_
