// SPDX-License-Identifier: MIT
// Each input is a program, its standard input and the way both arrive. The
// first byte gives how many bytes at the end are standard input; the second
// how the source is cut into the pieces its reads return (pieces.h); the
// third, in its low seven bits, how standard input is cut, and in its high
// bit whether the source is a file, whose reads never wait, rather than a
// pipe. The bytes between are the source.
//
// Every input is scanned by the real scanner and by the plain one side by
// side, and the first difference in a symbol, an attribute, a table or a
// limit message stops the fuzzer. Then the whole program runs, and the plain
// interpreter runs it too: standard output byte for byte, standard error, the
// exit status and every read of the source and of standard input, with the
// output delivered before it, must agree. Every 64th input runs once more in
// a fresh process, and the two runs must agree as well. With warnings, with
// the check and with the trace, the run is compared again.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/in_process.h"
#include "../tests/warning_lines.h"
#include "console/console.h"
#include "driver/driver.h"
#include "interpreter/interpreter.h"
#include "pieces.h"
#include "plain_interpreter.h"
#include "plain_scanner.h"
#include "scanner/scanner.h"

namespace {

constexpr unsigned kFreshEvery = 64;  // inputs between two runs in a fresh process
// The stack of the runs: small, so that the nesting bound is within reach
// of short inputs.
constexpr std::size_t kRunStack = std::size_t{1} << 19;

PlainScanner* plain;  // the scanner the real one is compared with, while it is
Cursor cursor;        // the real one's

[[noreturn]] void differs(const char* what) {
  dprintf(reportFd(), "tiny16 fuzz: the runs differ: %s\n", what);
  if (plain != nullptr)
    dprintf(reportFd(), "  at byte %zu: symbol %d, attr %d; plain: symbol %d, attr %d\n",
            plain->pos, cursor.symbol, cursor.attr, plain->symbol, plain->attr);
  __builtin_trap();
}

// ---- the source and standard input in pieces, as a pipe may deliver them ----
//
// The link sends every read(2) here; a read of the source's descriptor, or
// of standard input while a whole run goes on, gets the next piece. No read
// asks for less than a piece would be but the one after the first bytes of
// a byte order mark, where no cut draws a piece that large.

struct Served {
  PieceStream stream;
  int fd = -1;
};
Served source_in;             // fd: the run's source, -1 between runs
Served input_in;              // fd: 0 while a whole run goes on
std::vector<PlainRead> seen;  // the reads of the whole run, as the plain run notes them
// Each write of standard error in a whole run: where it starts in standard
// error, and the bytes of standard output delivered before it.
struct ErrorWrite {
  std::size_t at, delivered;
};
std::vector<ErrorWrite> error_writes;

std::size_t outputDelivered() { return static_cast<std::size_t>(lseek(1, 0, SEEK_CUR)); }

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buf, std::size_t n);
extern "C" ssize_t __real_write(int fd, const void* buf, std::size_t n);
extern "C" ssize_t __real_pread(int fd, void* buf, std::size_t n, off_t at);
extern "C" ssize_t __real_pread64(int fd, void* buf, std::size_t n, off_t at);

// A file's text is read once more for a place, from the same bytes.
extern "C" ssize_t __wrap_pread(int fd, void* buf, std::size_t n, off_t at) {
  if (fd < 0 || fd != source_in.fd) return __real_pread(fd, buf, n, at);
  std::string_view text = source_in.stream.text;
  auto from = std::min(static_cast<std::size_t>(at), text.size());
  std::size_t k = std::min(n, text.size() - from);
  std::memcpy(buf, text.data() + from, k);
  return static_cast<ssize_t>(k);
}
extern "C" ssize_t __wrap_pread64(int fd, void* buf, std::size_t n, off_t at) {
  if (fd < 0 || fd != source_in.fd) return __real_pread64(fd, buf, n, at);
  return __wrap_pread(fd, buf, n, at);
}
extern "C" ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
  Served* s = fd == source_in.fd ? &source_in : fd == input_in.fd ? &input_in : nullptr;
  if (fd < 0 || s == nullptr) return __real_read(fd, buf, n);
  std::size_t from = s->stream.delivered;
  std::size_t k = std::min(s->stream.take(), n);
  s->stream.delivered = from + k;
  std::memcpy(buf, s->stream.text.data() + from, k);
  if (input_in.fd == 0) seen.push_back({s == &input_in, outputDelivered(), k});
  return static_cast<ssize_t>(k);
}

extern "C" ssize_t __wrap_write(int fd, const void* buf, std::size_t n) {
  if (fd == 2 && input_in.fd == 0)
    error_writes.push_back({static_cast<std::size_t>(lseek(2, 0, SEEK_CUR)), outputDelivered()});
  return __real_write(fd, buf, n);
}

namespace {

// The descriptor from which the source is read; the run closes it. A file's
// stands for itself, and a pipe's is /dev/null's, a device; both only in name,
// as their reads come here.
int deliverInPieces(std::string_view source, unsigned cut, bool file) {
  static const int kFile = memfd_create("source", 0);
  source_in.stream = PieceStream(source, cut);
  source_in.fd = file ? dup(kFile) : open("/dev/null", O_RDONLY);
  if (source_in.fd < 0) __builtin_trap();
  return source_in.fd;
}

// ---- the two scanners side by side ----

void compareSymbol() {
  if (!plain->limit.empty()) differs("the plain scanner passed a limit, the real one did not");
  if (cursor.symbol != plain->symbol) differs("symbol");
  if (cursor.attr != plain->attr) differs("attr");
  if (tid.n != plain->names.size() || ctab.n != plain->constants.size()) differs("table sizes");
  if (tid.n != 0 && plain->names.back() != tid.tab[tid.n - 1]) differs("name entered");
  if (ctab.n != 0 && plain->constants.back() != ctab.tab[ctab.n - 1]) differs("number entered");
}

struct Arrival {
  unsigned source_cut;
  unsigned input_cut;
  bool file;
};
Arrival arrival;

void scanBoth() {
  prepareRun();
  setSourceName("program.t16");
  p_srcfile = deliverInPieces(plain->text.text, arrival.source_cut, arrival.file);
  cursor = startCursor();
  while (!plain->done()) {
    cursor = getSymbol(cursor);
    plain->getSymbol();
    compareSymbol();
  }
  cursor = getSymbol(cursor);
  plain->getSymbol();
  compareSymbol();
  close(p_srcfile);
}

void compareScanners(std::string_view source) {
  PlainScanner reference(source, arrival.source_cut);
  plain = &reference;
  Ran r = runCaptured("", scanBoth);
  source_in.fd = -1;  // closed by now, and its number free for others
  if (r.status != kExitRun) {
    if (r.status != kExitLimit) differs("the real scanner ended with a status other than a limit");
    reference.getSymbol();  // the call the real scanner did not come back from
    if (reference.limit.empty()) differs("the real scanner passed a limit, the plain one did not");
    if (r.err != reference.limit + "\n") differs("limit message");
  }
  plain = nullptr;
}

// ---- the whole run ----

std::string_view run_source;
bool run_warned, run_checked, run_traced;  // -W, --check, --trace=json

void runProgramInPieces() {
  prepareRun();
  RunOptions o;
  o.warnings = run_warned;
  o.check = run_checked;
  o.trace = run_traced;
  o.trace_form = TraceForm::kJson;
  setSourceName("program.t16");
  p_srcfile = deliverInPieces(run_source, arrival.source_cut, arrival.file);
  input_in.fd = 0;
  runProgramHere(o);
  if (run_checked)
    close(p_srcfile);
  else
    finishRun();
  if (run_traced) endTrace(kExitRun);  // as main ends it
}

Ran runWhole(std::string_view source, std::string_view input, bool warned = false,
             bool checked = false, bool traced = false, bool one_pipe = false) {
  run_warned = warned;
  run_checked = checked;
  run_traced = traced;
  run_source = source;
  input_in.stream = PieceStream(input, arrival.input_cut);
  seen.clear();
  error_writes.clear();
  Ran r = runCaptured(input, runProgramInPieces, one_pipe);
  source_in.fd = -1;
  input_in.fd = -1;
  return r;
}

// ---- the whole run against the plain one ----

// A few bytes either side of where two outputs part, escaped.
std::string around(const std::string& s, std::size_t at) {
  std::string shown;
  std::size_t from = at > 24 ? at - 24 : 0;
  for (std::size_t i = from; i < s.size() && i < at + 24; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    char e[8];
    std::snprintf(e, sizeof e, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
    shown += e;
  }
  return shown;
}

[[noreturn]] void runsDiffer(const char* what, const std::string& real, const std::string& ours) {
  std::size_t at = 0;
  while (at < real.size() && at < ours.size() && real[at] == ours[at]) ++at;
  dprintf(reportFd(),
          "tiny16 fuzz: the run and the plain run differ: %s, at byte %zu of %zu and %zu\n"
          "  real:  ...%s...\n  plain: ...%s...\n",
          what, at, real.size(), ours.size(), around(real, at).c_str(), around(ours, at).c_str());
  __builtin_trap();
}

void showRead(const char* whose, const std::vector<PlainRead>& reads, std::size_t k) {
  if (k < reads.size())
    dprintf(reportFd(), "  %s %s got %zu after %zu bytes out;", whose,
            reads[k].of_input ? "input" : "source", reads[k].got, reads[k].written);
}

[[noreturn]] void readsDiffer(std::size_t i, const char* what, const PlainRun& ours) {
  dprintf(reportFd(), "tiny16 fuzz: the run and the plain run differ: read %zu, %s\n", i, what);
  for (std::size_t k = i > 8 ? i - 8 : 0; k <= i; ++k) {
    dprintf(reportFd(), "  %zu:", k);
    showRead("real", seen, k);
    showRead("plain", ours.reads, k);
    dprintf(reportFd(), "\n");
  }
  __builtin_trap();
}

std::size_t nesting_bound;  // of the runs here, found out once
// Of a traced run with -W, whose frames take more of the small stack here:
// where a frame of the walk takes more than the room kept for it, the
// stack's floor strikes first.
std::size_t traced_warned_bound;

// A read of standard input, or of a source that may wait, comes after all
// that was written; from a file the source is read with output still held,
// at most a buffer of it.
void compareWithPlain(const Ran& here, const PlainRun& ours) {
  if (here.status != ours.status) {
    char what[64];
    std::snprintf(what, sizeof what, "status %d, plain %d", here.status, ours.status);
    runsDiffer(what, here.err, ours.err);
  }
  if (here.out != ours.out) runsDiffer("standard output", here.out, ours.out);
  if (here.err != ours.err) runsDiffer("standard error", here.err, ours.err);
  for (std::size_t i = 0; i < seen.size() || i < ours.reads.size(); ++i) {
    if (i == seen.size()) readsDiffer(i, "the plain run reads more", ours);
    if (i == ours.reads.size()) readsDiffer(i, "the real run reads more", ours);
    const PlainRead& r = seen[i];
    const PlainRead& p = ours.reads[i];
    if (r.of_input != p.of_input)
      readsDiffer(i, "one reads the source, the other standard input", ours);
    if (r.got != p.got) readsDiffer(i, "not the same bytes", ours);
    bool held = !r.of_input && arrival.file;
    if (held ? r.written > p.written || p.written - r.written > PieceStream::kBlock
             : r.written != p.written)
      readsDiffer(i, "not the output delivered before it", ours);
  }
}

// ---- standard output and standard error on one pipe ----

// The run on one pipe writes what it writes apart, in one stream: taken
// apart again, its output is standard output byte for byte and its lines of
// standard error are standard error's. A line of standard error begins
// where a line of the stream begins, or after the prompt of an input; at an
// early end, the message that ends the run and the lines held follow the
// output wherever it stands, and no output comes after them. Each line
// comes after all the output before it, which the JSON trace tells by its
// output events. The lines held at an early end follow its message, which
// stands ahead of them apart; the JSON trace holds its message too.
void compareOneStream(const char* how, const Ran& apart, const Ran& one, bool json) {
  if (one.status != apart.status) differs("the status on one pipe");
  const std::vector<std::string_view> starts =
      json ? std::vector<std::string_view>{"{\"event\":\""}
           : std::vector<std::string_view>{"program.t16:", "Divide error", "tiny16: "};
  std::string out, err, endings;
  std::size_t carried = 0;                // output bytes the output events before this line carry
  std::size_t ended = std::string::npos;  // the output before a line inside an output line
  const std::string& both = one.out;
  for (std::size_t at = 0; at < both.size();) {
    std::size_t next = both.size();
    for (std::string_view s : starts) next = std::min(next, both.find(s, at));
    out.append(both, at, next - at);
    if (next == both.size()) break;
    std::size_t end = both.find('\n', next);
    end = end == std::string::npos ? both.size() : end + 1;
    std::string_view line(both.data() + next, end - next);
    bool ends_run = line.starts_with("Divide error") || line.starts_with("tiny16: ") ||
                    line.find(": error: ") != std::string_view::npos ||
                    line.starts_with("{\"event\":\"error\"");
    bool at_start = next == 0 || both[next - 1] == '\n' || out.ends_with("] : ");
    if (!ends_run && !at_start && ended == std::string::npos) ended = out.size();
    if (out.size() < carried) differs("a line on one pipe before the output ahead of it");
    if (json && line.starts_with("{\"event\":\"output\",\"text\":\"")) {
      // The length of the text once unescaped: \uXXXX is one byte, \x one.
      for (std::size_t i = 26; i + 3 < line.size(); ++i, ++carried)
        if (line[i] == '\\') i += line[i + 1] == 'u' ? 5 : 1;
    }
    (ends_run && !json ? endings : err).append(line);
    at = end;
  }
  if (ended != std::string::npos && (one.status == kExitRun || out.size() != ended)) {
    dprintf(reportFd(),
            "tiny16 fuzz: %s on one pipe: a line inside an output line, after %zu bytes of it\n",
            how, ended);
    __builtin_trap();
  }
  if (out != apart.out) runsDiffer("standard output on one pipe", out, apart.out);
  std::string apart_err, apart_endings;
  for (std::size_t at = 0, end; at < apart.err.size(); at = end) {
    end = std::min(apart.err.find('\n', at), apart.err.size() - 1) + 1;
    std::string_view line(apart.err.data() + at, end - at);
    bool ends_run = line.starts_with("Divide error") || line.starts_with("tiny16: ") ||
                    line.find(": error: ") != std::string_view::npos;
    (ends_run && !json ? apart_endings : apart_err).append(line);
  }
  if (err != apart_err) runsDiffer("standard error on one pipe", err, apart_err);
  if (endings != apart_endings)
    runsDiffer("the messages that end the run on one pipe", endings, apart_endings);
}

// ---- warnings ----

[[noreturn]] void warningsDiffer(const char* what, const std::vector<std::string>& a,
                                 const std::vector<std::string>& b) {
  dprintf(reportFd(), "tiny16 fuzz: %s\n", what);
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i)
    dprintf(reportFd(), "  %-24s %s\n", i < a.size() ? a[i].c_str() : "",
            i < b.size() ? b[i].c_str() : "");
  __builtin_trap();
}

// The reads of a run with -W or of the check against those of the run as
// ever, ran: the same reads of standard input (none for the check) at the
// same output, and the same reads of the source, then perhaps more of it,
// past the program's end, where only they look. A check reads past a divide
// error.
void compareReads(const char* how, const std::vector<PlainRead>& reads,
                  const std::vector<PlainRead>& ran, bool checked, bool divided) {
  std::vector<PlainRead> source, ran_source;
  for (const PlainRead& r : reads) {
    if (!r.of_input) source.push_back(r);
    if (r.of_input && checked) differs("the check read standard input");
  }
  for (const PlainRead& r : ran)
    if (!r.of_input) ran_source.push_back(r);
  bool fewer = source.size() < ran_source.size();
  if (fewer && !(checked && divided)) {
    dprintf(reportFd(), "tiny16 fuzz: %s reads the source %zu times, the run %zu\n", how,
            source.size(), ran_source.size());
    __builtin_trap();
  }
  for (std::size_t i = 0; i < source.size() && i < ran_source.size(); ++i)
    if (source[i].got != ran_source[i].got) {
      dprintf(reportFd(), "tiny16 fuzz: %s: read %zu of the source got %zu, the run's %zu\n", how,
              i, source[i].got, ran_source[i].got);
      __builtin_trap();
    }
  if (checked) return;
  std::size_t k = 0;        // the next read of the run
  std::size_t sources = 0;  // of the source, among them
  for (const PlainRead& r : reads) {
    if (k < ran.size() && ran[k].of_input == r.of_input) {
      if (r.got != ran[k].got || (r.of_input && r.written != ran[k].written)) {
        dprintf(reportFd(), "tiny16 fuzz: %s: read %zu differs from the run's\n", how, k);
        __builtin_trap();
      }
      sources += r.of_input ? 0 : 1;
      ++k;
    } else if (r.of_input || sources < ran_source.size() || !arrival.file) {
      dprintf(reportFd(), "tiny16 fuzz: %s reads otherwise than the run, at its read %zu\n", how,
              k);
      __builtin_trap();
    }
  }
  if (k != ran.size()) differs("-W reads less than the run");
}

// The bytes of standard output delivered before each warning or note: those
// before the last write that starts at or before the warning's line. Each
// write starts where the one before it ended, so one cursor goes forward
// over the writes as the lines go forward over standard error.
std::vector<std::size_t> deliveredBeforeWarnings(const std::string& err,
                                                 const std::vector<ErrorWrite>& writes) {
  for (std::size_t k = 1; k < writes.size(); ++k)
    if (writes[k].at < writes[k - 1].at)
      differs("a write of standard error starts before the one ahead of it");
  std::vector<std::size_t> before;
  std::size_t next = 0;       // the first write that starts past the line
  std::size_t delivered = 0;  // before the last write ahead of the line, 0 before any
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    for (; next < writes.size() && writes[next].at <= at; ++next)
      delivered = writes[next].delivered;
    std::string_view line(err.data() + at, end - at);
    if (line.find(": warning: ") != std::string_view::npos ||
        line.find(": note: ") != std::string_view::npos)
      before.push_back(delivered);
    at = end;
  }
  return before;
}

// With -W the run writes, reads and ends as without; read through, it warns
// as the run does, up to a divide error; the plain run, warning from its own
// reading, agrees on every warning, its place, its order and the output
// delivered before it.
void compareWarnings(std::string_view source, std::string_view input, const Ran& here) {
  std::vector<PlainRead> ran_reads = seen;
  Ran warned = runWhole(source, input, true);
  std::vector<PlainRead> warned_reads = seen;
  std::vector<ErrorWrite> warned_writes = error_writes;
  if (warned.out != here.out) runsDiffer("standard output with -W", warned.out, here.out);
  if (warned.status != here.status || withoutWarnings(warned.err) != here.err) {
    char what[80];
    std::snprintf(what, sizeof what, "the end of the run with -W, status %d and %d", warned.status,
                  here.status);
    runsDiffer(what, withoutWarnings(warned.err), here.err);
  }
  compareReads("-W", warned_reads, ran_reads, false, false);
  compareOneStream("-W", warned, runWhole(source, input, true, false, false, true), false);
  Ran checked = runWhole(source, input, false, true);
  if (!checked.out.empty()) differs("the check wrote to standard output");
  compareReads("the check", seen, ran_reads, true, here.status == kExitDivide);
  std::vector<std::string> ran = warningPlaces(warned.err, false);
  std::vector<std::string> read = warningPlaces(checked.err, false);
  // From a pipe, only the check looks at the text past what the run reads.
  auto lookedAhead = [](const std::string& w) {
    return w.ends_with(" unread-text") || w.ends_with(" ctrl-z");
  };
  if (!arrival.file) {
    std::erase_if(ran, lookedAhead);
    std::erase_if(read, lookedAhead);
  }
  if (warned.status == kExitDivide && read.size() >= ran.size()) read.resize(ran.size());
  if (read != ran) warningsDiffer("the check warns otherwise than the run (check, run)", read, ran);
  // In this process the check ends as a run does; the status of its own is main's.
  if (here.status != kExitDivide && checked.status != here.status)
    differs("the check ends otherwise than the run");
  PlainRun ours = runPlain(source, arrival.source_cut, input, arrival.input_cut, nesting_bound,
                           true, arrival.file);
  std::vector<std::string> real = warningPlaces(warned.err, true);
  if (real != ours.warnings)
    warningsDiffer("the run and the plain run warn otherwise (real, plain)", real, ours.warnings);
  // The texts, where the plain run words them too.
  std::vector<std::string> texts;
  for (const Found& f : warningsIn(warned.err))
    if (!checkOnly(f.kind)) texts.push_back(f.text);
  for (std::size_t i = 0; i < texts.size() && i < ours.texts.size(); ++i)
    if (!ours.texts[i].empty() && texts[i] != ours.texts[i])
      warningsDiffer("the run and the plain run word a warning otherwise (real, plain)",
                     {real[i], texts[i]}, {ours.warnings[i], ours.texts[i]});
  // Apart, a warning waits in standard error's block, which goes out after
  // all the output put before it.
  std::vector<std::size_t> before = deliveredBeforeWarnings(warned.err, warned_writes);
  if (before.size() != ours.warned_after.size()) differs("the warnings written");
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] < ours.warned_after[i]) differs("a warning without all the output before it");
}

// ---- the trace ----

// Traced, the run writes and reads as the plain run does, and its standard
// error holds the trace that the plain run writes from its own reading, line
// for line, with the run's messages among them as events where they are met.
void compareTrace(std::string_view source, std::string_view input) {
  Ran traced = runWhole(source, input, false, false, true);
  PlainRun ours = runPlain(source, arrival.source_cut, input, arrival.input_cut, nesting_bound,
                           false, arrival.file, true);
  compareWithPlain(traced, ours);
  // With -W the trace is the same but for its warning events, one where
  // the plain run warns, the note of a divide error among them.
  // Its own bound may be lower here, where its frames take more of the stack.
  Ran warned = runWhole(source, input, true, false, true);
  if (traced_warned_bound != nesting_bound)
    ours = runPlain(source, arrival.source_cut, input, arrival.input_cut, traced_warned_bound,
                    false, arrival.file, true);
  if (warned.status != ours.status || warned.out != ours.out)
    runsDiffer("the traced run with -W", warned.out, ours.out);
  compareOneStream("the traced run with -W", warned,
                   runWhole(source, input, true, false, true, true), true);
  auto field = [](std::string_view line, std::string_view key) {
    std::size_t at = line.find("\"" + std::string(key) + "\":");
    if (at == std::string_view::npos) return std::string();
    at += key.size() + 3;
    std::size_t end = line.find_first_of(line[at] == '"' ? "\"" : ",}", at + 1);
    return std::string(
        line.substr(line[at] == '"' ? at + 1 : at, end - (line[at] == '"' ? at + 1 : at)));
  };
  std::string events;
  std::vector<std::string> places;
  for (std::size_t at = 0, end; at < warned.err.size(); at = end) {
    end = warned.err.find('\n', at);
    end = end == std::string::npos ? warned.err.size() : end + 1;
    std::string_view line(warned.err.data() + at, end - at);
    if (!line.starts_with("{\"event\":\"warning\"")) {
      events += line;
      continue;
    }
    places.push_back(field(line, "line") + ":" + field(line, "column") + " " +
                     (field(line, "severity") == "note" ? "note" : field(line, "kind")));
  }
  if (events != ours.err) runsDiffer("the trace with -W, but for its warnings", events, ours.err);
  PlainRun warnings = runPlain(source, arrival.source_cut, input, arrival.input_cut,
                               traced_warned_bound, true, arrival.file);
  if (places != warnings.warnings)
    warningsDiffer("the traced run and the plain run warn otherwise (traced, plain)", places,
                   warnings.warnings);
}

// ---- the same run in a fresh process ----

int to_fresh = -1;
int from_fresh = -1;

void writeAll(int fd, const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t k = write(fd, c, n);
    if (k < 0 && errno == EINTR) continue;  // the fuzzer's timer
    if (k <= 0) _exit(1);
    c += k;
    n -= static_cast<std::size_t>(k);
  }
}

bool readAll(int fd, void* p, std::size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t k = read(fd, c, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    c += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

std::string readString(int fd) {
  std::uint32_t n = 0;
  if (!readAll(fd, &n, sizeof n)) return {};
  std::string s(n, '\0');
  readAll(fd, s.data(), n);
  return s;
}

void writeString(int fd, std::string_view s) {
  auto n = static_cast<std::uint32_t>(s.size());
  writeAll(fd, &n, sizeof n);
  writeAll(fd, s.data(), n);
}

// Each request is run by a child of this process, which has run nothing.
[[noreturn]] void serveFreshRuns(int requests, int answers) {
  for (;;) {
    std::string source = readString(requests);
    std::string input = readString(requests);
    if (!readAll(requests, &arrival, sizeof arrival)) _exit(0);
    pid_t pid = fork();
    if (pid == 0) {
      Ran r = runWhole(source, input);
      writeAll(answers, &r.status, sizeof r.status);
      writeString(answers, r.out);
      writeString(answers, r.err);
      _exit(0);
    }
    int ws = 0;
    if (pid < 0 || waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
      dprintf(reportFd(), "tiny16 fuzz: the fresh run ended with %#x\n", ws);
      int crashed = -1;
      writeAll(answers, &crashed, sizeof crashed);
    }
    char more;
    if (!readAll(requests, &more, 1)) _exit(0);
  }
}

void compareWithFresh(std::string_view source, std::string_view input, const Ran& here) {
  writeString(to_fresh, source);
  writeString(to_fresh, input);
  writeAll(to_fresh, &arrival, sizeof arrival);
  int status = 0;
  if (!readAll(from_fresh, &status, sizeof status) || status == -1)
    differs("the fresh run crashed");
  std::string out = readString(from_fresh);
  std::string err = readString(from_fresh);
  writeAll(to_fresh, "+", 1);
  if (status != here.status || out != here.out || err != here.err)
    differs("a run after others against the same run in a fresh process");
}

// The bound in force where the runs go on, from the message past it; the
// "(" it names must be the one past the bound, as the plain run names it.
std::size_t boundOfTheRuns() {
  arrival = {0, 0, true};
  std::string deep = "print " + std::string(kMaxDepth + 1, '(') + "1.";
  Ran r = runWhole(deep, "");
  std::size_t bound = 0, column = 0;
  if (r.status != kExitLimit ||
      std::sscanf(r.err.c_str(),
                  "program.t16:1:%zu: error: expression nested too deeply (limit is %zu)", &column,
                  &bound) != 2 ||
      column != bound + 7) {
    dprintf(reportFd(), "tiny16 fuzz: no nesting bound to be found: %s\n", r.err.c_str());
    std::abort();
  }
  return bound;
}

// The same for a traced run with -W, from its error event.
std::size_t boundOfTracedRuns() {
  arrival = {0, 0, true};
  std::string deep = "print " + std::string(kMaxDepth + 1, '(') + "1.";
  Ran r = runWhole(deep, "", true, false, true);
  std::size_t bound = 0, column = 0;
  std::size_t at = r.err.find("{\"event\":\"error\"");
  if (r.status != kExitLimit || at == std::string::npos ||
      std::sscanf(
          r.err.c_str() + at,
          "{\"event\":\"error\",\"line\":1,\"column\":%zu,"
          "\"text\":\"program.t16:1:%*u: error: expression nested too deeply (limit is %zu)\"}",
          &column, &bound) != 2 ||
      column != bound + 7) {
    dprintf(reportFd(), "tiny16 fuzz: no nesting bound of a traced run to be found\n");
    std::abort();
  }
  return bound;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reportFd();
  setRunStack(kRunStack);
  int requests[2], answers[2];
  if (pipe(requests) != 0 || pipe(answers) != 0) __builtin_trap();
  pid_t pid = fork();
  if (pid < 0) __builtin_trap();
  if (pid == 0) {
    close(requests[1]);
    close(answers[0]);
    serveFreshRuns(requests[0], answers[1]);
  }
  close(requests[0]);
  close(answers[1]);
  to_fresh = requests[1];
  from_fresh = answers[0];
  nesting_bound = boundOfTheRuns();
  traced_warned_bound = boundOfTracedRuns();
  dprintf(reportFd(),
          "tiny16 fuzz: at most %zu \"(\" open in one expression here, %zu traced with -W\n",
          nesting_bound, traced_warned_bound);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::size_t input_size = data[0] < bytes.size() ? data[0] : bytes.size();
  std::string_view source = bytes.substr(0, bytes.size() - input_size);
  std::string_view input = bytes.substr(bytes.size() - input_size);
  arrival = {data[1], data[2] & 0x7fu, (data[2] & 0x80u) != 0};

  compareScanners(source);
  Ran here = runWhole(source, input);
  compareWithPlain(here,
                   runPlain(source, arrival.source_cut, input, arrival.input_cut, nesting_bound));
  compareWarnings(source, input, here);
  compareTrace(source, input);
  static unsigned runs = 0;
  if (++runs % kFreshEvery == 0) compareWithFresh(source, input, here);
  return 0;
}
