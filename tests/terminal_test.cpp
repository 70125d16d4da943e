// tiny16 at a real terminal: a pseudo-terminal, read as a person reads the
// screen and typed at as a person types.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "process.h"

namespace {

using namespace std::chrono_literals;

class Terminal {
 public:
  explicit Terminal(const std::string& source) {
    std::string path = writeTemp(source);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(TINY16_EXE, TINY16_EXE, path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (status_ == -2) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Reads the screen until it shows this text; false if it does not come.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (screen_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // Still running after a moment: it is waiting for the keyboard.
  bool waiting() {
    std::this_thread::sleep_for(300ms);
    while (readSome(0)) {
    }
    return status_ == -2 && waitpid(pid_, nullptr, WNOHANG) == 0;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int exitStatus() {
    while (readSome(1000)) {
    }
    int ws = 0;
    waitpid(pid_, &ws, 0);
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return status_;
  }

  // The screen as lines, without the terminal's carriage returns.
  std::string text() const {
    std::string t;
    for (char c : screen_)
      if (c != '\r') t += c;
    return t;
  }

 private:
  bool readSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t k = read(master_, buf, sizeof buf);
    if (k <= 0) return false;
    screen_.append(buf, static_cast<std::size_t>(k));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -2;
  std::string screen_;
};

TEST(Terminal, WorkedExample) {
  Terminal t("'sum of two numbers'\r\ninput a; input b;\r\nc = (a + b) * 2;\r\nprint c - 1.\r\n");
  ASSERT_TRUE(t.waitFor("INPUT a[0] : "));
  EXPECT_TRUE(t.waiting());
  t.type("3\n");
  ASSERT_TRUE(t.waitFor("INPUT b[1] : "));
  EXPECT_TRUE(t.waiting());
  t.type("4\n");
  ASSERT_TRUE(t.waitFor("STOP\r\n\r\n\r\n"));
  EXPECT_TRUE(t.waiting()) << "the closing pause waits for Enter";
  t.type("\n");
  EXPECT_EQ(t.exitStatus(), 0);
  EXPECT_EQ(t.text(), "INPUT a[0] : 3\nINPUT b[1] : 4\nc[2] = 14\nPRINT 13\nSTOP\n\n\n\n");
}

TEST(Terminal, WithoutInputThePauseTakesTwoEnters) {
  Terminal t("print 1.");
  ASSERT_TRUE(t.waitFor("PRINT 1\r\nSTOP\r\n\r\n\r\n"));
  EXPECT_TRUE(t.waiting());
  t.type("\n");
  EXPECT_TRUE(t.waiting()) << "one Enter is not enough";
  t.type("\n");
  EXPECT_EQ(t.exitStatus(), 0);
}

TEST(Terminal, PrintIsOnTheScreenBeforeTheDivideError) {
  Terminal t("a = 1; print a / 0.");
  ASSERT_TRUE(t.waitFor("Divide error"));
  EXPECT_EQ(t.exitStatus(), 3);
  EXPECT_EQ(t.text(), "a[0] = 1\nPRINT Divide error\n");
}

TEST(Terminal, EachLineIsOnTheScreenBeforeTheNextInput) {
  Terminal t("a = 5; print a * 2; input b; print b.");
  ASSERT_TRUE(t.waitFor("a[0] = 5\r\nPRINT 10\r\nINPUT b[1] : "));
  EXPECT_TRUE(t.waiting());
  t.type("x\n");
  ASSERT_TRUE(t.waitFor("PRINT 0\r\nSTOP\r\n\r\n\r\n"));
  EXPECT_EQ(t.exitStatus(), 0) << "the x and the line end are read by the pause";
}

}  // namespace
