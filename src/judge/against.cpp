// SPDX-License-Identifier: MIT
// The conformance check: generated programs, each run by tiny16 and by the
// command under test exactly as tiny16 is run (the program's path last, its
// input on standard input, then the end of input), until the standard
// output or the exit status differs. That program and its input are then
// cut down by delta debugging, keeping a difference, and shown.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "judge/judge.h"

namespace {

constexpr int kSame = 0;                // no difference found
constexpr int kDiffers = 1;             // a difference found, and shown
constexpr int kUnusable = 2;            // a command could not be run, or a file not written
constexpr long kMostTries = 20000;      // runs of both while minimising
constexpr double kMostMinimising = 60;  // seconds, or --seconds where that is more

using Clock = std::chrono::steady_clock;

struct Outcome {
  Child run;
  bool operator==(const Outcome& o) const {
    // Standard error is left out of the comparison, so commands that word their messages
    // differently still agree. Two runs that both hit the time limit with the same output count as
    // equal.
    return run.out == o.run.out && run.status == o.run.status && run.signal == o.run.signal &&
           run.timed_out == o.run.timed_out && run.cut == o.run.cut;
  }
};

// Where failure is not empty the outcomes say nothing about the two programs, so callers look at
// it before they compare.
struct Pair {
  Outcome expected, got;
  std::string failure;  // a program file or a command that could not be had
};

Pair runBoth(const Against& a, const std::string& program, const std::string& input,
             const std::vector<std::string>& extra = {}) {
  Pair p;
  std::string path = writeTemporary(program, ".t16", p.failure);
  if (path.empty()) return p;
  std::vector<std::string> reference = tiny16, tested = a.command;
  // Extra options go in ahead of the path, which has to stay the last argument.
  for (const std::string& e : extra) reference.push_back(e), tested.push_back(e);
  reference.push_back(path), tested.push_back(path);
  p.expected.run = runChild(reference, input, limits);
  p.got.run = runChild(tested, input, limits);
  // The file can go once both children are done, as they read the same path one after the other.
  removeTemporary(path);
  if (!p.expected.run.failure.empty())
    p.failure = "tiny16 could not be run: " + p.expected.run.failure;
  else if (!p.got.run.failure.empty())
    p.failure = "the command could not be run: " + p.got.run.failure;
  return p;
}

// Classic delta debugging over the bytes of one of the two texts: drop
// chunks, from halves down to single bytes, while the difference stays.
template <class Still>
std::string minimise(std::string text, Still still, long& tries, Clock::time_point until) {
  std::size_t n = 2;
  // Asked before each candidate as well as each pass, so that a spent budget stops a scan halfway.
  // The text then is the shortest one found so far, for which the difference held.
  auto more = [&] { return tries < kMostTries && Clock::now() < until; };
  while (text.size() >= 1 && more()) {
    // Rounded up, so that n chunks cover the text and the last may be shorter: 10 bytes with n = 4
    // give chunks of 3, at 0, 3, 6 and 9.
    std::size_t chunk = (text.size() + n - 1) / n;
    bool cut = false;
    for (std::size_t at = 0; at < text.size() && more(); at += chunk) {
      // The min is for that shorter last chunk: at 9 of 10 bytes, 9 + 3 would lie past the end,
      // where substr throws.
      std::string without = text.substr(0, at) + text.substr(std::min(text.size(), at + chunk));
      ++tries;
      if (still(without)) {
        text = without;
        // One piece fewer keeps the chunk size about as it was: 12 bytes in 4 pieces of 3 become 9
        // bytes in 3 pieces of 3. The scan then begins again at the front of the shorter text.
        n = std::max<std::size_t>(n - 1, 2);
        cut = true;
        break;
      }
    }
    if (cut) continue;
    // Single bytes were the finest cut, and none could go.
    if (chunk == 1) break;
    // Capped at one piece for each byte, which brings the chunk down to 1: for 10 bytes n goes 2,
    // 4, 8, 10 and the chunk 5, 3, 2, 1.
    n = std::min(n * 2, text.size());
  }
  return text;
}

std::string statusOf(const Child& c) {
  char figure[32];
  // The limits come before the signal, as a child killed at one of them may carry a signal too,
  // and the limit is the reason worth telling.
  if (c.timed_out) {
    std::snprintf(figure, sizeof figure, "%g", limits.seconds);
    return std::string("still running after ") + figure + " s, killed";
  }
  if (c.cut) return "killed past the output limit of " + std::to_string(limits.output) + " bytes";
  if (c.signal) return "ended by " + signalName(c.signal);
  return "status " + std::to_string(c.status);
}

// Text shown line by line, each line's end as \n, with a caret under the
// byte at mark (none where mark is npos; at the end where it is the size).
void showMarked(const std::string& text, std::size_t mark) {
  if (text.empty()) std::printf("    (nothing)\n");
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    // The line feed belongs to the line it ends, so a mark on it puts the caret after the body,
    // under the \n shown there.
    std::size_t to = nl == std::string::npos ? text.size() : nl + 1;
    bool ended = nl != std::string::npos;
    std::string body = text.substr(from, to - from - (ended ? 1 : 0));
    std::printf("    |%s%s\n", shown(body).c_str(), ended ? "\\n" : "");
    // The second half lets the last line take a mark equal to the size, which comes about when one
    // output is the beginning of the other.
    if (mark != std::string::npos && mark >= from && (mark < to || to == text.size())) {
      std::size_t column = 0;
      // Measured on the text as it is shown, so that the caret lines up with it. UTF-8
      // continuation bytes (10xxxxxx) add no column: 0xc3 0xa9 counts once.
      for (char ch : shown(text.substr(from, mark - from)))
        column += (static_cast<unsigned char>(ch) & 0xc0) != 0x80;
      std::printf("    |%s^ the first byte that differs (byte %zu)\n",
                  std::string(column, ' ').c_str(), mark + 1);
    }
    from = to;
  }
  if (text.empty() && mark == 0) std::printf("    ^ the first byte that differs (byte 1)\n");
}

std::string bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Takes one value out of a flat JSON line without parsing it: from {"event":"leave","value":3} the
// key event gives leave and value gives 3. A key that is absent gives an empty string, which
// callers use as "no such field".
std::string field(std::string_view event, std::string_view key) {
  // The quotes and the colon keep the key from matching the tail of a longer name or a string
  // value.
  std::string quoted = "\"" + std::string(key) + "\":";
  auto at = event.find(quoted);
  if (at == std::string_view::npos) return "";
  at += quoted.size();
  auto end = at;
  if (end < event.size() && event[end] == '"') {
    end = event.find('"', end + 1);
    return std::string(event.substr(at + 1, end == std::string_view::npos ? 0 : end - at - 1));
  }
  while (end < event.size() && event[end] != ',' && event[end] != '}') ++end;
  return std::string(event.substr(at, end - at));
}

// One event of the JSON trace in a few words: "leave with 3", "symbol RPAIR".
std::string said(std::string_view event) {
  if (event.empty()) return "the end of the trace";
  std::string kind = field(event, "event");
  if (kind == "symbol") return "symbol " + field(event, "symbol");
  if (kind == "enter") return "enter " + field(event, "rule");
  if (kind == "leave") {
    std::string v = field(event, "value");
    return "leave " + field(event, "rule") + (v.empty() ? "" : " with " + v);
  }
  if (kind == "operation")
    return field(event, "left") + " " + field(event, "operator") + " " + field(event, "right") +
           " = " + field(event, "value");
  if (kind == "end") return "end with status " + field(event, "status");
  std::string v = field(event, "value");
  return kind + (v.empty() ? "" : " " + v);
}

// Picks the trace events out of standard error, where other messages may stand between them: a
// line counts if it begins with "{".
std::vector<std::string> traceLines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < err.size()) {
    std::size_t nl = err.find('\n', from);
    if (nl == std::string::npos) nl = err.size();
    if (err[from] == '{') lines.push_back(err.substr(from, nl - from));
    from = nl + 1;
  }
  return lines;
}

// Where the two walks part: the routine entered last, and the events.
void showTraces(const Against& a, const std::string& program, const std::string& input) {
  // Both are run afresh with the trace on. The difference has been shown by now, so a failure here
  // merely leaves the traces out.
  Pair p = runBoth(a, program, input, {"--trace=json"});
  if (!p.failure.empty()) return;
  auto e = traceLines(p.expected.run.err), g = traceLines(p.got.run.err);
  std::size_t i = 0;
  while (i < e.size() && i < g.size() && e[i] == g[i]) ++i;
  if (i == e.size() && i == g.size()) {
    std::printf("the traces (--trace=json) agree\n");
    return;
  }
  std::vector<std::string> open;  // the routines entered and not yet left
  // Replays the events the two have in common, pushing at enter and popping at leave, so that the
  // routine still open on top is the one in which they part.
  for (std::size_t k = 0; k < i; ++k) {
    std::string event = field(e[k], "event");
    if (event == "enter")
      open.push_back(field(e[k], "rule") + " at " + field(e[k], "line") + ":" +
                     field(e[k], "column"));
    else if (event == "leave" && !open.empty())
      open.pop_back();
  }
  std::string where = open.empty() ? "" : open.back();
  std::printf("the walks part at trace event %zu%s%s: expected %s, got %s\n", i + 1,
              where.empty() ? "" : ", in ", where.c_str(), said(i < e.size() ? e[i] : "").c_str(),
              said(i < g.size() ? g[i] : "").c_str());
}

std::string commandText(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Saves the case with what tiny16 gave as the expected result. An input or status file is written
// just where there is something to tell, so its absence stands for no input or for status 0.
bool keep(const std::string& folder, const std::string& name, const std::string& program,
          const std::string& input, const Child& expected) {
  std::error_code e;
  std::filesystem::create_directories(folder, e);
  auto write = [&](const std::string& ext, const std::string& bytes) {
    std::string path = (std::filesystem::path(folder) / (name + ext)).string();
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, as a write may fail only when the buffer is flushed.
    f.close();
    if (!f) std::fprintf(stderr, "tiny16-judge: %s: cannot be written\n", path.c_str());
    return static_cast<bool>(f);
  };
  bool ok = write(".t16", program) && write(".out", expected.out);
  if (ok && !input.empty()) ok = write(".in", input);
  if (ok && expected.status != 0) ok = write(".status", std::to_string(expected.status) + "\n");
  if (ok) std::printf("kept as %s in %s\n", name.c_str(), folder.c_str());
  return ok;
}

}  // namespace

int against(const Against& given) {
  Against a = given;
  // Zero asks for a random seed. The low bit is set so that the seed chosen is never 0 itself, and
  // giving the printed one again repeats the run.
  if (a.seed == 0) a.seed = std::random_device{}() | 1;
  auto start = Clock::now();
  long k = 0;
  for (; k < a.programs; ++k) {
    // Looked at between programs, so one that has begun is finished, and k stays the number of
    // programs compared.
    if (std::chrono::duration<double>(Clock::now() - start).count() > a.seconds) break;
    // Program k depends on the seed and k alone: seed 5 and k = 2 give 5000017. Neighbouring seeds
    // share no program until k reaches 1000003.
    Generated g = generate(a.seed * 1000003u + static_cast<std::uint64_t>(k));
    Pair p = runBoth(a, g.program, g.input);
    if (!p.failure.empty()) {
      std::fprintf(stderr, "tiny16-judge: %s\n", p.failure.c_str());
      return kUnusable;
    }
    if (p.expected == p.got) continue;

    double found = std::chrono::duration<double>(Clock::now() - start).count();
    long tries = 0;
    bool broken = false;
    std::string program = g.program, input = g.input;
    auto differs = [&](const std::string& prog, const std::string& in) {
      Pair q = runBoth(a, prog, in);
      // A failed run counts as no difference, so its candidate is not taken, but it is remembered
      // for the test after minimising.
      if (!q.failure.empty()) broken = true;
      return q.failure.empty() && !(q.expected == q.got);
    };
    // One deadline, like the one count of tries, is shared by the four calls of minimise below.
    auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(kMostMinimising, a.seconds)));
    // The second round is there because a shorter input may let more of the program go. Each text
    // is cut against the current state of the other, which stays put meanwhile, as minimise works
    // on a copy.
    for (int round = 0; round < 2; ++round) {
      program = minimise(
          program, [&](const std::string& s) { return differs(s, input); }, tries, until);
      input = minimise(
          input, [&](const std::string& s) { return differs(program, s); }, tries, until);
    }
    // If a run failed on the way and the cut-down pair no longer shows a difference, the generated
    // pair is reported instead.
    if (broken && !differs(program, input)) program = g.program, input = g.input;
    Pair m = runBoth(a, program, input);
    double took = std::chrono::duration<double>(Clock::now() - start).count() - found;
    std::printf(
        "%s differs from tiny16 on program %ld of seed %llu (found in %.2f s, minimised "
        "from %zu+%zu to %zu+%zu bytes in %ld runs, %.2f s)\n",
        commandText(a.command).c_str(), k + 1, static_cast<unsigned long long>(a.seed), found,
        g.program.size(), g.input.size(), program.size(), input.size(), tries, took);
    std::printf("the program (%s):\n", bytes(program.size()).c_str());
    showMarked(program, std::string::npos);
    std::printf("its input (%s):\n", bytes(input.size()).c_str());
    showMarked(input, std::string::npos);
    const std::string &e = m.expected.run.out, &o = m.got.run.out;
    std::size_t d = 0;
    while (d < e.size() && d < o.size() && e[d] == o[d]) ++d;
    // Equal outputs mean that the way the runs ended differs, so no caret is drawn and the status
    // lines tell the difference.
    if (d == e.size() && d == o.size()) d = std::string::npos;
    std::printf("tiny16 wrote (%s):\n", statusOf(m.expected.run).c_str());
    showMarked(e, d);
    std::printf("%s wrote (%s):\n", commandText(a.command).c_str(), statusOf(m.got.run).c_str());
    showMarked(o, d);
    if (a.trace_too) showTraces(a, program, input);
    // The count is k + 1 because k starts at 0: a repeat has to get as far as this program.
    std::printf("again: tiny16-judge --against '%s' --seed %llu --programs %ld\n",
                commandText(a.command).c_str(), static_cast<unsigned long long>(a.seed), k + 1);
    // Files that cannot be written turn the result into kUnusable, even though a difference was
    // found and shown.
    if (!a.keep.empty() &&
        !keep(a.keep, "against-" + std::to_string(a.seed) + "-" + std::to_string(k + 1), program,
              input, m.expected.run))
      return kUnusable;
    return kDiffers;
  }
  std::printf("%s agrees with tiny16 on %ld programs of seed %llu (%.2f s)\n",
              commandText(a.command).c_str(), k, static_cast<unsigned long long>(a.seed),
              std::chrono::duration<double>(Clock::now() - start).count());
  return kSame;
}
