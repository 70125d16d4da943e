// SPDX-License-Identifier: MIT
// The cases of the command line's paths, in three layouts: a folder of
// programs (NAME.t16 beside NAME.in, NAME.out), a program NAME.t16 beside a
// folder NAME/ of cases (*.in with *.out or *.ans), and one program against
// every case under a folder (a Kattis or DOMjudge problem's data/).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "judge/judge.h"

namespace fs = std::filesystem;

namespace {

// On success, bytes holds the whole file in place of what it had, and failure is left untouched;
// load relies on that, since an empty failure marks a readable case.
bool readFile(const std::string& path, std::string& bytes, std::string& failure) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  bool bad = std::ferror(f) != 0;
  // The error number is kept before fclose, which may set errno itself.
  int e = errno;
  std::fclose(f);
  if (bad) failure = path + ": " + std::strerror(e);
  return !bad;
}

bool isFolder(const std::string& path) {
  // With an error code passed in, the call does not throw; a path that cannot be examined counts
  // as no folder.
  std::error_code e;
  return fs::is_directory(path, e);
}

bool exists(const std::string& path) {
  std::error_code e;
  return fs::exists(path, e);
}

// Reads the files a case names; a failure is kept in the case.
void load(Case& c) {
  // A case without a .in file is no failure: it runs on empty input. A missing expected output is
  // one.
  if (!c.input_path.empty() && !readFile(c.input_path, c.input, c.failure)) return;
  if (c.expected_path.empty()) {
    c.failure = c.name + ": no expected output (.out or .ans)";
    return;
  }
  if (!readFile(c.expected_path, c.expected, c.failure)) return;
  // Without a .status file the status stays at its default, 0.
  if (c.status_path.empty()) return;
  std::string text;
  if (!readFile(c.status_path, text, c.failure)) return;
  char* end = nullptr;
  // strtol tells of overflow only by setting errno, so an older value has to be cleared first.
  errno = 0;
  long s = std::strtol(text.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
  // "3\n" gives 3, as the loop above steps over the line end to the terminator. "3 4" stops at the
  // 4 and "256" is past the range, so both are refused.
  if (end == text.c_str() || *end || errno || s < 0 || s > 255)
    c.failure = c.status_path + ": not an exit status (a number from 0 to 255)";
  else
    c.status = static_cast<int>(s);
}

// Every case under folder, by the path of its files without the extension.
bool casesUnder(const std::string& program, const std::string& folder, const std::string& prefix,
                std::vector<Case>& cases, std::string& message) {
  // The map brings the files of one case together whatever order the walk finds them in, and hands
  // the cases out sorted by key.
  std::map<std::string, Case> found;
  std::error_code e;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, e), end;
  if (e) {
    message = folder + ": " + e.message();
    return false;
  }
  for (; it != end; it.increment(e)) {
    if (e) {
      message = folder + ": " + e.message();
      return false;
    }
    if (it->is_directory(e)) continue;
    fs::path p = it->path();
    std::string ext = p.extension().string();
    if (ext != ".in" && ext != ".out" && ext != ".ans" && ext != ".status") continue;
    // Under the folder data, data/secret/01.in gets the key secret/01, with forward slashes on
    // every platform. Only the last extension goes, so a.b.in and a.b.out share the key a.b.
    fs::path stem = p;
    stem.replace_extension();
    std::string key = stem.lexically_relative(folder).generic_string();
    // The first file of a case creates its entry; the later ones find it and set the same name and
    // program again.
    Case& c = found[key];
    c.name = prefix + key;
    c.program = program;
    if (ext == ".in") c.input_path = p.string();
    if (ext == ".status") c.status_path = p.string();
    // .out is the expected output where both stand.
    if (ext == ".out" || (ext == ".ans" && c.expected_path.empty())) c.expected_path = p.string();
  }
  if (found.empty()) {
    message = folder + ": no cases (*.in with *.out or *.ans)";
    return false;
  }
  for (auto& [key, c] : found) {
    // A case that fails to load is still added, with its failure inside, and the function still
    // returns true, so one bad case does not hide the others.
    load(c);
    cases.push_back(std::move(c));
  }
  return true;
}

// NAME.t16 beside its NAME.out (or NAME.ans), or beside a folder NAME/.
void programCases(const std::string& program, const std::string& name, std::vector<Case>& cases,
                  std::string& message) {
  // Takes off ".t16"; both callers have checked that the path ends in it.
  std::string base = program.substr(0, program.size() - 4);
  // An expected output beside the program wins over a folder of the same name, which is then not
  // looked into.
  if (!exists(base + ".out") && !exists(base + ".ans") && isFolder(base)) {
    if (!casesUnder(program, base, name + "/", cases, message)) {
      // An unreadable or empty folder becomes one failed case under the program's name, so the
      // remaining programs are still gathered.
      Case c;
      c.name = name;
      c.program = program;
      c.failure = message;
      cases.push_back(std::move(c));
    }
    return;
  }
  Case c;
  c.name = name;
  c.program = program;
  if (exists(base + ".in")) c.input_path = base + ".in";
  if (exists(base + ".out"))
    c.expected_path = base + ".out";
  else if (exists(base + ".ans"))
    c.expected_path = base + ".ans";
  else
    c.failure = base + ".out: no such file, and no folder " + base + " of cases";
  if (exists(base + ".status")) c.status_path = base + ".status";
  // Skipped after a failure, because load would put its own shorter message over the one set
  // above.
  if (c.failure.empty()) load(c);
  cases.push_back(std::move(c));
}

bool endsWith(const std::string& s, const std::string& end) {
  // The sizes are compared first: the subtraction is unsigned and would wrap for an s shorter than
  // end.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool gatherCases(const std::string& path, const std::string& program, std::vector<Case>& cases,
                 std::string& message) {
  if (!program.empty()) {
    if (!exists(program)) {
      message = program + ": No such file or directory";
      return false;
    }
    if (!isFolder(path)) {
      message = path + ": not a folder of cases";
      return false;
    }
    return casesUnder(program, path, "", cases, message);
  }
  if (isFolder(path)) {
    std::vector<std::string> programs;
    std::error_code e;
    for (fs::directory_iterator it(path, e), end; !e && it != end; it.increment(e))
      if (it->path().extension() == ".t16" && !it->is_directory(e))
        programs.push_back(it->path().filename().string());
    // A failed open or step also ends the loop, so e has to be looked at before the list is taken
    // as complete.
    if (e) {
      message = path + ": " + e.message();
      return false;
    }
    if (programs.empty()) {
      message = path + ": no programs (*.t16) in the folder";
      return false;
    }
    // A directory is listed in no promised order; sorting keeps the cases in the same order from
    // run to run.
    std::sort(programs.begin(), programs.end());
    for (const std::string& p : programs)
      programCases((fs::path(path) / p).string(), p.substr(0, p.size() - 4), cases, message);
    return true;
  }
  if (!endsWith(path, ".t16")) {
    message = path + (exists(path) ? ": neither a folder nor a program (*.t16)"
                                   : ": No such file or directory");
    return false;
  }
  if (!exists(path)) {
    message = path + ": No such file or directory";
    return false;
  }
  // The name comes from the last part of the path alone: work/sum.t16 is reported as sum, while
  // its files are still looked for in work.
  std::string name = fs::path(path).filename().string();
  programCases(path, name.substr(0, name.size() - 4), cases, message);
  return true;
}
