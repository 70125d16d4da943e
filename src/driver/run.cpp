// SPDX-License-Identifier: MIT
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "interpreter/interpreter.h"
#include "platform/platform.h"
#include "scanner/scanner.h"
#include "scanner/source.h"
#include "trace/trace.h"

namespace {

constexpr std::size_t kSmallestStack = std::size_t{64} * 1024;

const RunOptions* options;  // of the run going on

Watching watching(const RunOptions& o) { return {o.warnings, o.check, o.trace}; }

// Each part is told what it watches for, from the one set of options.
void startProgram() {
  const RunOptions& o = *options;
  bool warned = o.warnings || o.check;
  startWarnings(warned, o.off);
  warnScanning(warned);
  watchSource(warned || o.trace, o.check, o.column_unit);
  watchInputWait(countSourceFromNow);
  if (o.trace) startTrace(o.trace_form, o.trace_fd, o.check);
  interpret(watching(o));
  flushStandardError();
}

void onLargeStack(std::uintptr_t low, std::size_t size) {
  boundDepth(low, size);
  startProgram();
}

}  // namespace

// Without a thread of its own the program runs on the stack it has, down to
// where that can be relied on to reach; that is looked up once for each
// thread, as it may cost a read of /proc.
void runProgramHere(const RunOptions& o) {
  options = &o;
  thread_local std::uintptr_t floor = stackFloorOfThisThread();
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  boundDepth(floor, here > floor ? here - floor : 0);
  startProgram();
}

// The resets leave mem cleared and the name and constant tables empty.
void prepareRun() {
  resetConsole();
  resetScanner();
  resetInterpreter();
  std::strcpy(kwtab[0].kwstring, "input");
  kwtab[0].symvalue = SINPUT;
  std::strcpy(kwtab[1].kwstring, "print");
  kwtab[1].symvalue = SPRINT;
}

// The stack is reserved for the deepest expression there may be, and halved
// while that cannot be had; the nesting bound is what fits.
void runProgram(const RunOptions& o) {
  options = &o;
  for (std::size_t size = deepestStack(watching(o)); size >= kSmallestStack; size /= 2)
    if (runOnReservedStack(size, onLargeStack)) return;
  runProgramHere(o);
}

// The console stays open until Enter: carriage returns, then one character
// more (the line feed), are read and dropped.
void finishRun() {
  closeSource(p_srcfile);
  putText("\n\n");
  outputLineEnded();
  int c;
  do c = readByte();
  while (c == '\r');
  readByte();
  flushOutput();
}
