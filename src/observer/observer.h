// SPDX-License-Identifier: MIT
// What watches the walk of the grammar: a set of hooks that the grammar
// routines call as they go, chosen when the grammar is compiled. The plain
// run's hooks are below, and empty; warnings, the check and the trace each
// take these as they are and set their own in place of those they need.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "scanner/scanner.h"

enum Rule : std::uint8_t { kProgram, kStatSeq, kStat, kExpr, kMul, kOperand };

// What an observer keeps of an operator, from the moment it is current to
// its operation; the plain run keeps nothing.
struct NoMark {};

struct Plain {
  static constexpr bool kRuns = true;          // output written, input read, a divide error ends
  static constexpr bool kSeesSymbols = false;  // each symbol is looked at where it stands
  // with kSeesSymbols, the scanner's usual path stands inline in the walk, or
  // is called, which keeps the code of the walks a trace watches small
  static constexpr bool kScansInline = true;
  using Mark = NoMark;

  static void scanned(const Cursor&) {}  // a symbol was made current
  static void enter(Rule, const Cursor&) {}
  static void leave(Rule) {}
  static void leave(Rule, Value) {}  // Expr, Mul and Operand, with their value

  static Mark operatorAhead(const Cursor&) { return {}; }  // an operator, about to be passed
  static void operation(SYMBOLS, const Mark&, Value, Value, Value) {}  // v1 op v2, and its value
  static void openGroup(const Cursor&) {}                              // a "(" is current
  static void groupDone() {}                       // the Expr that its "(" began has returned
  static void closeGroup(const Cursor&, Value) {}  // a ")" is current as an operand, for expr_res
  static void noOperand(const Cursor&) {}          // no operand begins with the current symbol
  static void group(const Cursor&, Value) {}  // a ")" ended an expression: its value is in expr_res

  static void afterName(const Cursor&, std::uint16_t) {
  }                                         // an assignment's second symbol is current
  static void afterInput(const Cursor&) {}  // an input's second symbol is current
  static void assigned(std::uint16_t, Value) {}
  static void printed(Value) {}
  static bool readNumber(Value& v) { return ::readNumber(v); }
  static void input(std::uint16_t, bool, Value) {}  // the variable, whether read, its value

  static void sequenceEnded(const Cursor&) {}  // the statements have ended at the current symbol
  static void programEnded(const Cursor&) {}   // the symbol after them has been read

  [[noreturn]] static void divideError(const Cursor&, Value, Value) { ::divideError(); }
};
