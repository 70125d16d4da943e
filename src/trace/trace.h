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

  static void scanned();
  static void enter(Rule r);
  static void leave(Rule r);
  static void leave(Rule r, Value v);
  static void operation(SYMBOLS op, Value v1, Value v2, Value v);
  static void closeGroup(Value v);
  static void group(Value v);
  static void assigned(std::uint16_t adr, Value v);
  static void printed(Value v);
  static void input(std::uint16_t adr, bool read, Value v);
};

void startTrace(TraceForm form);  // the first line; an early end will write the last
void endTrace(int status);        // the last line, with the exit status
