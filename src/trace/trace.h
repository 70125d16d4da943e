// SPDX-License-Identifier: MIT
// The trace: the walk written as it goes, each routine entered and left,
// each symbol, operation, group and statement, with the bytes of the source
// each one stands on, for a person to read or, as JSON Lines, for a tool.
// It goes to standard error, or to a file of its own.
#pragma once

#include <cstdint>

#include "observer/observer.h"

enum class TraceForm : std::uint8_t { kText, kJson };

inline constexpr int kTraceVersion = 2;  // of the JSON form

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
  static void openGroup(const Cursor& c);
  static void groupDone();
  static void closeGroup(const Cursor& c, Value v);
  static void group(const Cursor& c, Value v);
  static void assigned(std::uint16_t adr, Value v);
  static void printed(Value v);
  static void input(std::uint16_t adr, bool read, Value v);
  static void divideError();  // a division is about to end the run, or the check goes on
};

// The first line; an early end will write the last. fd is where the trace
// goes: 2, or a file of its own; check: the walk is that of --check.
void startTrace(TraceForm form, int fd, bool check);
// A run that never began, as its source could not be opened: the first
// line, the message and the last, or the message alone.
void traceNoSource(TraceForm form, int fd, bool check, const char* message);
// The last line, with the exit status, which it returns, or kExitIO where
// the trace's own file could not be written; path names that file.
int endTrace(int status);
void nameTraceFile(const char* path);
