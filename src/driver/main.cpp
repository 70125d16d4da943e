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
  std::snprintf(line, sizeof line, "tiny16: %s: %s", path, std::strerror(err));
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
  bool warnings = false;
  bool check = false;
  bool help = false;
  bool version = false;
  const char* program = nullptr;
  char** kinds = nullptr;  // the -Wname and -Wno-name words, in order
  int kind_count = 0;
};

bool isKindWord(std::string_view a) { return a.size() > 2 && a.substr(0, 2) == "-W"; }

// tiny16 [OPTION]... PROGRAM. A lone argument is PROGRAM, whatever it looks
// like, but for --help and --version, as GNU programs have them.
bool readCommandLine(int argc, char** argv, Options& o) {
  if (argc == 2) {
    std::string_view a = argv[1];
    o.help = a == "--help";
    o.version = a == "--version";
    if (!o.help && !o.version) o.program = argv[1];
    return true;
  }
  o.kinds = argv + 1;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "-W" || a == "--warnings") {
      o.warnings = true;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (isKindWord(a)) {
      std::string_view name = a.substr(2);
      if (name.substr(0, 3) == "no-") name.remove_prefix(3);
      if (!setWarning(name, true)) return false;
      ++o.kind_count;
    } else {
      return false;
    }
  }
  if (o.help || o.version) return true;
  if (argc - i != 1) return false;
  o.program = argv[i];
  return true;
}

// After prepareRun, which sets every kind on: -Wno-name and -Wname, in order.
void applyKinds(const Options& o) {
  warnings_on = o.warnings || o.check;
  checking = o.check;
  int seen = 0;
  for (char** a = o.kinds; seen < o.kind_count; ++a) {
    std::string_view w = *a;
    if (!isKindWord(w)) continue;
    ++seen;
    std::string_view name = w.substr(2);
    bool on = name.substr(0, 3) != "no-";
    if (!on) name.remove_prefix(3);
    setWarning(name, on);
  }
}

}  // namespace

int main(int argc, char** argv) {
  startPlatform();
  argv = commandLine(argc, argv);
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
  prepareRun();
  applyKinds(o);
  setSourceName(o.program);
  p_srcfile = fd;
  runProgram();
  if (o.check)
    closeSource(fd);
  else
    finishRun();
  if (sourceError() != 0) {
    reportFile(o.program, sourceError());
    return kExitIO;
  }
  return o.check && warningsWritten() > 0 ? kExitWarnings : kExitRun;
}
