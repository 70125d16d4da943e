// SPDX-License-Identifier: MIT
// The verdicts as a person reads them, as TAP version 13 (which prove reads,
// the reasons in a YAML block of one-line quoted scalars), as JUnit XML, and
// as the results.json of Gradescope's autograder.
#include <cstdio>

#include "judge/judge.h"

namespace {

// Prints a finished list of verdicts to standard output in one of four formats, chosen by report.
// Each writer walks the list in order and builds its lines as strings, with the escaping its
// format needs applied to names and reasons on the way out. A verdict is passed, broken (it could
// not be judged) or failed, and the formats differ in how they show the last two. Output goes
// through stdio's buffer, which report flushes at the end.
std::string figure(double x, const char* form = "%g") {
  char s[32];
  std::snprintf(s, sizeof s, form, x);
  return s;
}

void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// Text already shown (no control byte in it) as a quoted scalar of YAML or
// a string of JSON: both escape the quote and the backslash alike.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') q += '\\';
    // A tab is the one control character handled here; a line break would go through raw, so text
    // with several lines must not be passed in.
    if (ch == '\t') {
      q += "\\t";
      continue;
    }
    q += ch;
  }
  return q + "\"";
}

// Works character by character over the input, so an ampersand it puts in is never escaped again.
// The result fits both attributes and element text.
std::string xml(const std::string& s) {
  std::string x;
  for (char ch : s) {
    switch (ch) {
      case '&':
        x += "&amp;";
        break;
      case '<':
        x += "&lt;";
        break;
      case '>':
        x += "&gt;";
        break;
      case '"':
        x += "&quot;";
        break;
      case '\'':
        x += "&apos;";
        break;
      default:
        x += ch;
    }
  }
  return x;
}

// The reason and details as one text with line breaks between them, for the formats that take a
// single block.
std::string joined(const Verdict& v) {
  std::string all = v.reason;
  for (const std::string& d : v.detail) all += "\n" + d;
  return all;
}

struct Counts {
  int passed = 0, failed = 0, broken = 0;
};

Counts count(const std::vector<Verdict>& verdicts) {
  Counts n;
  // passed is tested first, so each verdict lands in exactly one count and the three add up to the
  // size of the list.
  for (const Verdict& v : verdicts) ++(v.passed ? n.passed : v.broken ? n.broken : n.failed);
  return n;
}

void text(const std::vector<Verdict>& verdicts) {
  for (const Verdict& v : verdicts) {
    if (v.passed) {
      put("ok    " + shown(v.c->name) + " (" + figure(v.seconds, "%.2f") + " s)\n");
      continue;
    }
    put(std::string(v.broken ? "ERROR " : "FAIL  ") + shown(v.c->name) + ": " + v.reason + "\n");
    for (const std::string& d : v.detail) put("      " + d + "\n");
  }
  Counts n = count(verdicts);
  std::string end = std::to_string(n.passed) + " passed, " + std::to_string(n.failed) + " failed";
  if (n.broken) end += ", " + std::to_string(n.broken) + " could not be judged";
  put(end + "\n");
}

void tap(const std::vector<Verdict>& verdicts) {
  // The plan comes first, so a reader can tell when results are missing. No verdicts give "1..0".
  put("TAP version 13\n1.." + std::to_string(verdicts.size()) + "\n");
  int k = 0;
  for (const Verdict& v : verdicts) {
    // A test's description ends at a '#', which would begin a directive.
    std::string name;
    // "case #3" goes out as "case _3".
    for (char ch : shown(v.c->name)) name += ch == '#' ? '_' : ch;
    put(std::string(v.passed ? "ok " : "not ok ") + std::to_string(++k) + " - " + name + "\n");
    if (v.passed) continue;
    put("  ---\n  message: " + quoted(v.reason) + "\n");
    put(std::string("  severity: ") + (v.broken ? "error" : "fail") + "\n");
    if (v.line) {
      put("  line: " + std::to_string(v.line) + "\n");
      put("  expected: " + quoted(v.expected_line) + "\n");
      put("  got: " + quoted(v.got_line) + "\n");
    }
    if (!v.detail.empty()) {
      put("  detail:\n");
      for (const std::string& d : v.detail) put("    - " + quoted(d) + "\n");
    }
    put("  ...\n");
  }
}

void junit(const std::vector<Verdict>& verdicts, double seconds) {
  Counts n = count(verdicts);
  // There is one suite, so the outer and inner elements carry the same totals.
  std::string head = "tests=\"" + std::to_string(verdicts.size()) + "\" failures=\"" +
                     std::to_string(n.failed) + "\" errors=\"" + std::to_string(n.broken) +
                     "\" time=\"" + figure(seconds, "%.3f") + "\"";
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  put("<testsuites name=\"tiny16-judge\" " + head + ">\n");
  put("  <testsuite name=\"tiny16-judge\" " + head + " skipped=\"0\">\n");
  for (const Verdict& v : verdicts) {
    put("    <testcase name=\"" + xml(shown(v.c->name)) + "\" classname=\"" +
        xml(shown(v.c->program)) + "\" time=\"" + figure(v.seconds, "%.3f") + "\"");
    if (v.passed) {
      put("/>\n");
      continue;
    }
    // The tag follows the same split as count, so the elements agree with the errors and failures
    // totals in the head.
    const char* tag = v.broken ? "error" : "failure";
    put(">\n      <" + std::string(tag) + " message=\"" + xml(v.reason) + "\" type=\"" +
        (v.broken ? "error" : "wrong") + "\">" + xml(joined(v)) + "</" + tag + ">\n");
    put("    </testcase>\n");
  }
  put("  </testsuite>\n</testsuites>\n");
}

void gradescope(const std::vector<Verdict>& verdicts, double seconds) {
  double score = 0;
  // Each passed test is worth the same: with points at 2, three passes out of four give 6.
  for (const Verdict& v : verdicts) score += v.passed ? points : 0;
  put("{\n  \"score\": " + figure(score) + ",\n  \"execution_time\": " + figure(seconds, "%.3f") +
      ",\n  \"tests\": [");
  // The separator goes before each entry and gains its comma after the first, so none trails the
  // last one, which JSON forbids.
  const char* comma = "\n";
  for (const Verdict& v : verdicts) {
    std::string output;
    // Escaped here and not by quoted, because joined text holds line breaks that JSON needs as \n.
    for (char ch : v.passed ? std::string("passed") : joined(v)) {
      if (ch == '\n')
        output += "\\n";
      else if (ch == '"' || ch == '\\')
        output += '\\', output += ch;
      else if (ch == '\t')
        output += "\\t";
      else
        output += ch;
    }
    put(comma);
    comma = ",\n";
    // A broken test is also reported as "failed" with score 0; only the text in output tells the
    // two apart.
    put("    {\"name\": " + quoted(shown(v.c->name)) + ", \"score\": " +
        figure(v.passed ? points : 0) + ", \"max_score\": " + figure(points) + ", \"status\": \"" +
        (v.passed ? "passed" : "failed") + "\", \"output\": \"" + output + "\"}");
  }
  put("\n  ]\n}\n");
}

}  // namespace

void report(Format f, const std::vector<Verdict>& verdicts, double seconds) {
  switch (f) {
    case Format::kText:
      text(verdicts);
      break;
    case Format::kTap:
      tap(verdicts);
      break;
    case Format::kJunit:
      junit(verdicts, seconds);
      break;
    case Format::kGradescope:
      gradescope(verdicts, seconds);
      break;
  }
  std::fflush(stdout);
}
