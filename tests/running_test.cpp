// SPDX-License-Identifier: MIT
// How runs start and end: the command line, the source and the console
// failing, the limits, deep nesting, long sources and the examples.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "process.h"

using namespace std::literals;

namespace {

constexpr std::string_view kWrongStart = "\n\n\tNESPRAVNE SPUSTENIE INTERPRETERA!!!";

Outcome runPath(const std::string& path, std::string_view input = "\n") {
  Launch how;
  how.args = {path};
  how.input = input;
  return launch(how);
}

// ---- the command line ----

constexpr std::string_view kUsage =
    "usage: tiny16 [-W | --check] [-Wno-NAME]... [--trace[=json]] [--trace-file=PATH] "
    "[-fdiagnostics-column-unit=UNIT] [--] PROGRAM\n";

// Each wrong start is refused at once, with standard input held open.
TEST(CommandLine, WrongStartsAreRefusedWithoutWaiting) {
  std::string path = writeTemp("print 1.");
  const std::string kinds = "; tiny16 --help lists the kinds of warning";
  // The arguments, and the line that names the option not understood.
  const std::vector<std::pair<std::vector<std::string>, std::string>> starts = {
      {{}, ""},
      {{path, path}, ""},
      {{path, "x", "y"}, ""},
      {{"-x", path}, "tiny16: unknown option '-x'\n"},
      {{"--nonsense", path}, "tiny16: unknown option '--nonsense'\n"},
      {{"-Wno-nonsense", path}, "tiny16: unknown option '-Wno-nonsense'" + kinds + "\n"},
      {{"-Wnonsense", path}, "tiny16: unknown option '-Wnonsense'" + kinds + "\n"},
      {{"-fdiagnostics-column-unit=utf-8", path},
       "tiny16: unknown option '-fdiagnostics-column-unit=utf-8'; the units are display, "
       "byte and utf-16\n"},
      {{"-fdiagnostics-column-unit", path}, "tiny16: unknown option '-fdiagnostics-column-unit'\n"},
      {{"-W", "--check"}, ""},
      {{"-W", path, path}, ""},
      {{"--", path, path}, ""},
      {{"-W", "--"}, ""}};
  for (const auto& [args, named] : starts) {
    Launch how;
    how.args = args;
    how.keep_stdin_open = true;
    how.seconds = 5;
    Outcome o = launch(how);
    std::string shown =
        args.empty() ? "(none)" : args[0] + " ... (" + std::to_string(args.size()) + ")";
    EXPECT_FALSE(o.timed_out) << shown;
    EXPECT_EQ(o.out, native(kWrongStart)) << shown;
    EXPECT_EQ(o.err, native(named + std::string(kUsage))) << shown;
    EXPECT_EQ(o.status, 1) << shown;
  }
}

// The options, on a program whose "," repeats the 1 before it, where the
// program then ends: one warning, and under it another at the same place.
TEST(CommandLine, Options) {
  const std::string unknown =
      ":1:8: warning: ',' is not a character of the language; it repeats "
      "'1'; statements are separated by ';' [-Wunknown-char]\n";
  const std::string early =
      ":1:8: warning: the program ends at '1': only a ';' goes on from the "
      "statement before [-Wearly-end]\n";
  const std::string ran = "PRINT 1\nSTOP\n\n\n";
  struct {
    std::vector<std::string> args;  // P is the program
    std::string out, err;           // in err, each line after the path P
    int status;
  } cases[] = {
      {{"P"}, ran, "", 0},
      {{"-W", "P"}, ran, unknown, 0},
      {{"--warnings", "P"}, ran, unknown, 0},
      {{"-W", "--", "P"}, ran, unknown, 0},
      {{"-Wno-unknown-char", "-W", "P"}, ran, early, 0},
      {{"-W", "-Wno-unknown-char", "-Wunknown-char", "P"}, ran, unknown, 0},
      {{"-Wno-unknown-char", "P"}, ran, "", 0},
      {{"--check", "P"}, "", unknown, 5},
      {{"--check", "-Wno-unknown-char", "-Wno-early-end", "P"}, "", "", 0},
      {{"--version"}, "tiny16 1.0\n", "", 0},
      {{"-W", "--version", "P"}, "tiny16 1.0\n", "", 0},
  };
  std::string path = writeTemp("print 1,.");
  for (const auto& c : cases) {
    Launch how;
    for (const std::string& a : c.args) how.args.push_back(a == "P" ? path : a);
    how.input = "\n\n";
    Outcome o = launch(how);
    std::string err;
    for (std::size_t at = 0; at < c.err.size();) {
      std::size_t end = c.err.find('\n', at) + 1;
      err += path + c.err.substr(at, end - at);
      at = end;
    }
    std::string shown = c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
    EXPECT_EQ(o.out, native(c.out)) << shown;
    EXPECT_EQ(o.err, native(err)) << shown;
    EXPECT_EQ(o.status, c.status) << shown;
  }
}

TEST(CommandLine, HelpGoesToStandardOutput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-W", "--help", "x.t16"}}) {
    Launch how;
    how.args = args;
    Outcome o = launch(how);
    EXPECT_EQ(o.out.substr(0, native(kUsage).size()), native(kUsage));
    EXPECT_NE(o.out.find("--check"), std::string::npos);
    EXPECT_NE(o.out.find("unknown-char"), std::string::npos);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
}

// A lone argument is the program, whatever it looks like; after "--" too.
TEST(CommandLine, AnOptionsNameAloneIsTheProgram) {
  std::string dir = tempDir() + "/named";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (const char* name : {"-W", "--check", "--", "--help", "-"}) {
    std::ofstream(dir + "/" + name) << "print " << std::strlen(name) << ".";
  }
  struct {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {{{"-W"}, "2"},           {{"--check"}, "7"}, {{"--"}, "2"},
               {{"--", "--help"}, "6"}, {{"-"}, "1"},       {{"-W", "--", "-"}, "1"}};
  for (const auto& c : cases) {
    Launch how;
    how.args = c.args;
    how.cwd = dir;
    how.input = "\n\n";
    Outcome o = launch(how);
    EXPECT_EQ(o.out, native("PRINT " + c.printed + "\nSTOP\n\n\n")) << c.args.back();
    EXPECT_EQ(o.err, "") << c.args.back();
    EXPECT_EQ(o.status, 0) << c.args.back();
  }
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, SourceThatCannotBeOpened) {
  struct {
    std::string path, reason;
  } cases[] = {{tempDir() + "/missing.t16", "No such file or directory"},
               {tempDir(), "Is a directory"}};
  for (const auto& c : cases) {
    Launch how;
    how.args = {c.path};
    how.keep_stdin_open = true;
    how.seconds = 5;
    Outcome o = launch(how);
    EXPECT_FALSE(o.timed_out) << "no closing pause after a failed open";
    EXPECT_EQ(o.out, native(""));
    EXPECT_EQ(o.err, native("tiny16: " + c.path + ": " + c.reason + "\n"));
    EXPECT_EQ(o.status, 2);
  }
}

// A path in another script opens, and a message shows it as it was given:
// bytes on POSIX, UTF-16 turned into UTF-8 on Windows.
TEST(CommandLine, PathsInAnyScript) {
  std::string dir = tempDir() + "/p\xc5\x99\xc3\xadklady";  // "příklady"
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string path = dir +
                     "/\xc3\xba\xc4\x8d"
                     "et.t16";  // "účet.t16"
  std::ofstream(path) << "print 5.";
  Outcome o = runPath(path);
  EXPECT_EQ(o.out, native("PRINT 5\nSTOP\n\n\n"));
  EXPECT_EQ(o.status, 0);
  std::string missing = dir +
                        "/\xc5\xbe\xc3\xa1"
                        "dn\xc3\xbd.t16";  // "žádný.t16"
  o = runPath(missing);
  EXPECT_EQ(o.err, native("tiny16: " + missing + ": No such file or directory\n"));
  EXPECT_EQ(o.status, 2);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// Windows splits a command line where "" stands in quotes in ways of its
// own, and so do its C runtimes; the words are always the system's.
TEST(CommandLine, QuotesAreSplitAsTheSystemSplitsThem) {
  if (!windowsTarget()) GTEST_SKIP() << "the quotes of a command line are Windows' own";
  std::string exe = "Z:" + targetBinary();
  for (char& c : exe)
    if (c == '/') c = '\\';
  struct {
    const char* words;
    std::string err;
    int status;
  } cases[] = {
      {"\"a\"\"b c\"", native(std::string(kUsage)), 1},  // a"b, c
      {"\"a\"\"b\" c", "tiny16: a\"b c: ", 2},           // a"b c
  };
  for (const auto& c : cases) {
    std::string dir = tempDir();
    std::ofstream(dir + "/quotes.bat", std::ios::binary)
        << "@\"" << exe << "\" " << c.words << "\r\n";
    Launch how;
    how.program = "wine";
    how.args = {"cmd", "/c", "quotes.bat"};
    how.cwd = dir;
    Outcome o = launch(how);
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << c.words;
    EXPECT_EQ(o.status, c.status) << c.words;
  }
}

// wine reads a Unix pipe that is named by a path as if it were a file.
constexpr const char* kWinePipes = "wine does not read a pipe named by its path as Windows would";

TEST(CommandLine, SourceFromAPipe) {
  if (windowsTarget()) GTEST_SKIP() << kWinePipes;
  Launch how;
  how.program = "/bin/bash";
  how.args = {"-c", "exec " + shellCommand() + " <(printf 'print 1 + 1.')"};
  Outcome o = launch(how);
  EXPECT_EQ(o.out, native("PRINT 2\nSTOP\n\n\n"));
  EXPECT_EQ(o.status, 0);
}

// A pipe that delivers the source in pieces, with pauses between them,
// cutting through a name, a number and a comment.
TEST(CommandLine, SourceFromASlowPipe) {
  if (windowsTarget()) GTEST_SKIP() << kWinePipes;
  Launch how;
  how.program = "/bin/bash";
  how.args = {"-c", "exec " + shellCommand() +
                        " <(printf 'ab = 12'; sleep 0.2; printf '34; \\047no'; sleep 0.2;"
                        " printf 'te\\047 print a'; sleep 0.2; printf 'b + 1.')"};
  Outcome o = launch(how);
  EXPECT_EQ(o.out, native("ab[0] = 1234\nPRINT 1235\nSTOP\n\n\n"));
  EXPECT_EQ(o.status, 0);
}

// What was written is out before a read of the source that may wait: the
// program that writes the source may be waiting to see it.
TEST(CommandLine, OutputGoesOutBeforeTheSourceIsWaitedFor) {
  if (windowsTarget()) GTEST_SKIP() << kWinePipes;
  std::string fifo = tempDir() + "/slow-source";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Conversation t(fifo, Conversation::kPipes, true);
  int source = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(source, 0);
  ASSERT_EQ(write(source, "print 1;", 8), 8);
  EXPECT_TRUE(t.waitFor("PRINT 1\n", std::chrono::seconds(5)));
  ASSERT_EQ(write(source, " print 2.", 9), 9);
  close(source);
  ASSERT_TRUE(t.waitFor("PRINT 2\nSTOP\n\n\n"));
  t.type("\n\n");
  EXPECT_EQ(t.exitStatus(), 0);
  unlink(fifo.c_str());
}

// The place of a limit is that of the text as the run read it, though the
// part read before a wait for input changed meanwhile.
TEST(Faults, APlaceIsThatOfTheTextReadThoughTheFileChanged) {
  std::string source = "input a;\n'" + std::string(70000, '\n') + "'\nabcdefghij = 1.";
  std::string path = writeTemp(source);
  Conversation t(path, Conversation::kPipes, true);
  ASSERT_TRUE(t.waitFor("INPUT a[0] : "));
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f << std::string(60000, ' ');
  }
  t.type("1\n");
  ASSERT_TRUE(t.waitFor("name too long"));
  EXPECT_NE(t.text().find(":70003:1: error: name too long: abcdefg"), std::string::npos)
      << t.text();
  EXPECT_EQ(t.exitStatus(), 4);
}

// ---- the source and the console failing ----

// The reason is in tiny16's own words, the same whatever the C library.
TEST(Faults, ReadErrorOnTheSourceEndsTheTextAndTheStatusTellsIt) {
  if (windowsTarget()) GTEST_SKIP() << "the read error comes from Linux's /proc/self/mem";
  Outcome o = runPath("/proc/self/mem");
  EXPECT_EQ(o.out, native("STOP\n\n\n"));
  EXPECT_EQ(o.err, native("tiny16: /proc/self/mem: Input/output error\n"));
  EXPECT_EQ(o.status, 2);
}

// A read that fails past the program's end, where only -W and the check
// look, ends the look and nothing else: the status is the run's. One that
// fails within the program ends the text there, with status 2, in all three.
TEST(Faults, ReadErrorPastTheProgramIsNoErrorOfTheRun) {
  if (underEmulation() || windowsTarget())
    GTEST_SKIP() << "preloads a library into the native binary";
  struct {
    const char* what;
    std::string source;
    int status;
  } cases[] = {
      {"after the end", "print 1. ;" + std::string(70000, ' ') + "x", 0},
      {"within the program", "print 1;" + std::string(70000, ' ') + "print 2.", 2},
  };
  for (const auto& c : cases) {
    std::string path = writeTemp(c.source);
    for (const char* option : {"", "-W", "--check"}) {
      Launch how;
      how.program = "/bin/bash";
      how.args = {"-c", std::string("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=") +
                            TINY16_READ_FAILS + " TINY16_READ_FAILS_AFTER=65536 exec " +
                            shellCommand() + " " + option + " " + path};
      how.input = "\n\n";
      Outcome o = launch(how);
      EXPECT_FALSE(crashed(o)) << c.what << " " << option;
      int status = c.status == 0 && std::string(option) == "--check" ? 0 : c.status;
      EXPECT_EQ(o.status, status) << c.what << " " << option << ": " << o.err;
      EXPECT_EQ(o.err.find("tiny16: ") != std::string::npos &&
                    o.err.find("Input/output error") != std::string::npos,
                c.status == 2)
          << c.what << " " << option << ": " << o.err;
    }
  }
}

TEST(Faults, StandardOutputThatCannotBeWritten) {
  std::string path = writeTemp("print 1.");
  struct {
    const char* what;
    Launch how;
    const char* reason;
  } cases[] = {{"full", {}, "No space left on device"},
               {"closed", {}, "Bad file descriptor"},
               {"unread pipe", {}, "Broken pipe"}};
  cases[0].how.stdout_path = "/dev/full";
  cases[1].how.close_stdout = true;
  cases[2].how.break_pipe = true;
  for (auto& c : cases) {
    c.how.args = {path};
    c.how.input = "\n\n";
    Outcome o = launch(c.how);
    EXPECT_FALSE(crashed(o)) << c.what;
    EXPECT_EQ(o.err, native("tiny16: standard output: "s + c.reason + "\n")) << c.what;
    EXPECT_EQ(o.status, 2) << c.what;
  }
}

// A wrong start writes its line to standard output first, and --help and
// --version write there alone: where that fails, the run ends in 2 with the
// failed write's message, not in 1 or 0 with the usage.
TEST(Faults, StartsThatWriteToAClosedStandardOutput) {
  std::string path = writeTemp("print 1.");
  const std::vector<std::vector<std::string>> starts = {
      {}, {path, path}, {"--nonsense", path}, {"--help"}, {"--version"}};
  for (const auto& args : starts) {
    Launch how;
    how.args = args;
    how.close_stdout = true;
    how.seconds = 5;
    Outcome o = launch(how);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_FALSE(crashed(o)) << shown;
    EXPECT_EQ(o.err, native("tiny16: standard output: Bad file descriptor\n")) << shown;
    EXPECT_EQ(o.status, 2) << shown;
  }
}

// The source is long enough that reading standard input where the source
// stands would find more of it.
TEST(Faults, ClosedStandardInputIsItsEnd) {
  Launch how;
  how.args = {writeTemp("a = 3; input a; print a." + std::string(70000, ' ') + "12345\n")};
  how.close_stdin = true;
  Outcome o = launch(how);
  EXPECT_EQ(o.out, native("a[0] = 3\nINPUT a[0] : PRINT 3\nSTOP\n\n\n"));
  EXPECT_EQ(o.status, 0);
}

// Whatever ends a run early, what was written before it is all there, in a
// file as in a pipe.
TEST(Faults, EarlyEndsDeliverEverythingWrittenBefore) {
  std::string lots;
  for (int i = 0; i < 20000; ++i) lots += "a = a + 1;\r\n";
  std::string expected;
  for (int i = 1; i <= 20000; ++i)
    expected += "a[0] = " + std::to_string(static_cast<short>(i)) + "\n";
  struct {
    const char* what;
    std::string tail, out, err;
    int status;
  } cases[] = {
      {"divide", "print a / 0.", "PRINT ", "Divide error\r\n", 3},
      {"name", "abcdefgh = 1.", "",
       ":20001:1: error: name too long: abcdefgh (at most 7 characters)\n", 4},
      {"nesting", "print " + std::string(1100000, '(') + "1.", "PRINT ",
       ":20001:1048583: error: expression nested too deeply (limit is 1048576)\n", 4},
  };
  for (const auto& c : cases) {
    std::string path = writeTemp(lots + c.tail);
    std::string err = c.status == 4 ? path + c.err : c.err;
    for (bool to_file : {false, true}) {
      Launch how;
      how.args = {path};
      how.keep_stdin_open = true;  // an early end has no closing pause to wait in
      how.seconds = 20;
      if (to_file) how.stdout_path = tempDir() + "/out.txt";
      Outcome o = launch(how);
      EXPECT_FALSE(o.timed_out) << c.what;
      EXPECT_EQ(o.out, native(expected + c.out))
          << c.what << (to_file ? " to a file" : " to a pipe");
      EXPECT_EQ(o.err, native(err)) << c.what;
      EXPECT_EQ(o.status, c.status) << c.what;
    }
    unlink(path.c_str());
  }
  unlink((tempDir() + "/out.txt").c_str());
}

// ---- limits: 100 names, 100 constants ----

// One name a line: the hundred and first stands on line 101.
TEST(Limits, HundredNamesFitAndTheNextEndsTheRun) {
  std::string source, out;
  for (int i = 0; i < 100; ++i) {
    source += "n" + std::to_string(i) + " = 0;\r\n";
    out += "n" + std::to_string(i) + "[" + std::to_string(i) + "] = 0\n";
  }
  Outcome fits = runSource(source + "n99 = n0.", "\n");
  EXPECT_EQ(fits.out, native(out + "n99[99] = 0\nSTOP\n\n\n"));
  EXPECT_EQ(fits.status, 0);
  Outcome over = runSource(source + "n100 = 1.", "\n");
  EXPECT_EQ(over.out, native(out));
  EXPECT_EQ(over.err, native("program.t16:101:1: error: too many names: n100 (limit is 100)\n"));
  EXPECT_EQ(over.status, 4);
}

TEST(Limits, HundredConstantsFitAndTheNextEndsTheRun) {
  std::string source, out;
  for (int i = 0; i < 100; ++i) {
    source += "a = " + std::to_string(1000 + i) + ";";
    out += "a[0] = " + std::to_string(1000 + i) + "\n";
  }
  Outcome fits = runSource(source + "a = 01099 + 66536.", "\n");  // both already entered
  EXPECT_EQ(fits.out, native(out + "a[0] = 2099\nSTOP\n\n\n"));
  Outcome over = runSource(source + "a = 00000000000000000000000000000000000007.", "\n");
  EXPECT_EQ(over.out, native(out));
  EXPECT_EQ(
      over.err,
      native("program.t16:1:905: error: too many constants: 00000000000000000000000000000000..."
             " (limit is 100)\n"));
  EXPECT_EQ(over.status, 4);
}

// ---- nesting: a million parentheses on a stock stack, as a user ----

TEST(Nesting, MillionParenthesesInBothShapes) {
  const int n = 500000;
  std::string nested = "print " + std::string(n, '(') + "1" + std::string(n, ')') + ".";
  std::string sum = "print ";
  for (int i = 0; i < n; ++i) sum += i ? "+(1)" : "(1)";
  sum += ".";
  struct {
    const char* what;
    std::string source, out;
  } cases[] = {
      {"nested", nested, "PRINT 1\nSTOP\n\n\n"},
      {"sum of groups", sum, "PRINT " + std::to_string(static_cast<short>(n)) + "\nSTOP\n\n\n"}};
  for (const auto& c : cases) {
    Launch how;
    how.args = {writeTemp(c.source)};
    how.input = "\n\n";
    how.as_user = !windowsTarget();  // a Windows stack does not depend on the limit
    how.seconds = 120;
    Outcome o = launch(how);
    EXPECT_FALSE(crashed(o)) << c.what << ": signal " << o.signal << ", status " << o.status;
    EXPECT_EQ(o.out, native(c.out)) << c.what;
    EXPECT_EQ(o.err, native("")) << c.what;
    unlink(how.args[0].c_str());
  }
}

// Every walk reaches the one bound: the plain run, and each that watches it.
TEST(Nesting, OnePastTheBound) {
  const std::size_t limit = 1 << 20;
  std::vector<std::vector<std::string>> watched = {{}, {"-W"}, {"--check"}};
  // The trace of a million levels, some ten million lines, is left to the
  // machine itself: under an emulator it would take minutes.
  if (!underEmulation()) {
    std::string none = "--trace-file=" + std::string(windowsTarget() ? "NUL" : "/dev/null");
    watched.push_back({"--trace=json", none});
    watched.push_back({"-W", "--trace", none});
    watched.push_back({"--check", "--trace=json", none});
  }
  for (const auto& options : watched) {
    std::string with = "the plain run";
    if (!options.empty()) with = options[0] + (options.size() > 1 ? " " + options[1] : "");
    bool runs = options.empty() || options[0] != "--check";
    for (std::size_t open : {limit, limit + 1}) {
      Launch how;
      how.args = options;
      how.args.push_back(writeTemp("print " + std::string(open, '(') + "7."));
      how.as_user = !windowsTarget();  // a Windows stack does not depend on the limit
      how.seconds = 120;
      Outcome o = launch(how);
      ASSERT_FALSE(crashed(o)) << with << ", " << open << ": signal " << o.signal << ", status "
                               << o.status;
      if (open == limit) {
        EXPECT_EQ(o.out, runs ? native("PRINT 7\nSTOP\n\n\n") : "") << with;
        EXPECT_EQ(o.status, 0) << with;
      } else {
        EXPECT_EQ(o.out, runs ? native("PRINT ") : "") << with;
        EXPECT_EQ(o.err, native(how.args.back() +
                                ":1:1048583: error: expression nested too deeply (limit is "
                                "1048576)\n"))
            << with;
        EXPECT_EQ(o.status, 4) << with;
      }
      unlink(how.args.back().c_str());
    }
  }
}

// The "(" past the bound is placed where it stands, whatever was read
// before it inside the group: here a name and an operator each time.
TEST(Nesting, TheParenthesisPastTheBoundInsideAGroup) {
  std::string source = "print ";
  for (std::size_t i = 0; i <= std::size_t{1} << 20; ++i) source += "(a+";
  Launch how;
  how.args = {writeTemp(source + "1.")};
  how.as_user = !windowsTarget();
  how.seconds = 120;
  Outcome o = launch(how);
  ASSERT_FALSE(crashed(o)) << "signal " << o.signal << ", status " << o.status;
  EXPECT_EQ(o.err, native(how.args[0] +
                          ":1:3145735: error: expression nested too deeply (limit is 1048576)\n"));
  EXPECT_EQ(o.status, 4);
  unlink(how.args[0].c_str());
}

// Where no thread can be had (a limit on processes, common in containers),
// the bound is still what the stack allows: at the usual limit of 8 MiB, on
// the reserved stack, or on the main thread's as far as it can grow.
TEST(Nesting, NoThreadToBeHad) {
  if (underEmulation() || windowsTarget()) GTEST_SKIP() << "the emulator needs threads of its own";
#ifdef TINY16_SANITIZED
  GTEST_SKIP() << "the sanitizers need threads of their own";
#else
  struct {
    std::size_t open;
    const char* out;
  } cases[] = {{3, "PRINT 1\nSTOP\n\n\n"}, {30000, "PRINT 1\nSTOP\n\n\n"}};
  for (const auto& c : cases) {
    Launch how;
    how.args = {writeTemp("print " + std::string(c.open, '(') + "1.")};
    how.as_user = true;
    how.processes = 1;
    how.seconds = 60;
    Outcome o = launch(how);
    ASSERT_FALSE(crashed(o)) << c.open << ": signal " << o.signal << ", status " << o.status;
    EXPECT_EQ(o.out, c.out) << c.open;
    EXPECT_EQ(o.err, "") << c.open;
    EXPECT_EQ(o.status, 0) << c.open;
    unlink(how.args[0].c_str());
  }
#endif
}

// Where the reserved stack cannot be had, the bound is what the stack that
// can be had holds, and past it the run ends the same clean way.
TEST(Nesting, SmallerStackSmallerBound) {
  if (underEmulation()) GTEST_SKIP() << "the emulator itself needs more address space than this";
#ifdef TINY16_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  struct {
    std::size_t open;
    int status;
  } cases[] = {{200000, 0}, {600000, 4}};
  for (const auto& c : cases) {
    Launch how;
    how.args = {writeTemp("print " + std::string(c.open, '(') + "1.")};
    how.address_space_kib = 128 * 1024;
    Outcome o = launch(how);
    ASSERT_FALSE(crashed(o)) << c.open << ": signal " << o.signal << ", status " << o.status;
    EXPECT_EQ(o.status, c.status) << c.open;
    if (c.status == 4) {
      // The "(" one past the bound in force stands at column 7 + the bound.
      std::size_t at = o.err.find("(limit is ");
      ASSERT_NE(at, std::string::npos) << o.err;
      long limit = std::strtol(o.err.c_str() + at + 10, nullptr, 10);
      EXPECT_GE(limit, 200000);
      EXPECT_LT(limit, 1 << 20);
      EXPECT_EQ(o.err, native(how.args[0] + ":1:" + std::to_string(limit + 7) +
                              ": error: expression nested too deeply (limit is " +
                              std::to_string(limit) + ")\n"));
      EXPECT_EQ(o.out, native("PRINT "));
    }
    unlink(how.args[0].c_str());
  }
}

// Under an address space so small that no stack can be reserved for the
// program, the bound is what the stack it runs on really holds, and a deep
// expression still ends cleanly. The binary is linked statically, so that
// the loader fits; a limit at which even "print 1." cannot start is passed by.
TEST(Nesting, NeverACrashUnderATightAddressSpace) {
#ifdef TINY16_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#else
  std::string one = writeTemp("print 1.");
  std::string deep = writeTemp("print " + std::string(100000, '(') + "1.");
  int tried = 0;
  for (long kib = 1200; kib <= 4000; kib += 200) {
    Launch how;
    how.program = TINY16_STATIC_EXE;
    how.address_space_kib = kib;
    how.args = {one};
    if (launch(how).status != 0) continue;
    how.args = {deep};
    Outcome o = launch(how);
    ++tried;
    EXPECT_FALSE(crashed(o)) << kib << " KiB: signal " << o.signal << ", status " << o.status;
    EXPECT_EQ(o.status, 4) << kib << " KiB: " << o.err;
  }
  EXPECT_GT(tried, 0) << "no limit let the program start";
#endif
}

// The bookkeeping of the warnings grows with the nesting reached: wherever
// the address space lets the program run, the check reads it through and -W
// warns, whatever stack was reserved for the nesting bound.
TEST(Check, WorksWhereverTheRunWorksUnderATightAddressSpace) {
  if (underEmulation()) GTEST_SKIP() << "runs the native binary, linked statically";
#ifdef TINY16_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#else
  std::string program = writeTemp("a = 1; print a.");
  std::string warned = writeTemp("a = 1; print 2 * (a + 1) + 5.");
  std::vector<long> limits;
  for (long kib = 3000; kib <= 64000; kib += 3000) limits.push_back(kib);
  for (long mib : {90, 260, 300, 400, 430}) limits.push_back(mib * 1024);
  int ran = 0;
  for (long kib : limits) {
    Launch how;
    how.program = TINY16_STATIC_EXE;
    how.address_space_kib = kib;
    how.args = {program};
    how.input = "\n\n";
    if (launch(how).status != 0) continue;
    ++ran;
    how.args = {"--check", program};
    Outcome o = launch(how);
    EXPECT_FALSE(crashed(o)) << kib << " KiB: signal " << o.signal << ", status " << o.status;
    EXPECT_EQ(o.out, "") << kib << " KiB";
    EXPECT_EQ(o.status, 0) << kib << " KiB: " << o.err;
    EXPECT_EQ(o.err, "") << kib << " KiB";
    how.args = {"-W", warned};
    o = launch(how);
    EXPECT_EQ(o.status, 0) << kib << " KiB: " << o.err;
    EXPECT_NE(o.err.find("[-Wgroup]"), std::string::npos) << kib << " KiB: " << o.err;
  }
  EXPECT_GT(ran, 0) << "no limit let the program run";
#endif
}

// A deep expression's stack goes back to the system once it has ended.
TEST(Nesting, StackMemoryGoesBackAfterTheExpression) {
  if (underEmulation()) GTEST_SKIP() << "reads the memory of a native process in Linux's /proc";
  Conversation t("print " + std::string(500000, '(') + "1; input a.", Conversation::kPipes);
  ASSERT_TRUE(t.waitFor("PRINT 1\nINPUT a[0] : ", std::chrono::seconds(60)));
  std::string status = readFile("/proc/" + std::to_string(t.pid()) + "/status");
  auto kib = [&](const char* field) {
    std::size_t at = status.find(field);
    return at == std::string::npos
               ? 0L
               : std::strtol(status.c_str() + at + std::strlen(field), nullptr, 10);
  };
  long peak = kib("VmHWM:"), now = kib("VmRSS:");
  EXPECT_GT(peak, 16 * 1024) << "the expression should have taken stack";
  EXPECT_LT(now, peak / 2) << "peak " << peak << " KiB, now " << now << " KiB";
  t.type("1\n\n");
  EXPECT_EQ(t.exitStatus(), 0);
}

// ---- driven through pipes: each prompt is there before its answer is due ----

TEST(Pipes, EachPromptArrivesBeforeItsAnswer) {
  Conversation t("input a; print a * 2; input b; print a + b.", Conversation::kPipes);
  ASSERT_TRUE(t.waitFor("INPUT a[0] : "));
  EXPECT_TRUE(t.waiting());
  t.type("20\n");
  ASSERT_TRUE(t.waitFor("PRINT 40\nINPUT b[1] : "));
  EXPECT_TRUE(t.waiting());
  t.type("2\n");
  ASSERT_TRUE(t.waitFor("PRINT 22\nSTOP\n\n\n"));
  EXPECT_TRUE(t.waiting()) << "the closing pause";
  t.type("\n");
  EXPECT_EQ(t.exitStatus(), 0);
}

// A run that is found ended keeps its status, and nothing is sent to its
// pid after; typing to it fails, and the tests go on.
TEST(Pipes, ARunFoundEndedKeepsItsStatus) {
  Conversation t("print 1 / 0.", Conversation::kPipes);
  ASSERT_TRUE(t.waitFor("Divide error"));
  EXPECT_FALSE(t.waiting());
  EXPECT_FALSE(t.type("1\n"));
  EXPECT_EQ(t.exitStatus(), 3);
}

// ---- long sources: every symbol kind across the edge of a read block ----

TEST(LongSources, SymbolsAcrossBlockEdges) {
  const std::string tail = "abc = 12345; 'comment' d = abc\r\n - 5; print d.";
  const std::string out = "abc[0] = 12345\nd[1] = 12340\nPRINT 12340\nSTOP\n\n\n";
  for (std::size_t pad = 65536 - tail.size() - 2; pad <= 65536 + 2; ++pad) {
    Outcome o = runSource(std::string(pad, ' ') + tail, "\n");
    ASSERT_EQ(o.out, native(out)) << "after " << pad << " blanks";
  }
  for (std::size_t pad = 65536 - 40; pad <= 65536 + 2; ++pad) {
    Outcome o = runSource("'" + std::string(pad, 'x') + "'" + tail, "\n");
    ASSERT_EQ(o.out, native(out)) << "after a comment of " << pad;
  }
}

// A file's blocks are counted only when a place is asked for, by reading its
// text again; a pipe's as they are left. The places agree, past a byte
// order mark, many blocks and a tab, and past a UTF-8 character that the
// edge of a block cuts, whole or cut short.
TEST(LongSources, PlacesInAFileAndOnAPipeAlike) {
  std::string lines;
  for (int i = 0; i < 70000; ++i) lines += i % 3 == 0 ? "'note'\r\n" : "\r\n";
  const std::string tail = "a = 1;\t abcdefgh.";
  const std::string at = ": error: name too long: abcdefgh (at most 7 characters)\n";
  const struct {
    std::string source, place;
  } cases[] = {
      {"\xef\xbb\xbf" + lines + tail, ":70001:10"},
      {"'" + std::string(65534, 'x') + "\xc3\xa9'\n" + tail, ":2:10"},
      {"'" + std::string(65533, 'x') + "\xf0\x9f\x98\x80' " + tail, ":1:65554"},
      {"'" + std::string(65534, 'x') + "\xe2\x82' " + tail, ":1:65554"},
  };
  for (const auto& c : cases) {
    std::string path = writeTemp(c.source);
    Outcome file = runPath(path);
    EXPECT_EQ(file.out, native("a[0] = 1\n"));
    EXPECT_EQ(file.err, native(path + c.place + at));
    EXPECT_EQ(file.status, 4);
    if (windowsTarget()) continue;
    Launch how;
    how.program = "/bin/bash";
    how.args = {"-c", "exec " + shellCommand() + " <(cat '" + path + "')"};
    Outcome pipe = launch(how);
    EXPECT_EQ(pipe.out, native("a[0] = 1\n"));
    EXPECT_EQ(pipe.err.substr(pipe.err.find(c.place + ":")), native(c.place + at));
    EXPECT_EQ(pipe.status, 4);
  }
  if (windowsTarget()) GTEST_SKIP() << kWinePipes;
}

TEST(LongSources, CommentOverManyBlocks) {
  std::string big = "a = 1; '";
  for (int i = 0; i < 40000; ++i) big += "a comment line, with = and ; and ( in it\r\n";
  big += "' print a.";
  Outcome o = runSource(big, "\n");
  EXPECT_EQ(o.out, native("a[0] = 1\nPRINT 1\nSTOP\n\n\n"));
}

// ---- columns: as the screen shows the line, or in bytes ----

// Each source warns first at the '+' of "a + 1." (the '=' it stands for),
// after what comes before it on the line: its column on the screen, as GCC
// counts it; 1 plus the bytes before it with -fdiagnostics-column-unit=byte;
// 1 plus the UTF-16 code units before it, a tab one, with =utf-16.
// The places agree in a file and through a pipe, whose blocks are counted
// as they are left.
TEST(Columns, DisplayByteAndUtf16Units) {
  const std::string edge(65534, 'x');  // after "'", the next byte is the block's last
  const struct {
    const char* name;
    std::string source;
    std::string display, byte, units;
  } cases[] = {
      {"Ascii", "a + 1.", "1:3", "1:3", "1:3"},
      {"TabToTheNextStop", "'\t' a + 1.", "1:13", "1:7", "1:7"},
      {"TabAfterTwo", "'ab\t' a + 1.", "1:13", "1:9", "1:9"},
      {"WideCharacters", "'\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e' a + 1.", "1:12", "1:15", "1:9"},
      {"FullwidthLetters", "'\xef\xbc\xa1\xef\xbc\xa2' a + 1.", "1:10", "1:12", "1:8"},
      {"Emoji", "'\xf0\x9f\x98\x80' a + 1.", "1:8", "1:10", "1:8"},
      {"CombiningAcute", "'e\xcc\x81' a + 1.", "1:7", "1:9", "1:8"},
      {"ZeroWidthSpace", "'\xe2\x80\x8b' a + 1.", "1:6", "1:9", "1:7"},
      {"NarrowLetter", "'\xc3\xa9' a + 1.", "1:7", "1:8", "1:7"},
      {"AmbiguousIsNarrow", "'\xe2\x82\xac' a + 1.", "1:7", "1:9", "1:7"},
      {"InvalidByte", "'\xff' a + 1.", "1:7", "1:7", "1:7"},
      {"WideCutShortIsItsBytes", "'\xe6\x97' a + 1.", "1:8", "1:8", "1:7"},
      {"CarriageReturn", "'\r' a + 1.", "1:6", "1:7", "1:6"},
      {"ByteOrderMark", "\xef\xbb\xbf'\xe6\x97\xa5' a + 1.", "1:8", "1:12", "1:7"},
      {"WideThenTab", "'\xe6\x97\xa5\t' a + 1.", "1:13", "1:10", "1:8"},
      {"WideOnTheLineBefore", "'\xe6\x97\xa5\xf0\x9f\x98\x80'\na + 1.", "2:3", "2:3", "2:3"},
      {"WideAcrossABlockEdge", "'" + edge + "\xe6\x97\xa5' a + 1.", "1:65542", "1:65543",
       "1:65541"},
      {"EmojiAcrossABlockEdge", "'" + edge.substr(1) + "\xf0\x9f\x98\x80' a + 1.", "1:65541",
       "1:65543", "1:65541"},
  };
  auto placeOf = [](const std::string& err) {  // "L:C" of "PATH:L:C: warning: ..."
    std::size_t end = err.find(": warning: ");
    if (end == std::string::npos || end == 0) return "none in: " + err;
    std::size_t at = err.rfind(':', err.rfind(':', end - 1) - 1) + 1;
    return err.substr(at, end - at);
  };
  for (const auto& c : cases) {
    std::string path = writeTemp(c.source);
    for (const auto& [unit, place] : {std::pair{"", c.display},
                                      {"-fdiagnostics-column-unit=display", c.display},
                                      {"-fdiagnostics-column-unit=byte", c.byte},
                                      {"-fdiagnostics-column-unit=utf-16", c.units}}) {
      std::vector<std::string> args = {"--check", path};
      if (*unit != '\0') args.insert(args.begin(), unit);
      Launch how;
      how.args = args;
      Outcome file = launch(how);
      EXPECT_EQ(placeOf(file.err), place) << c.name << " " << unit;
      EXPECT_EQ(file.status, 5) << c.name << " " << unit;
      if (windowsTarget()) continue;
      Launch piped;
      piped.program = "/bin/bash";
      piped.args = {"-c", "exec " + shellCommand() + " " + unit + " --check <(cat '" + path + "')"};
      EXPECT_EQ(placeOf(launch(piped).err), place) << c.name << " " << unit << " (a pipe)";
    }
  }
}

// The last of the options on the unit holds; with one argument the
// option is the program's name.
TEST(Columns, TheLastUnitHolds) {
  std::string path = writeTemp("'\xe6\x97\xa5' a + 1.");
  Launch how;
  how.args = {"-fdiagnostics-column-unit=byte", "-fdiagnostics-column-unit=display", "--check",
              path};
  EXPECT_NE(launch(how).err.find(".t16:1:8: warning"), std::string::npos);
  how.args = {"-fdiagnostics-column-unit=display", "-fdiagnostics-column-unit=byte", "--check",
              path};
  EXPECT_NE(launch(how).err.find(".t16:1:9: warning"), std::string::npos);
}

// ---- the examples ----

TEST(Examples, EachRunsAsItsTranscriptSays) {
  std::string root = sourceDir();
  ASSERT_FALSE(root.empty());
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(root) + "/examples")) {
    if (entry.path().extension() != ".t16") continue;
    std::filesystem::path base = entry.path();
    base.replace_extension();
    std::string input =
        std::filesystem::exists(base.string() + ".in") ? readFile(base.string() + ".in") : "\n\n";
    Outcome o = runPath(entry.path().string(), input);
    EXPECT_EQ(o.out, native(readFile(base.string() + ".out"))) << entry.path();
    EXPECT_EQ(o.status, 0) << entry.path();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
