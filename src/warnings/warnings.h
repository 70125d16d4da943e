// SPDX-License-Identifier: MIT
// Warnings of the grammar: where a program reads differently from how it
// looks. Two ways of watching the walk: a run with warnings, and the check,
// which reads the program through without running it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "observer/observer.h"

void startStatement();

// -W: the run as ever, warned about.
struct Warnings : Plain {
  static constexpr bool kSeesSymbols = true;

  static void scanned();
  static void enter(Rule r) {
    if (r == kStat) startStatement();
  }
  static void operatorAhead();
  // A result that does not fit in 16 bits is warned about where its operator stood.
  static void operation(SYMBOLS op, Value v1, Value v2, Value v) {
    std::int32_t a = v1, b = v2;
    std::int32_t exact = op == SADD ? a + b : op == SSUB ? a - b : op == SMUL ? a * b : v;
    if (exact != v) wrappedTo(op, v1, v2, exact);
  }
  static void wrappedTo(SYMBOLS op, Value v1, Value v2, std::int32_t exact);
  static void openGroup();
  static void groupDone();
  static void closeGroup(Value);
  static void noOperand();
  static void afterName(std::uint16_t adr);
  static void afterInput();
  // Warnings held on a stream shared with the output go out at its line's end.
  static void assigned(std::uint16_t, Value) { outputLineEnded(); }
  static void printed(Value) { outputLineEnded(); }
  static bool readNumber(Value& v) { return readNumberWarned(v); }
  static void input(std::uint16_t adr, bool read, Value v);
  static void sequenceEnded();
  static void programEnded();
  [[noreturn]] static void divideError(Value v1, Value v2);
};

// --check: nothing is written or read, and a division that would end the
// run goes on with 0, warned about where its divisor is the number 0.
struct Check : Warnings {
  static constexpr bool kRuns = false;

  static void operation(SYMBOLS, Value, Value, Value) {}
  static void assigned(std::uint16_t, Value) {}
  static void printed(Value) {}
  static void input(std::uint16_t, bool, Value) {}
  static void divideError(Value v1, Value v2);
};

// The bookkeeping for expressions of up to depth_limit open "(": false if
// its memory cannot be had.
bool holdWarnings(std::size_t depth_limit);
void resetWarnings();  // back to the state of a fresh process
