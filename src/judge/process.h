// SPDX-License-Identifier: MIT
// What the judge needs of the machine, one file for POSIX and one for
// Windows: a child process with its input on standard input, both of its
// outputs read back, bounded in time and in output; its whole tree ended
// with it; and the few file and terminal questions around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Limits {
  double seconds = 10;                         // of wall-clock time
  std::size_t output = std::size_t{16} << 20;  // bytes of standard output, and of standard error
};

struct Child {
  std::string out, err;  // what it wrote, cut at the limit
  int status = 0;        // its exit status, where it exited
  int signal = 0;        // the signal that ended it, 0 where none did
  bool timed_out = false;
  bool cut = false;     // it wrote past the output limit
  std::string failure;  // why it could not be started, empty where it was
  double seconds = 0;
};

// Runs argv[0] (looked up on PATH where it names no folder) with argv,
// writes input to its standard input and closes it, and reads both outputs
// until it ends. Past the time or the output limit the child and every
// process it started are killed. Nothing of it remains after the return.
Child runChild(const std::vector<std::string>& argv, std::string_view input, const Limits& l);

std::string selfFolder();  // the folder of this executable, with its separator
bool isExecutable(const std::string& path);
extern const char* const kExeSuffix;  // "" or ".exe"
bool outputIsTerminal();
std::string signalName(int signal);

// A file of its own in the temporary folder holding bytes, removed by
// removeTemporary, or at an interrupt, whichever comes first. Empty with
// failure set where none could be made.
std::string writeTemporary(std::string_view bytes, const std::string& suffix, std::string& failure);
void removeTemporary(const std::string& path);
void prepareProcess();  // broken pipes as errors, an interrupt cleans up
