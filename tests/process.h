// SPDX-License-Identifier: MIT
// Runs the built interpreter as a process of its own and collects what it did.
#pragma once

#include <sys/types.h>

#include <chrono>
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
  long address_space_kib = 0;     // a limit on the address space, 0 for none
  long processes = 0;             // with as_user, a limit on that user's processes, 0 for none
  std::string program;            // default: the tiny16 under test
  std::string cwd;                // the folder it starts in, if not this one
  double seconds = 30;
};

Outcome launch(const Launch& how);

// The tiny16 under test is the one built here, or the binary of another
// machine that TINY16_TARGET names, as SOURCE_DIR|NAME|BINARY|RUNNER|LINE_END:
// started through its emulator (qemu-user, wine), its lines ending in CR LF
// where LINE_END is crlf, as on Windows.
bool underEmulation();
std::string sourceDir();  // the project's folder
bool windowsTarget();
std::string native(std::string_view text);  // text with the line ends of the target
std::string shellCommand();                 // how a shell starts the tiny16 under test
std::string targetBinary();                 // the path of the tiny16 under test

// Runs tiny16 on a source with these bytes, named program.t16 on the command
// line after the options.
Outcome runSource(std::string_view source, std::string_view input,
                  const std::vector<std::string>& options = {});

// A file that lives until the test program ends.
std::string writeTemp(std::string_view bytes, std::string_view suffix = ".t16");
std::string tempDir();
std::string readFile(const std::string& path);

// A status above 127 or a signal is a crash, whatever else happened.
bool crashed(const Outcome& o);

// A run talked to while it goes on: through a pseudo-terminal, as a person
// at a console sees it, or through pipes, as a program driving tiny16 does.
// Standard error shows among the output, as on a console.
class Conversation {
 public:
  enum Line { kTerminal, kPipes };
  // The source's text, or with a path, the path of a source that is there.
  Conversation(const std::string& source, Line line, bool is_path = false,
               const std::vector<std::string>& options = {});
  ~Conversation();
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // Reads the output until it shows this text; false if it does not come.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool waiting();  // still running after a moment, so waiting for input; reaps it if not
  bool type(const std::string& keys);  // false if the run reads no more
  int exitStatus();  // after the run ends; 128 + the signal if one ended it, -1 if none is known
  std::string text() const;  // the output so far, without carriage returns
  pid_t pid() const { return pid_; }

 private:
  bool readSome(int ms);
  int to_ = -1;    // where typing goes
  int from_ = -1;  // where the output comes from
  pid_t pid_ = -1;
  int status_ = -2;  // -2 while it runs
  std::string path_;
  bool own_path_;
  Line line_;
  std::string screen_;
};
