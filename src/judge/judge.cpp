// SPDX-License-Identifier: MIT
// One case judged: tiny16 runs the program on the case's input, its output
// is compared in the way asked and its exit status with the one expected;
// where they differ, a second run with -W and the JSON trace tells which
// statement wrote the first line that differs, what input had been read,
// and what tiny16 warns about, that statement's warnings first.
#include "judge/judge.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

std::vector<std::string> tiny16;
Compare compare = Compare::kExact;
Limits limits;
double points = 1;

namespace {

struct Line {
  std::string text;  // without its line end
  bool ended = false;
};

std::vector<Line> splitLines(const std::string& s) {
  std::vector<Line> lines;
  std::size_t from = 0;
  while (from < s.size()) {
    std::size_t nl = s.find('\n', from);
    if (nl == std::string::npos) {
      lines.push_back({s.substr(from), false});
      break;
    }
    lines.push_back({s.substr(from, nl - from), true});
    from = nl + 1;
  }
  return lines;
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

std::string trimmed(std::string s) {
  while (!s.empty() && isBlank(s.back())) s.pop_back();
  return s;
}

struct Token {
  std::string text;
  long line;
};

std::vector<Token> tokens(const std::string& s) {
  std::vector<Token> t;
  long line = 1;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\n') ++line;
    if (isBlank(s[i]) || s[i] == '\n') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && !isBlank(s[j]) && s[j] != '\n') ++j;
    t.push_back({s.substr(i, j - i), line});
    i = j;
  }
  return t;
}

// Line n as a person reads it: a CR before its LF is part of its line end,
// named only where ends says so (where the lines differ in nothing else).
std::string lineOrEnd(const std::vector<Line>& lines, long n, bool ends) {
  if (n > static_cast<long>(lines.size())) return "(the end of the output)";
  const Line& l = lines[static_cast<std::size_t>(n - 1)];
  std::string text = l.text;
  bool cr = l.ended && !text.empty() && text.back() == '\r';
  if (cr) text.pop_back();
  std::string end = !l.ended ? " (with no line end)" : !ends ? "" : cr ? " (CR LF)" : " (LF)";
  if (text.empty() && !ends) return l.ended ? "(an empty line)" : "(nothing, and no line end)";
  return shown(text) + end;
}

// The first line that differs, from 1; 0 where the outputs agree as asked.
long firstDifference(const std::string& expected, const std::string& got) {
  auto e = splitLines(expected), g = splitLines(got);
  if (compare == Compare::kTokens) {
    auto te = tokens(expected), tg = tokens(got);
    std::size_t i = 0;
    while (i < te.size() && i < tg.size() && te[i].text == tg[i].text) ++i;
    if (i == te.size() && i == tg.size()) return 0;
    return i < tg.size() ? tg[i].line : (i < te.size() ? te[i].line : 1);
  }
  bool lines = compare == Compare::kLines;
  if (lines) {
    for (auto* side : {&e, &g})
      for (Line& l : *side) l = {trimmed(l.text), true};
  }
  std::size_t n = std::max(e.size(), g.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= e.size() || i >= g.size()) return static_cast<long>(i + 1);
    if (e[i].text != g[i].text || e[i].ended != g[i].ended) return static_cast<long>(i + 1);
  }
  return 0;
}

struct Place {
  long line = 0, column = 0;
  bool operator<(const Place& o) const {
    return line < o.line || (line == o.line && column < o.column);
  }
};

long numberAfter(std::string_view s, std::string_view key) {
  auto at = s.find(key);
  if (at == std::string_view::npos) return -1;
  at += key.size();
  long n = 0;
  bool any = false;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0'), any = true;
  return any ? n : -1;
}

// PATH:LINE:COLUMN: of a message about program.
bool placeOf(std::string_view message, const std::string& program, Place& p) {
  if (message.substr(0, program.size()) != program || message.size() <= program.size() ||
      message[program.size()] != ':')
    return false;
  std::string rest(message.substr(program.size()));
  long line = numberAfter(rest, ":");
  auto second = rest.find(':', 1);
  if (line < 0 || second == std::string::npos) return false;
  long column = numberAfter(std::string_view(rest).substr(second), ":");
  if (column < 0) return false;
  p = {line, column};
  return true;
}

// Where the input stood after reads numbers were read as tiny16 reads them
// (blanks and line ends passed over, a sign, digits; a read that found no
// digit took the sign before it): the line of the last
// character taken, from 1, and its text; 0 where nothing was taken.
long inputLine(const std::string& input, const std::vector<bool>& reads, std::string& text) {
  std::size_t at = 0, last = std::string::npos;
  for (bool read : reads) {
    while (at < input.size() && (isBlank(input[at]) || input[at] == '\n')) ++at;
    if (at < input.size() && (input[at] == '-' || input[at] == '+')) last = at++;
    if (!read) continue;
    while (at < input.size() && input[at] >= '0' && input[at] <= '9') last = at++;
  }
  if (last == std::string::npos) return 0;
  long line = 1 + static_cast<long>(
                      std::count(input.begin(), input.begin() + static_cast<long>(last), '\n'));
  std::size_t from = input.rfind('\n', last);
  from = from == std::string::npos ? 0 : from + 1;
  std::size_t to = input.find('\n', last);
  text = input.substr(from, (to == std::string::npos ? input.size() : to) - from);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return line;
}

std::string programArgument(const std::string& program) {
  return program.starts_with("-") ? "./" + program : program;
}

// Why line `line` of the output came out as it did, from tiny16 -W and the
// trace on the same program and input: two runs, as the JSON trace takes the
// warnings among its events.
void explain(const Case& c, long line, Verdict& v) {
  std::string program = programArgument(c.program);
  Child run;
  for (const char* option : {"-W", "--trace=json"}) {
    std::vector<std::string> argv = tiny16;
    for (const char* a : {option, "--"}) argv.emplace_back(a);
    argv.push_back(program);
    Child one = runChild(argv, c.input, limits);
    if (!one.failure.empty() || one.timed_out) return;
    run.err += one.err;
  }
  Place stat, next, writer;
  bool found = false, after = false;
  long lines = 0;
  std::vector<bool> reads, reads_then;
  std::vector<std::pair<Place, std::string>> warnings;
  std::vector<std::string> others;
  std::size_t from = 0;
  while (from < run.err.size()) {
    std::size_t nl = run.err.find('\n', from);
    if (nl == std::string::npos) nl = run.err.size();
    std::string_view l(run.err.data() + from, nl - from);
    from = nl + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty()) continue;
    if (l.front() != '{') {
      Place p;
      if (placeOf(l, program, p))
        warnings.emplace_back(p, std::string(l));
      else
        others.emplace_back(l);
      continue;
    }
    if (l.find("\"event\":\"enter\",\"rule\":\"Stat\"") != std::string_view::npos) {
      Place p{numberAfter(l, "\"line\":"), numberAfter(l, "\"column\":")};
      if (found && !after) {
        next = p;
        after = true;
      }
      stat = p;
    } else if (l.find("\"event\":\"input\"") != std::string_view::npos) {
      reads.push_back(l.find("\"read\":false") == std::string_view::npos);
    } else if (l.find("\"event\":\"assign\"") != std::string_view::npos ||
               l.find("\"event\":\"print\"") != std::string_view::npos) {
      if (++lines == line && !found) {
        found = true;
        writer = stat;
        reads_then = reads;
      }
    }
  }
  if (!found) reads_then = reads;
  std::string text;
  if (long n = inputLine(c.input, reads_then, text); n > 0)
    v.detail.push_back("input line " + std::to_string(n) + " had been read: " + shown(text));
  if (found)
    v.detail.push_back("line " + std::to_string(line) + " was written by the statement at " +
                       std::to_string(writer.line) + ":" + std::to_string(writer.column));
  // That statement's warnings first, then the others in order.
  std::stable_partition(warnings.begin(), warnings.end(), [&](const auto& w) {
    return found && !(w.first < writer) && (!after || w.first < next);
  });
  if (!warnings.empty()) v.detail.push_back("tiny16 -W says:");
  for (const auto& w : warnings) v.detail.push_back("  " + shown(w.second));
  for (const auto& o : others) v.detail.push_back("  " + shown(o));
}

}  // namespace

std::string shown(const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                  ? 1
                    : (b >= 0xc2 && b < 0xe0) ? 2
                    : (b >= 0xe0 && b < 0xf0) ? 3
                    : (b >= 0xf0 && b < 0xf5) ? 4
                                              : 0;
    bool valid = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; valid && k < n; ++k)
      valid = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (valid && n == 3) {  // no overlong form, no surrogate
      auto b1 = static_cast<unsigned char>(s[i + 1]);
      valid = !(b == 0xe0 && b1 < 0xa0) && !(b == 0xed && b1 >= 0xa0);
    }
    if (valid && n == 4) {
      auto b1 = static_cast<unsigned char>(s[i + 1]);
      valid = !(b == 0xf0 && b1 < 0x90) && !(b == 0xf4 && b1 >= 0x90);
    }
    if (valid && (n > 1 || b == '\t' || (b >= 0x20 && b != 0x7f))) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
      ++i;
    }
  }
  return out;
}

Verdict judgeCase(const Case& c) {
  Verdict v;
  v.c = &c;
  if (!c.failure.empty()) {
    v.broken = true;
    v.reason = "the case could not be read: " + shown(c.failure);
    return v;
  }
  std::vector<std::string> argv = tiny16;
  argv.push_back(programArgument(c.program));
  Child run = runChild(argv, c.input, limits);
  v.seconds = run.seconds;
  if (!run.failure.empty()) {
    v.broken = true;
    v.reason = "tiny16 could not be run: " + shown(run.failure);
    return v;
  }
  char figure[32];
  if (run.timed_out) {
    std::snprintf(figure, sizeof figure, "%g", limits.seconds);
    v.reason = std::string("time limit exceeded: still running after ") + figure + " s";
    return v;
  }
  if (run.cut) {
    v.reason = "output limit exceeded: more than " + std::to_string(limits.output) + " bytes";
    return v;
  }
  long line = firstDifference(c.expected, run.out);
  bool same_status = run.signal == 0 && run.status == c.status;
  if (line == 0 && same_status) {
    v.passed = true;
    return v;
  }
  if (run.signal != 0) {
    v.reason = "tiny16 was ended by " + signalName(run.signal);
  } else if (line != 0) {
    v.reason = "wrong output at line " + std::to_string(line);
  } else {
    v.reason =
        "exit status " + std::to_string(run.status) + ", expected " + std::to_string(c.status);
  }
  if (line != 0) {
    v.line = line;
    auto e = splitLines(c.expected), g = splitLines(run.out);
    v.expected_line = lineOrEnd(e, line, false);
    v.got_line = lineOrEnd(g, line, false);
    if (v.expected_line == v.got_line) {
      v.expected_line = lineOrEnd(e, line, true);
      v.got_line = lineOrEnd(g, line, true);
    }
    v.detail.push_back("line " + std::to_string(line) + " expected: " + v.expected_line);
    v.detail.push_back("line " + std::to_string(line) + " got:      " + v.got_line);
  }
  if (!same_status && line != 0 && run.signal == 0)
    v.detail.push_back("exit status " + std::to_string(run.status) + ", expected " +
                       std::to_string(c.status));
  explain(c, line, v);
  return v;
}
