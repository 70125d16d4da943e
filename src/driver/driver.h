// SPDX-License-Identifier: MIT
// The run: everything main does between the command line and the exit status.
#pragma once

void prepareRun();      // a fresh process's state, then the tables and keywords of a new run
void runProgram();      // the first symbol, then the whole program, on a stack deep enough for it
void runProgramHere();  // the same on the stack of the caller, with the nesting bound it allows
void finishRun();       // closes the source, writes the closing lines and holds the console
