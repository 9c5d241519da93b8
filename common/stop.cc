/*
 * Maps failure codes to fixed message texts and throws the exception that ends a run. Both
 * stop_run overloads throw a RunStop, whose what() goes back to failure_message for its text.
 */
#include "common/stop.h"

namespace quill {

std::string_view failure_message(Failure failure) {
  switch (failure) {
    case Failure::kFileNotFound: return "File not found";
    case Failure::kPathNotFound: return "Path not found";
    case Failure::kPathFileAccessError: return "Path/File access error";
    case Failure::kPermissionDenied: return "Permission denied";
    case Failure::kTooManyFiles: return "Too many files";
    case Failure::kBadFileName: return "Bad file name";
    case Failure::kFileAlreadyOpen: return "File already open";
    case Failure::kBadRecordNumber: return "Bad record number";
    case Failure::kInputPastEndOfFile: return "Input past end of file";
    case Failure::kDiskFull: return "Disk full";
    case Failure::kDiskMediaError: return "Disk-media error";
    case Failure::kDeviceIOError: return "Device I/O error";
    case Failure::kDeviceTimeout: return "Device timeout";
    case Failure::kDeviceFault: return "Device fault";
    case Failure::kDeviceUnavailable: return "Device unavailable";
    case Failure::kIllegalFunctionCall: return "Illegal function call";
    case Failure::kOverflow: return "Overflow";
    case Failure::kTypeMismatch: return "Type mismatch";
    case Failure::kOutOfMemory: return "Out of memory";
    case Failure::kOutOfStringSpace: return "Out of string space";
    case Failure::kBreak: return "*Break*";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default label, so a
  // compiler that warns about unhandled enumerators can point out a new Failure without a message.
  return "Device fault";
}

// The result must end in a NUL, which a string_view does not promise: failure_message has to keep
// returning whole string literals.
const char* RunStop::what() const noexcept { return failure_message(failure_).data(); }

void stop_run(Failure failure, Site site) { throw RunStop(failure, site); }

void stop_run(Failure failure, Site site, std::string detail) {
  throw RunStop(failure, site, std::move(detail));
}

}  // namespace quill
