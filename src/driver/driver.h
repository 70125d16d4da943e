// The run: everything main does between the command line and the exit status.
#pragma once

void prepareRun();  // a fresh process's state, then the tables and keywords of a new run
void runProgram();  // the first symbol, then the whole program, on a stack deep enough for it
