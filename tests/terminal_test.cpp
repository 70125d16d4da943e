// SPDX-License-Identifier: MIT
// tiny16 at a real terminal: a pseudo-terminal, read as a person reads the
// screen and typed at as a person types.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process.h"

namespace {

constexpr const char* kNoConsole =
    "a pseudo-terminal is no Windows console, under wine or elsewhere";

// A build chroot may have no pseudo-terminal to give (no devpts mounted).
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      GTEST_SKIP() << "no pseudo-terminal can be opened here: " << std::strerror(errno);
    close(master);
    close(slave);
  }
};

TEST_F(Terminal, WorkedExample) {
  if (windowsTarget()) GTEST_SKIP() << kNoConsole;
  Conversation t(
      "'sum of two numbers'\r\ninput a; input b;\r\nc = (a + b) * 2;\r\nprint c - 1.\r\n",
      Conversation::kTerminal);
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

TEST_F(Terminal, WithoutInputThePauseTakesTwoEnters) {
  if (windowsTarget()) GTEST_SKIP() << kNoConsole;
  Conversation t("print 1.", Conversation::kTerminal);
  ASSERT_TRUE(t.waitFor("PRINT 1\r\nSTOP\r\n\r\n\r\n"));
  EXPECT_TRUE(t.waiting());
  t.type("\n");
  EXPECT_TRUE(t.waiting()) << "one Enter is not enough";
  t.type("\n");
  EXPECT_EQ(t.exitStatus(), 0);
}

TEST_F(Terminal, PrintIsOnTheScreenBeforeTheDivideError) {
  if (windowsTarget()) GTEST_SKIP() << kNoConsole;
  Conversation t("a = 1; print a / 0.", Conversation::kTerminal);
  ASSERT_TRUE(t.waitFor("Divide error"));
  EXPECT_EQ(t.exitStatus(), 3);
  EXPECT_EQ(t.text(), "a[0] = 1\nPRINT Divide error\n");
}

TEST_F(Terminal, EachLineIsOnTheScreenBeforeTheNextInput) {
  if (windowsTarget()) GTEST_SKIP() << kNoConsole;
  Conversation t("a = 5; print a * 2; input b; print b.", Conversation::kTerminal);
  ASSERT_TRUE(t.waitFor("a[0] = 5\r\nPRINT 10\r\nINPUT b[1] : "));
  EXPECT_TRUE(t.waiting());
  t.type("x\n");
  ASSERT_TRUE(t.waitFor("PRINT 0\r\nSTOP\r\n\r\n\r\n"));
  EXPECT_EQ(t.exitStatus(), 0) << "the x and the line end are read by the pause";
}

// A message names the path as its characters, at a Windows console too:
// wine makes the pseudo-terminal its console, and shows what the program
// writes there in the terminal's UTF-8.
TEST_F(Terminal, MessageShowsAPathInAnyScript) {
  std::string path = tempDir() + "/nosuch_pr\xc3\xb8g.t16";  // "nosuch_prøg.t16"
  Conversation t(path, Conversation::kTerminal, true);
  EXPECT_TRUE(t.waitFor("tiny16: " + path + ": No such file or directory"));
  EXPECT_EQ(t.exitStatus(), 2);
}

// With -W a warning stands on a line of its own on the screen: after the
// output line that it would break, or before the wait for the number that
// the prompt asks for.
TEST_F(Terminal, AWarningWaitsForTheEndOfTheLine) {
  if (windowsTarget()) GTEST_SKIP() << kNoConsole;
  Conversation t("print 2 * (3 + 4) + 5; input 5; print a.", Conversation::kTerminal, false,
                 {"-W"});
  ASSERT_TRUE(t.waitFor("[-Winput-name]\r\n"));
  EXPECT_TRUE(t.waiting());
  t.type("7\n");
  ASSERT_TRUE(t.waitFor("STOP\r\n\r\n\r\n"));
  t.type("\n");
  EXPECT_EQ(t.exitStatus(), 0);
  std::string screen = t.text();
  std::size_t at = screen.find("PRINT 24\n");
  ASSERT_NE(at, std::string::npos) << screen;
  screen.erase(0, at);
  std::size_t group = screen.find(":1:11: warning: ");
  std::size_t input = screen.find(":1:30: warning: ");
  ASSERT_NE(group, std::string::npos) << screen;
  ASSERT_NE(input, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(0, 9), "PRINT 24\n");
  EXPECT_EQ(screen.rfind('\n', group), 8u) << screen;
  EXPECT_EQ(screen.rfind('\n', input), screen.find("INPUT [3] : ") - 1) << screen;
  EXPECT_NE(screen.find("[-Winput-name]\n7\nPRINT 0\n"), std::string::npos) << screen;
}

}  // namespace
