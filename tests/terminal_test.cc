// Both programs on a real terminal: a pseudo-terminal stands in for the
// user's, and the test types keys and reads back every byte shown.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "tests/expected_output.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using testing::TempFolder;

// Compares the settings field by field, because a memcmp of the whole struct could also compare
// padding. The line speeds are not looked at.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A program running on both ends of a pseudo-terminal: standard input and
// output are its slave side, the test holds the master.
class TerminalSession {
 public:
  TerminalSession(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios settings;
    tcgetattr(slave_, &settings);
    // Output exactly as written: the terminal adds no CR of its own.
    settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
    tcsetattr(slave_, TCSANOW, &settings);
    // Taken after the change above, so settings_restored() compares with what the program found,
    // not with what openpty gave.
    tcgetattr(slave_, &before_);
    child_ = fork();
    if (child_ == 0) {
      // Only the leader of a session without a terminal can take one as its controlling terminal,
      // so this must come before TIOCSCTTY.
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(slave_, STDERR_FILENO);
      close(master_);
      close(slave_);
      // The child leaves by _exit, so it never runs the test's own cleanup. A status of 126 from
      // finish() means the folder could not be entered, 127 that the program could not be started.
      if (chdir(folder.c_str()) != 0) _exit(126);
      std::vector<std::string> words{program};
      words.insert(words.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      // execv wants pointers to writable strings, and these point into words, which must not
      // change from here on.
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  ~TerminalSession() {
    // After a failed fork child_ is -1, and kill would then go to every process the user may
    // signal. A status of 0 or more means the child has been reaped, and its number may belong to
    // another process.
    if (child_ > 0 && status_ < 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  void type(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "cannot type";
    }
  }

  // Reads what the program shows until `text` has appeared.
  bool wait_for(std::string_view text, int milliseconds = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Searches all that was shown since the start, so a text that appeared earlier is found at
    // once. To wait for a second prompt, include something that comes just before it.
    while (shown.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      read_some(20);
    }
    return true;
  }

  // True when the program is still running after this long.
  bool still_running_after(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
      // Reading goes on while time passes, so the output is kept and a program that writes much
      // does not block on a full terminal.
      read_some(20);
      if (reap(false)) return false;
    }
    return true;
  }

  // The exit status (128 + signal when killed) once the program ends.
  int finish(int milliseconds = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!reap(false)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "program did not end; shown so far: " << shown;
        kill(child_, SIGKILL);
        // May block, since SIGKILL cannot be caught and the child is sure to end.
        reap(true);
        break;
      }
      read_some(20);
    }
    // The program may have written just before it ended; this takes the rest until 50 ms pass with
    // nothing new.
    while (read_some(50)) {
    }
    return status_;
  }

  // Goes to the process directly, not through the terminal as a typed key would.
  void send_signal(int signal_number) { kill(child_, signal_number); }

  // The terminal's settings now are those it had before the program ran.
  bool settings_restored() {
    termios after;
    tcgetattr(slave_, &after);
    return same_settings(before_, after);
  }

  // Never cleared, so tests can compare the whole session at its end.
  std::string shown;

 private:
  // False when nothing came in time or the read failed; callers try again or stop, and do not
  // learn which it was.
  bool read_some(int milliseconds) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    shown.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  // A child can be waited for only once, so its status is kept and later calls answer from it.
  // Without blocking, waitpid gives 0 while the child runs, which is not child_. A death by
  // SIGTERM, signal 15, is kept as 143.
  bool reap(bool block) {
    if (status_ >= 0) return true;
    int wait_status = 0;
    const pid_t done = waitpid(child_, &wait_status, block ? 0 : WNOHANG);
    if (done != child_) return false;
    status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return true;
  }

  int master_ = -1;
  // The test holds this end open too: the settings can still be read once the program is gone, and
  // on Linux the master would otherwise report an error when the last holder closes it.
  int slave_ = -1;
  pid_t child_ = -1;
  // Negative until the child has been reaped.
  int status_ = -1;
  termios before_{};
};

using testing::kReaderBanner;
using testing::kWriterBanner;
const std::string kHitAnyKey = "\r\nHit any key to return to system";

class TerminalTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(TerminalTest, AnswersAreEchoedAndEdited) {
  folder.write("in.txt", bytes("#TO:all\r\nhello\r\n"));
  TerminalSession session(QUILLPACK_PROGRAM, {}, folder.path());
  ASSERT_TRUE(session.wait_for("Input file name ? "));
  EXPECT_FALSE(session.settings_restored());  // keys come one by one, unechoed, while it asks
  // DEL takes back the x and backspace the z, leaving "in.txt". Each is shown as "\b \b": back, a
  // blank over the character, and back again.
  session.type("inx\x7f.tz\x08xt\r");
  ASSERT_TRUE(session.wait_for("Output file name ? "));
  session.type("out.msg\r");
  EXPECT_EQ(0, session.finish());
  EXPECT_EQ(kWriterBanner + "Input file name ? inx\b \b.tz\b \bxt\r\nOutput file name ? out.msg\r\n" +
                "Input: IN.TXT   Output: OUT.MSG\r\nBuilding REP Packet for OUT BBS\r\n\r\n" +
                std::string(26 + 25, ' ') + " to ALL" + std::string(22, ' ') +
                "\r\n\r\n---End of File---\r\n",
            session.shown);
  EXPECT_TRUE(folder.exists("out.msg"));
  EXPECT_TRUE(session.settings_restored());
}

TEST_F(TerminalTest, TheByteAfterThe255thIsRefusedWithTheAlert) {
  TerminalSession session(QUILLSCAN_PROGRAM, {}, folder.path());
  ASSERT_TRUE(session.wait_for(" Input file name ? "));
  session.type(std::string(256, 'a'));
  ASSERT_TRUE(session.wait_for(std::string(255, 'a') + "\a"));
  // Two literals, since "\x7fb" would be read as one escape. DEL makes room below the limit, so
  // the b is taken as the 255th byte without an alert.
  session.type(
      "\x7f"
      "b\r");
  ASSERT_TRUE(session.wait_for("Output file name ? "));
  session.type("\r");  // an empty name ends the run normally
  EXPECT_EQ(0, session.finish());
  EXPECT_EQ(
      kReaderBanner + " Input file name ? " + std::string(255, 'a') + "\a\b \bb\r\nOutput file name ? \r\n",
      session.shown);
  EXPECT_TRUE(session.settings_restored());
}

TEST_F(TerminalTest, RedoFromStartThenASecondAnswer) {
  TerminalSession session(QUILLPACK_PROGRAM, {"in.txt"}, folder.path());
  ASSERT_TRUE(session.wait_for("Output file name ? "));
  // The comma makes this more than one answer, so the question is put again.
  session.type("a,b\r");
  ASSERT_TRUE(session.wait_for("Redo from start\r\nOutput file name ? "));
  // There is no in.txt in the folder, yet the run ends with 0: an empty name ends it before the
  // input is looked for.
  session.type("\r");
  EXPECT_EQ(0, session.finish());
  EXPECT_EQ(kWriterBanner + "Output file name ? a,b\r\n\r\nRedo from start\r\nOutput file name ? \r\n",
            session.shown);
  EXPECT_TRUE(session.settings_restored());
}

TEST_F(TerminalTest, CtrlDOnAnEmptyAnswerEndsQuietly) {
  TerminalSession session(QUILLPACK_PROGRAM, {}, folder.path());
  ASSERT_TRUE(session.wait_for("Input file name ? "));
  session.type("\x04");
  EXPECT_EQ(0, session.finish());
  EXPECT_EQ(kWriterBanner + "Input file name ? \r\n", session.shown);
  EXPECT_TRUE(session.settings_restored());
  // Within an answer it is a byte of it, as before.
  TerminalSession typed(QUILLPACK_PROGRAM, {}, folder.path());
  ASSERT_TRUE(typed.wait_for("Input file name ? "));
  typed.type("ab\x04\r");
  ASSERT_TRUE(typed.wait_for("Output file name ? "));
  typed.type("\x04");
  EXPECT_EQ(0, typed.finish());
  // Ctrl-D inside an answer is shown as '.', and the next question shows that the answer was
  // taken.
  EXPECT_EQ(kWriterBanner + "Input file name ? ab.\r\nOutput file name ? \r\n", typed.shown);
}

TEST_F(TerminalTest, CtrlCBreaksAndWaitsForAKey) {
  TerminalSession session(QUILLPACK_PROGRAM, {}, folder.path());
  ASSERT_TRUE(session.wait_for("Input file name ? "));
  session.type("ab\x03");
  ASSERT_TRUE(session.wait_for(kHitAnyKey));
  // The program must wait here, not just show the line and end.
  EXPECT_TRUE(session.still_running_after(300));
  session.type("x");
  EXPECT_EQ(1, session.finish());
  EXPECT_EQ(kWriterBanner + "Input file name ? ab*Break*" + kHitAnyKey + "\r\n", session.shown);
  EXPECT_TRUE(session.settings_restored());
}

TEST_F(TerminalTest, InterruptSignalAtAPromptBreaksToo) {
  TerminalSession session(QUILLSCAN_PROGRAM, {}, folder.path());
  ASSERT_TRUE(session.wait_for(" Input file name ? "));
  session.type("p");
  // Once the p is echoed, the program is known to be reading the answer when the signal comes.
  ASSERT_TRUE(session.wait_for("? p"));
  session.send_signal(SIGINT);
  ASSERT_TRUE(session.wait_for(kHitAnyKey));
  // Keys typed before it waits are discarded, so let it reach the wait first.
  EXPECT_TRUE(session.still_running_after(300));
  session.type("\r");
  EXPECT_EQ(1, session.finish());
  EXPECT_EQ(kReaderBanner + " Input file name ? p*Break*" + kHitAnyKey + "\r\n", session.shown);
  EXPECT_TRUE(session.settings_restored());
}

TEST_F(TerminalTest, ErrorStopWaitsForOneKey) {
  // Both names are given, so nothing is asked and the stop comes from opening the input.
  TerminalSession session(QUILLPACK_PROGRAM, {"none.txt", "out.msg"}, folder.path());
  const std::string stop = testing::stop_lines("QUILLPACK", Failure::kFileNotFound, Site::kOpenTextInput);
  ASSERT_TRUE(session.wait_for(stop + kHitAnyKey));
  EXPECT_TRUE(session.still_running_after(300));
  session.type("q");
  EXPECT_EQ(1, session.finish());
  EXPECT_EQ(kWriterBanner + "Input: NONE.TXT   Output: OUT.MSG\r\nBuilding REP Packet for OUT BBS\r\n\r\n" +
                stop + kHitAnyKey + "\r\n",
            session.shown);  // the key is not echoed
  EXPECT_TRUE(session.settings_restored());
}

TEST_F(TerminalTest, BytesFromFilesCannotDriveTheTerminal) {
  folder.write("in.txt", bytes("#SUBJ:\x1b[2J\x1b]0;owned\x07 FROM:\x7f\x0c\r\n"));
  TerminalSession session(QUILLPACK_PROGRAM, {"in.txt", "out.msg"}, folder.path());
  // No key is typed: with both names given and no error, the program ends by itself.
  EXPECT_EQ(0, session.finish());
  EXPECT_EQ(std::string::npos, session.shown.find('\x1b'));
  EXPECT_EQ(std::string::npos, session.shown.find('\x07'));
  // The subject is 14 bytes, with ESC, ESC and BEL shown as dots, and 11 blanks fill it to 25. The
  // sender is the two bytes 7F and 0C, shown as "..", with 23 blanks.
  EXPECT_NE(std::string::npos, session.shown.find(".[2J.]0;owned." + std::string(25 - 14, ' ') + " .." +
                                                  std::string(23, ' ') + " to "));
  // The packet keeps every byte.
  EXPECT_EQ(bytes("\x1b[2J\x1b]0;owned\x07"), folder.read("out.msg").substr(128 + 71, 14));
}

TEST_F(TerminalTest, KilledAtAPromptLeavesTheTerminalAsItWas) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    TerminalSession session(QUILLPACK_PROGRAM, {}, folder.path());
    ASSERT_TRUE(session.wait_for("Input file name ? "));
    session.type("half");
    // The echo shows that the program has changed the settings and is in the middle of an answer,
    // so there is something to put back.
    ASSERT_TRUE(session.wait_for("half"));
    session.send_signal(signal_number);
    // finish() gives this number both for a death by the signal and for an exit with 128 + signal,
    // so either passes.
    EXPECT_EQ(128 + signal_number, session.finish()) << signal_number;
    EXPECT_TRUE(session.settings_restored()) << signal_number;
  }
}

}  // namespace
}  // namespace quill
