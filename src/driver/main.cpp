// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "scanner/scanner.h"
#include "trace/trace.h"

#if !defined(TINY16_VERSION)
// This must be a string literal, since main joins it to "tiny16 " when the code is compiled; a
// build may define its own.
#define TINY16_VERSION "1.0"
#endif

namespace {

// err is a positive errno value: openSource and openTrace hand a failure back as a negative
// number, which main negates before the call. A path too long for the buffer is cut, and the
// reason after it is lost.
void reportFile(const char* path, int err) {
  char line[4200];
  std::snprintf(line, sizeof line, "tiny16: %s: %s", path, errorText(err));
  writeError(line);
}

constexpr const char* kUsage =
    "usage: tiny16 [-W | --check] [-Wno-NAME]... [--trace[=json]] [--trace-file=PATH] "
    "[-fdiagnostics-column-unit=UNIT] [--] PROGRAM";

constexpr const char* kHelp =
    "Runs PROGRAM, a source of the tiny16 language, and waits for Enter at its end.\n"
    "\n"
    "  -W, --warnings  run as ever, and warn on standard error where the program is\n"
    "                  read differently from how it looks\n"
    "  --check         read the program through without running it, and warn\n"
    "  -Wno-NAME       no warnings of the kind NAME; -WNAME turns it on again\n"
    "  --trace         run as ever, and write the walk of the interpreter to\n"
    "                  standard error; --trace=json writes it as JSON Lines\n"
    "  --trace-file=PATH\n"
    "                  the trace to the file PATH instead, standard error as\n"
    "                  without the trace\n"
    "  -fdiagnostics-column-unit=UNIT\n"
    "                  the columns of messages: display (the screen's, a wide\n"
    "                  character two, a tab to the next multiple of 8), byte\n"
    "                  (1 plus the bytes of the line before the place), or\n"
    "                  utf-16 (1 plus its UTF-16 code units, a tab one, as VS Code\n"
    "                  counts)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "  --              the next argument is PROGRAM, whatever it looks like\n"
    "\n"
    "With one argument, that argument is PROGRAM. Kinds of warning:";

constexpr const char* kStatuses =
    "Exit status: 0 the program ran to its end, or --check found nothing;\n"
    "1 a wrong start; 2 the source or standard output failed; 3 a divide error;\n"
    "4 a limit was passed; 5 --check found something to warn about.\n";

// The kinds as the help lists them, with who alone sees a kind.
void putKinds() {
  char text[1024];
  std::size_t n = 0;
  // strrchr stops on the newline itself, so the count is the 62 characters of that line plus one,
  // 63. A kind of 10 letters seen by both then takes 12 and reaches 75; another such would reach
  // 87, past 78, and starts a new line.
  std::size_t column = std::strlen(std::strrchr(kHelp, '\n'));  // the help's last line
  for (int k = 0; k < kWarningKinds; ++k) {
    const WarningKind& w = kWarningTable[k];
    const char* who = w.seen == SeenBy::kCheck ? " (--check)"
                      : w.seen == SeenBy::kRun ? " (-W)"
                                               : "";
    // The 2 is the space or newline before the kind and the comma or full stop after it.
    std::size_t len = std::strlen(w.name) + std::strlen(who) + 2;
    bool wraps = column + len > 78;
    // A newline takes up no column, so a kind that wraps counts one less.
    column = wraps ? len - 1 : column + len;
    n += static_cast<std::size_t>(std::snprintf(text + n, sizeof text - n, "%s%s%s%s",
                                                wraps ? "\n" : " ", w.name, who,
                                                k + 1 < kWarningKinds ? "," : ".\n\n"));
  }
  std::snprintf(text + n, sizeof text - n, "%s", kStatuses);
  putText(text);
}

struct Options {
  bool help = false;
  bool version = false;
  const char* program = nullptr;
  // Stays null when the number of programs is wrong; main then writes the usage alone.
  const char* unknown = nullptr;  // the option not understood, if that is what is wrong
  RunOptions run;
};

// Options are applied in order, so the last one for a name wins. An unknown name changes nothing
// and gives false, which ends the reading of the command line.
bool setWarning(std::string_view name, bool on, RunOptions& o) {
  for (int k = 0; k < kWarningKinds; ++k) {
    if (name == kWarningTable[k].name) {
      o.off[k] = !on;
      return true;
    }
  }
  return false;
}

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
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    // An empty argument or a lone "-" is taken as PROGRAM. The size is tested first because an
    // empty view has no a[0]. Options after PROGRAM are not read as such: they count as further
    // arguments and make the start wrong.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "-W" || a == "--warnings") {
      o.run.warnings = true;
    } else if (a == "--check") {
      o.run.check = true;
    } else if (a == "--trace" || a == "--trace=text") {
      o.run.trace = true;
      o.run.trace_form = TraceForm::kText;
    } else if (a == "--trace=json") {
      o.run.trace = true;
      o.run.trace_form = TraceForm::kJson;
    } else if (a.starts_with("--trace-file=") && a.size() > 13) {
      // 13 is the length of "--trace-file=". With no path after it the argument falls through to
      // the unknown options. The option turns the trace on by itself, and the form stays text
      // unless --trace=json is given too.
      o.run.trace = true;
      o.run.trace_file = argv[i] + 13;
    } else if (a == "-fdiagnostics-column-unit=display") {
      o.run.column_unit = ColumnUnit::kDisplay;
    } else if (a == "-fdiagnostics-column-unit=byte") {
      o.run.column_unit = ColumnUnit::kByte;
    } else if (a == "-fdiagnostics-column-unit=utf-16") {
      o.run.column_unit = ColumnUnit::kUtf16;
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
      if (!setWarning(name, on, o.run)) {
        o.unknown = argv[i];
        return false;
      }
    } else {
      o.unknown = argv[i];
      return false;
    }
  }
  // Help and version need no PROGRAM, but an unknown option anywhere among the options has already
  // failed by now.
  if (o.help || o.version) return true;
  // Exactly one argument must be left: "tiny16 -W a b" stops at i = 2 with argc 4, leaves two and
  // is refused.
  if (argc - i != 1) return false;
  o.program = argv[i];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  startPlatform();
  argv = commandLine(argc, argv);
  // The state is reset before any output is put and before the trace and the source are named.
  prepareRun();
  Options o;
  if (!readCommandLine(argc, argv, o)) {
    putText("\n\n\tNESPRAVNE SPUSTENIE INTERPRETERA!!!");
    // The buffered text goes out before the lines on standard error, so the two keep their order
    // on a shared terminal.
    flushOutput();
    if (o.unknown != nullptr) {
      char line[4200];
      std::string_view u = o.unknown;
      const char* hint = u.starts_with("-W") ? "; tiny16 --help lists the kinds of warning"
                         : u.starts_with("-fdiagnostics-column-unit=")
                             ? "; the units are display, byte and utf-16"
                             : "";
      std::snprintf(line, sizeof line, "tiny16: unknown option '%s'%s", o.unknown, hint);
      writeError(line);
    }
    writeError(kUsage);
    return kExitWrongStart;
  }
  if (o.help || o.version) {
    putText(o.help ? kUsage : "tiny16 " TINY16_VERSION);
    putText("\n");
    if (o.help) {
      putText(kHelp);
      putKinds();
    }
    flushOutput();
    return kExitRun;
  }
  // The trace is opened before the source, so that a source that cannot be opened is reported
  // through the trace as well.
  if (o.run.trace_file != nullptr) {
    int trace_fd = openTrace(o.run.trace_file);
    if (trace_fd < 0) {
      reportFile(o.run.trace_file, -trace_fd);
      return kExitIO;
    }
    o.run.trace_fd = trace_fd;
    nameTraceFile(o.run.trace_file);
  }
  int fd = openSource(o.program);
  if (fd < 0) {
    if (o.run.trace) {
      char line[4200];
      std::snprintf(line, sizeof line, "tiny16: %s: %s", o.program, errorText(-fd));
      traceNoSource(o.run.trace_form, o.run.trace_fd, o.run.check, line);
      flushOutput();
      return kExitIO;
    }
    reportFile(o.program, -fd);
    return kExitIO;
  }
  setSourceName(o.program);
  p_srcfile = fd;
  runProgram(o.run);
  // A checked program has not run, so its source is just closed, without the closing lines and the
  // wait of finishRun.
  if (o.run.check)
    closeSource(fd);
  else
    finishRun();
  // Warnings change the status only under --check; a run with -W that warned still ends with 0. A
  // divide error or a passed limit ends the process early and does not get here.
  int status = o.run.check && warningsWritten() > 0 ? kExitWarnings : kExitRun;
  // A failed read of the source outranks both statuses above, since what was run or checked may
  // not be the whole program.
  if (sourceError() != 0) {
    reportFile(o.program, sourceError());
    status = kExitIO;
  }
  // This comes last because endTrace takes the settled status and may give back another.
  if (o.run.trace) status = endTrace(status);
  return status;
}
