// The exit statuses of both programs.
#ifndef QUILL_COMMON_EXIT_STATUS_H_
#define QUILL_COMMON_EXIT_STATUS_H_

namespace quill {

inline constexpr int kExitSuccess = 0;
// An error stop or *Break*: a failure must not pass for success in the
// scripts that run these tools.
inline constexpr int kExitFailure = 1;
// A command line the program does not take.
inline constexpr int kExitUsage = 2;
// quillscan: the packet has problems a board would trip over.
inline constexpr int kExitProblems = 3;
// What a shell reports for a process ended by a signal.
inline constexpr int kExitSignalBase = 128;

}  // namespace quill

#endif  // QUILL_COMMON_EXIT_STATUS_H_
