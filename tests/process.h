// Runs the built interpreter as a process of its own and collects what it did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Outcome {
  std::string out;  // standard output, or the file it went to
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 if it did not exit
  int signal = 0;   // the signal that ended it, 0 if none
  bool timed_out = false;
};

struct Launch {
  std::vector<std::string> args;  // after the program name
  std::string_view input;         // standard input, then its end
  bool close_stdin = false;       // start with standard input closed
  bool close_stdout = false;      // start with standard output closed
  bool keep_stdin_open = false;   // no end of standard input: a wait shows as a time-out
  bool break_pipe = false;        // nobody reads standard output
  std::string stdout_path;        // standard output to this file instead of a pipe
  bool as_user = false;           // drop root, with the default 8 MiB stack limit
  std::string program;            // default: the tiny16 under test
  double seconds = 30;
};

Outcome launch(const Launch& how);

// Runs tiny16 on a source with these bytes.
Outcome runSource(std::string_view source, std::string_view input);

// A file that lives until the test program ends.
std::string writeTemp(std::string_view bytes, std::string_view suffix = ".t16");
std::string tempDir();
std::string readFile(const std::string& path);

// A status above 127 or a signal is a crash, whatever else happened.
bool crashed(const Outcome& o);
