// SPDX-License-Identifier: MIT
// The run: everything main does between the command line and the exit status.
#pragma once

#include "scanner/source.h"
#include "trace/trace.h"
#include "warnings/warning_kinds.h"

// What a run is asked to do beside running, made once from the command line.
struct RunOptions {
  bool warnings = false;  // -W: warn as it runs
  bool check = false;     // --check: read through, not run, and warn
  bool trace = false;     // --trace: write the walk to standard error
  TraceForm trace_form = TraceForm::kText;
  const char* trace_file = nullptr;  // --trace-file=PATH: the walk there instead
  int trace_fd = 2;
  ColumnUnit column_unit = ColumnUnit::kDisplay;  // -fdiagnostics-column-unit=UNIT
  bool off[kWarningKinds] = {};                   // -Wno-NAME
};

void prepareRun();  // a fresh process's state, then the tables and keywords of a new run
// The first symbol, then the whole program, on a stack deep enough for it.
void runProgram(const RunOptions& o);
// The same on the stack of the caller, with the nesting bound it allows.
void runProgramHere(const RunOptions& o = {});
void finishRun();  // closes the source, writes the closing lines and holds the console
