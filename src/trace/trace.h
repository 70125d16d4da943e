// SPDX-License-Identifier: MIT
// The trace: the walk written to standard error as it goes, each routine
// entered and left, each symbol, operation, group and statement, for a
// person to read or, as JSON Lines, for a tool.
#pragma once

#include <cstdint>

#include "observer/observer.h"

enum class TraceForm : std::uint8_t { kText, kJson };

struct Trace : Plain {
  static constexpr bool kSeesSymbols = true;
  // An operator's place, taken while it is current.
  struct Mark {
    std::uint64_t offset, line, column;
  };

  static void scanned(const Cursor& c);
  static void enter(Rule r, const Cursor& c);
  static void leave(Rule r);
  static void leave(Rule r, Value v);
  static Mark operatorAhead(const Cursor& c);
  static void operation(SYMBOLS op, const Mark& at, Value v1, Value v2, Value v);
  static void closeGroup(const Cursor& c, Value v);
  static void group(const Cursor& c, Value v);
  static void assigned(std::uint16_t adr, Value v);
  static void printed(Value v);
  static void input(std::uint16_t adr, bool read, Value v);
};

void startTrace(TraceForm form);  // the first line; an early end will write the last
void endTrace(int status);        // the last line, with the exit status
