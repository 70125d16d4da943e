// SPDX-License-Identifier: MIT
// Runs programs inside this process, one after another, each from the state
// a fresh process starts in. Early ends come back here instead of ending the
// process.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <string>
#include <string_view>

struct Ran {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // the exit status the process would have had
};

// The source is named program.t16 in messages; standard input is given whole.
Ran runHere(std::string_view source, std::string_view input);

// Runs body as runHere runs a program: on a thread of its own, with standard
// input, output and error on files of their own. An early end inside it
// comes back with its status. With one_pipe, standard output and standard
// error are one pipe, as with 2>&1, and out holds what came through it.
Ran runCaptured(std::string_view input, void (*body)(), bool one_pipe = false);

// The stack size of the thread that the runs go on, 16 MiB unless set
// before the first run; the nesting bound is what it holds.
void setRunStack(std::size_t bytes);

// Standard error as it was before any run, where the sanitizers report too.
int reportFd();
