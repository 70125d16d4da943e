// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "scanner/scanner.h"

#if !defined(TINY16_VERSION)
#define TINY16_VERSION "1.0"
#endif

namespace {

void reportFile(const char* path, int err) {
  char line[4200];
  std::snprintf(line, sizeof line, "tiny16: %s: %s", path, errorText(err));
  writeError(line);
}

constexpr const char* kUsage = "usage: tiny16 [-W | --check] [-Wno-NAME]... [--] PROGRAM";

constexpr const char* kHelp =
    "Runs PROGRAM, a source of the tiny16 language, and waits for Enter at its end.\n"
    "\n"
    "  -W, --warnings  run as ever, and warn on standard error where the program is\n"
    "                  read differently from how it looks\n"
    "  --check         read the program through without running it, and warn\n"
    "  -Wno-NAME       no warnings of the kind NAME; -WNAME turns it on again\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "  --              the next argument is PROGRAM, whatever it looks like\n"
    "\n"
    "With one argument, that argument is PROGRAM. Kinds of warning: unknown-char,\n"
    "assign, input-name, missing-operand, stray-paren, group, big-number,\n"
    "keyword-case, early-end, unread-text, dollar, ctrl-z, unclosed-comment,\n"
    "divide-by-zero (--check), wrap and not-a-number (-W).\n"
    "\n"
    "Exit status: 0 the program ran to its end, or --check found nothing;\n"
    "1 a wrong start; 2 the source or standard output failed; 3 a divide error;\n"
    "4 a limit was passed; 5 --check found something to warn about.\n";

struct Options {
  bool help = false;
  bool version = false;
  const char* program = nullptr;
};

// tiny16 [OPTION]... PROGRAM. A lone argument is PROGRAM, whatever it looks
// like, but for --help and --version, as GNU programs have them. The options
// are set as they are read: -W, --check, and -Wno-name and -Wname in order.
bool readCommandLine(int argc, char** argv, Options& o) {
  if (argc == 2) {
    std::string_view a = argv[1];
    o.help = a == "--help";
    o.version = a == "--version";
    if (!o.help && !o.version) o.program = argv[1];
    return true;
  }
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "-W" || a == "--warnings") {
      warnings_on = true;
    } else if (a == "--check") {
      warnings_on = checking = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a.size() > 2 && a.starts_with("-W")) {
      // No substr here, nor anywhere in the binary: it would bring in the C++
      // library for the exception it may throw.
      std::string_view name = a;
      name.remove_prefix(2);
      bool on = !name.starts_with("no-");
      if (!on) name.remove_prefix(3);
      if (!setWarning(name, on)) return false;
    } else {
      return false;
    }
  }
  if (o.help || o.version) return true;
  if (argc - i != 1) return false;
  o.program = argv[i];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  startPlatform();
  argv = commandLine(argc, argv);
  prepareRun();
  Options o;
  if (!readCommandLine(argc, argv, o)) {
    putText("\n\n\tNESPRAVNE SPUSTENIE INTERPRETERA!!!");
    flushOutput();
    writeError(kUsage);
    return kExitWrongStart;
  }
  if (o.help || o.version) {
    putText(o.help ? kUsage : "tiny16 " TINY16_VERSION);
    putText("\n");
    if (o.help) putText(kHelp);
    flushOutput();
    return kExitRun;
  }
  int fd = openSource(o.program);
  if (fd < 0) {
    reportFile(o.program, -fd);
    return kExitIO;
  }
  setSourceName(o.program);
  p_srcfile = fd;
  runProgram();
  if (checking)
    closeSource(fd);
  else
    finishRun();
  if (sourceError() != 0) {
    reportFile(o.program, sourceError());
    return kExitIO;
  }
  return checking && warningsWritten() > 0 ? kExitWarnings : kExitRun;
}
