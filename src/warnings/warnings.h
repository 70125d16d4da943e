// SPDX-License-Identifier: MIT
// Warnings of the grammar: where a program reads differently from how it
// looks. Two ways of watching the walk: a run with warnings, and the check,
// which reads the program through without running it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "observer/observer.h"

// -W: the run as ever, warned about.
struct Warnings : Plain {
  static constexpr bool kSeesSymbols = true;
  static constexpr bool kScansInline = false;  // the scanner called

  static void scanned(const Cursor& c);
  static void enter(Rule r, const Cursor& c);
  static Mark operatorAhead(const Cursor& c);
  static void operation(SYMBOLS op, const Mark&, Value v1, Value v2, Value v);
  static void openGroup(const Cursor& c);
  static void groupDone();
  static void closeGroup(const Cursor& c, Value);
  static void noOperand(const Cursor& c);
  static void afterName(const Cursor& c, std::uint16_t adr);
  static void afterInput(const Cursor& c);
  static void assigned(std::uint16_t adr, Value);
  static void printed(Value) { outputLineEnded(); }
  static bool readNumber(Value& v) { return readNumberWarned(v); }
  static void input(std::uint16_t adr, bool read, Value v);
  static void sequenceEnded(const Cursor& c);
  static void programEnded(const Cursor& c);
  [[noreturn]] static void divideError(const Cursor& c, Value v1, Value v2);
};

// --check: nothing is written or read, and a division that would end the
// run goes on with 0, warned about where its divisor is the number 0.
struct Check : Warnings {
  static constexpr bool kRuns = false;
  static constexpr bool kScansInline = true;  // the check is mostly scanning: inline

  static Mark operatorAhead(const Cursor& c);
  static void operation(SYMBOLS, const Mark&, Value, Value, Value) {}
  static void input(std::uint16_t, bool, Value) {}
  static void divideError(const Cursor& c, Value v1, Value v2);
};

// The bookkeeping of a first few levels of nesting, the rest taken as it is
// reached, for a run or the check: false if that cannot be had.
bool holdWarnings(bool check);
// Out of memory for the bookkeeping: a check ends with kExitIO, a run goes
// on without warnings; each says so.
void noMemory(bool run);
void resetWarnings();  // back to the state of a fresh process
