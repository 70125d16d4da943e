// SPDX-License-Identifier: MIT
// tiny16-judge: programs run by tiny16 against the output expected of them,
// and other interpreters of the language against tiny16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "judge/process.h"

enum class Compare { kExact, kLines, kTokens };
enum class Format { kText, kTap, kJunit, kGradescope };

// One run to judge: a program, its input, what it should write and end with.
struct Case {
  std::string name;                                    // as the reports show it
  std::string program;                                 // the path of the .t16
  std::string input_path, expected_path, status_path;  // empty where absent
  std::string input, expected;
  int status = 0;
  std::string failure;  // why the case could not be read, empty where it was
};

// What judging one case found.
struct Verdict {
  const Case* c = nullptr;
  bool passed = false;
  bool broken = false;                  // the case or the run could not be had
  std::string reason;                   // one line: "wrong answer at line 4", "time limit (10 s)"
  std::vector<std::string> detail;      // the lines that say why, for a person
  std::string expected_line, got_line;  // the first that differ, shown as text
  long line = 0;                        // its number, 0 where no line differs
  double seconds = 0;
};

extern std::vector<std::string> tiny16;  // the command that runs the reference
extern Compare compare;
extern Limits limits;
extern double points;  // a case, for Gradescope

// The cases of one PATH of the command line: a folder of programs, a
// program with a folder of cases, or (program non-empty) one program against
// every case found under a folder. False with message set where the PATH
// itself cannot be read.
bool gatherCases(const std::string& path, const std::string& program, std::vector<Case>& cases,
                 std::string& message);
Verdict judgeCase(const Case& c);
void report(Format f, const std::vector<Verdict>& verdicts, double seconds);

// --against: generated programs run by both commands until one differs.
struct Against {
  std::vector<std::string> command;
  std::uint64_t seed = 0;
  long programs = 1000;
  double seconds = 60;
  std::string keep;  // a folder for the case found, or empty
  bool trace_too = false;
};
int against(const Against& a);

// One generated program and its input; the same seed gives the same bytes
// on every machine.
struct Generated {
  std::string program, input;
};
Generated generate(std::uint64_t seed);

// Shown as text: valid UTF-8 as it is, a tab as it is, every other control
// byte and every byte outside UTF-8 as \xNN (a backslash stays as it is, so
// that a Windows path reads as one).
std::string shown(const std::string& bytes);
