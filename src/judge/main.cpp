// SPDX-License-Identifier: MIT
// tiny16-judge's command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "judge/judge.h"

namespace {

constexpr int kAllPassed = 0;   // every case passed; against: no difference found
constexpr int kSomeFailed = 1;  // a case failed; against: a difference found
constexpr int kUnreadable = 2;  // the command line, a case or tiny16 could not be used

const char kUsage[] =
    "usage: tiny16-judge [OPTION]... PATH...\n"
    "       tiny16-judge [OPTION]... --program PROGRAM.t16 FOLDER\n"
    "       tiny16-judge --against 'COMMAND ARGS...' [--programs N] [--seconds S] [--seed N]\n"
    "                    [--keep=FOLDER] [--trace-too]\n";

const char kHelp[] =
    "Runs each case's program with tiny16, its input on standard input, and\n"
    "compares the output and the exit status with the ones expected.\n"
    "A PATH is a folder of programs (NAME.t16, NAME.in, NAME.out), or a program\n"
    "NAME.t16 beside a folder NAME/ of cases (*.in with *.out or *.ans).\n"
    "\n"
    "  --program P.t16 FOLDER  one program against every case under FOLDER\n"
    "  --tiny16=PATH           the tiny16 to run (default: the one beside the judge, or on PATH)\n"
    "  --compare=HOW           exact (default), lines, or tokens\n"
    "  --time=SECONDS          a case's time limit (default 10)\n"
    "  --output-limit=BYTES    a case's output limit (default 16777216)\n"
    "  --format=FORMAT         text (default at a terminal), tap (default elsewhere),\n"
    "                          junit, or gradescope\n"
    "  --points=N              a case's points, for gradescope (default 1)\n"
    "  --against 'COMMAND'     run COMMAND PROGRAM beside tiny16 on generated programs\n"
    "  --programs N, --seconds S, --seed N, --keep=FOLDER, --trace-too   for --against\n"
    "\n"
    "Exit status: 0 every case passed, 1 a case failed, 2 the command line, a\n"
    "case, or tiny16 could not be used.\n";

// Does not return, so callers carry on below it as if the check had passed, with no return of
// their own.
[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "tiny16-judge: %s\n%s", message.c_str(), kUsage);
  std::exit(kUnreadable);
}

// The whole text has to be a number: "10s" stops at the s and is refused. Both bounds are
// inclusive; "nan" fails the comparisons and "inf" exceeds most. value is written even when the
// result is false.
bool number(const std::string& text, double& value, double least, double most = 1e12) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == 0 && value >= least && value <= most;
}

// The words of a command, split at blanks, with '...' and "..." kept whole.
std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> w;
  std::string word;
  // Tells a word that has begun from no word at all, so that '' or "" yields an empty argument
  // instead of vanishing.
  bool any = false;
  char quote = 0;
  for (char ch : command) {
    // Inside quotes only the same quote ends the run; blanks and the other kind of quote are kept.
    // A backslash has no special meaning. Thus x 'a b'"c" gives two words, x and a bc.
    if (quote) {
      if (ch == quote)
        quote = 0;
      else
        word += ch;
    } else if (ch == '\'' || ch == '"') {
      quote = ch, any = true;
    } else if (ch == ' ' || ch == '\t') {
      if (any) w.push_back(word);
      word.clear(), any = false;
    } else {
      word += ch, any = true;
    }
  }
  if (quote) refuse("an unclosed quote in the command: " + command);
  // The last word has no blank after it, so it is added here.
  if (any) w.push_back(word);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  prepareProcess();
  std::vector<std::string> paths;
  std::string program, tiny16_path, against_command;
  // Records that --format was given: kText alone could be either the default or a choice, and the
  // default depends on where the output goes.
  bool formatted = false;
  Format format = Format::kText;
  Against a;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty argument, a lone "-" and everything after "--" are taken as paths.
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    // Acts as soon as it is reached: later arguments are not looked at, but a bad option before it
    // has already been refused.
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("tiny16-judge 1.0");
      return 0;
    }
    if (arg == "--trace-too") {
      a.trace_too = true;
      continue;
    }
    std::string name = arg, value;
    auto eq = arg.find('=');
    // Has to match the chain of names below. An option only in this table would have its value
    // taken and dropped without a word; one only in the chain would be refused as unknown.
    static const char* const kValued[] = {"--program",      "--tiny16",  "--compare", "--time",
                                          "--output-limit", "--format",  "--points",  "--against",
                                          "--programs",     "--seconds", "--seed",    "--keep"};
    bool valued = false;
    // Without an '=' eq is npos and substr gives the whole argument; for "--time=5" it gives
    // "--time".
    for (const char* v : kValued) valued |= arg.substr(0, eq) == v;
    if (!valued) refuse("unknown option '" + arg + "'");
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      // Split at the first '=', so the value may contain others.
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, even one that starts with '-', and steps i
      // so that it is not read again as an option or a path.
      value = argv[++i];
    } else {
      refuse("'" + arg + "' needs a value");
    }
    double x = 0;
    if (name == "--program") {
      program = value;
    } else if (name == "--tiny16") {
      tiny16_path = value;
    } else if (name == "--compare") {
      if (value == "exact")
        compare = Compare::kExact;
      else if (value == "lines")
        compare = Compare::kLines;
      else if (value == "tokens")
        compare = Compare::kTokens;
      else
        refuse("--compare is exact, lines or tokens, not '" + value + "'");
    } else if (name == "--format") {
      formatted = true;
      if (value == "text")
        format = Format::kText;
      else if (value == "tap")
        format = Format::kTap;
      else if (value == "junit")
        format = Format::kJunit;
      else if (value == "gradescope")
        format = Format::kGradescope;
      else
        refuse("--format is text, tap, junit or gradescope, not '" + value + "'");
    } else if (name == "--time" || name == "--seconds") {
      // The lower bound keeps out zero and negative times.
      if (!number(value, x, 0.001, 1e6))  // up to 11 days, which the clock's count holds
        refuse(name + " needs a number of seconds up to 1000000, not '" + value + "'");
      (name == "--time" ? limits.seconds : a.seconds) = x;
    } else if (name == "--output-limit") {
      if (!number(value, x, 1))
        refuse("--output-limit needs a number of bytes, not '" + value + "'");
      limits.output = static_cast<std::size_t>(x);
    } else if (name == "--points") {
      // Parsed straight into the global; a refused value ends the program, so it is not used. Zero
      // points are allowed.
      if (!number(value, points, 0)) refuse("--points needs a number, not '" + value + "'");
    } else if (name == "--programs") {
      if (!number(value, x, 1)) refuse("--programs needs a count, not '" + value + "'");
      // Drops a fraction, so 1.9 becomes 1; the least of 1 keeps the count from falling to 0.
      a.programs = static_cast<long>(x);
    } else if (name == "--seed") {
      // Read as an integer and not through number(): a double is exact only up to 2^53, so the
      // seed 9007199254740993 would turn into 9007199254740992.
      char* end = nullptr;
      a.seed = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end) refuse("--seed needs a number, not '" + value + "'");
    } else if (name == "--keep") {
      a.keep = value;
    } else if (name == "--against") {
      against_command = value;
    }
  }

  if (!tiny16_path.empty()) {
    // The path is a single word of the command and is not split at blanks, unlike the command for
    // --against.
    tiny16 = {tiny16_path};
  } else {
    // The folder is joined with no separator, so it has to end in one. If no tiny16 can be run
    // there, the bare name is left to be found on PATH.
    std::string beside = selfFolder() + "tiny16" + kExeSuffix;
    tiny16 = {isExecutable(beside) ? beside : std::string("tiny16") + kExeSuffix};
  }

  // Handled before the checks on paths, because this mode takes none; its result becomes the exit
  // status.
  if (!against_command.empty()) {
    if (!paths.empty() || !program.empty()) refuse("--against takes no PATH");
    a.command = words(against_command);
    if (a.command.empty()) refuse("--against needs a command");
    return against(a);
  }
  if (!program.empty() && paths.size() != 1) refuse("--program takes one FOLDER of cases");
  if (paths.empty()) refuse("no PATH to judge");
  if (!formatted) format = outputIsTerminal() ? Format::kText : Format::kTap;

  // Each verdict keeps a pointer to its case, so this vector must be complete before judging
  // starts and must not grow or move until the report is written.
  std::vector<Case> cases;
  int status = kAllPassed;
  for (const std::string& p : paths) {
    std::string message;
    if (!gatherCases(p, program, cases, message)) {
      std::fprintf(stderr, "tiny16-judge: %s\n", shown(message).c_str());
      // Ends before any case has run, even if earlier paths were read without trouble.
      return kUnreadable;
    }
  }
  // A steady clock is not moved by changes to the system time. The figure covers the judging, not
  // the reading of the cases.
  auto start = std::chrono::steady_clock::now();
  std::vector<Verdict> verdicts;
  for (const Case& c : cases) {
    verdicts.push_back(judgeCase(c));
    const Verdict& v = verdicts.back();
    // An empty failure in the case means the run itself could not start. The judge stops here
    // without a report, whereas an unreadable case is noted below and the rest are still judged.
    if (v.broken && c.failure.empty()) {  // tiny16 itself could not be run
      std::fprintf(stderr, "tiny16-judge: %s\n", shown(v.reason).c_str());
      return kUnreadable;
    }
    if (v.broken) {
      std::fprintf(stderr, "tiny16-judge: %s\n", shown(c.failure).c_str());
      status = kUnreadable;
    } else if (!v.passed && status == kAllPassed) {
      // Set only from kAllPassed, so a failed case does not lower an earlier kUnreadable: in
      // either order, one failed and one unreadable case end with 2.
      status = kSomeFailed;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report(format, verdicts, seconds);
  return status;
}
