/*
 * Sorts the errno of a failed call into the failure a run stops with, several errors sharing one
 * failure. An open needs a second look, since ENOENT alone does not tell a missing file from a
 * missing folder. The parent of the path is checked then, and the table decides the rest.
 */
#include "common/posix_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace quill {

Failure failure_for_errno(int error) {
  switch (error) {
    case ENOENT: return Failure::kFileNotFound;
    case ENOTDIR: return Failure::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return Failure::kPermissionDenied;
    case EISDIR:
    case ESPIPE:
    case ELOOP:
    case EBUSY:
    case ETXTBSY: return Failure::kPathFileAccessError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Failure::kDiskFull;
    case EMFILE:
    case ENFILE: return Failure::kTooManyFiles;
    case ENAMETOOLONG: return Failure::kBadFileName;
    case EIO: return Failure::kDeviceIOError;
    case ENOMEM: return Failure::kOutOfMemory;
    case ETIMEDOUT: return Failure::kDeviceTimeout;
    case ENXIO:
    case ENODEV: return Failure::kDeviceUnavailable;
    default: return Failure::kDeviceFault;
  }
}

void stop_for_errno(int error, Site site) { stop_run(failure_for_errno(error), site); }

namespace {

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  // The text before a leading slash is empty, and stat finds nothing under an empty path.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

Failure failure_for_open_error(int error, std::string_view path) {
  // Without a folder "a", "a/b" gives kPathNotFound; with it, kFileNotFound. `error` is a copy, so
  // stat may change errno here.
  if (error == ENOENT && !is_directory(parent_of(path))) return Failure::kPathNotFound;
  return failure_for_errno(error);
}

}  // namespace quill
