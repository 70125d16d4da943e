// Runs programs inside this process, one after another, each from the state
// a fresh process starts in. Early ends come back here instead of ending the
// process.
#pragma once

#include <string>
#include <string_view>

struct Ran {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // the exit status the process would have had
};

// The source is named program.t16 in messages; standard input is given whole.
Ran runHere(std::string_view source, std::string_view input);
