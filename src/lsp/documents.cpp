// SPDX-License-Identifier: MIT
// The open documents, and the thread that checks them: for each new text
// first tiny16 --check alone, whose warnings are published at once, then
// the same with the trace, which hovers and tokens read. A change stops the
// check of the text before it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "lsp/lsp.h"

std::mutex state_lock;
std::map<std::string, Document> documents;
std::vector<std::string> disabled;
bool related_information = false;
bool refresh_tokens = false;
bool refresh_hints = false;
std::string documentation;

namespace {

constexpr int kWaitMillis = 30;  // a request waits so long for the trace of the latest text

std::condition_variable work;    // the checker has something to do
std::condition_variable walked;  // a trace was read
std::thread checker;
bool stopping = false;
bool no_trace = false;        // the tiny16 run here has no --trace=json
bool told_no_tiny16 = false;  // the user was shown that tiny16 does not run
std::uint64_t generations = 0;
std::string running;                // the URI being checked
std::atomic<bool> unwanted{false};  // its text changed, or the server ends

// A version as the client wrote it, to be given back as it is, however large.
std::string versionOf(const Json& v) { return v.is_number_integer() ? v.dump() : std::string(); }

void changed(const std::string& uri, Document& d) {
  d.generation = ++generations;
  if (uri == running) unwanted = true;
}

// The kinds' names as -Wno- takes them: lower-case letters and '-'.
bool kindName(const Json& j) {
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  return !s.empty() && s.size() <= 40 && s[0] != '-' &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// ---- diagnostics ----

// The end of the text that a program's end leaves unread, or that an
// unclosed comment takes: the last that is not a blank or a line end.
std::size_t unreadEnd(std::string_view t, std::size_t begin) {
  std::size_t end = t.size();
  while (end > begin && (t[end - 1] == ' ' || t[end - 1] == '\n' || t[end - 1] == '\r')) --end;
  return std::max(end, begin);
}

void publish(const std::string& uri, Document& d, const CheckRun& r) {
  Lines l = indexLines(d.text);
  d.marks.clear();
  Json diagnostics = Json::array();
  for (const Finding& f : r.findings) {
    Mark m;
    m.begin = offsetOfPlace(l, f.line, f.column);
    bool rest = f.kind == "unread-text" || f.kind == "unclosed-comment";
    m.end = rest ? unreadEnd(d.text, m.begin) : extentAt(d.text, m.begin);
    m.finding = f;
    if (f.severity == Finding::kNote && related_information && !diagnostics.empty()) {
      diagnostics.back()["relatedInformation"].push_back(
          {{"location", {{"uri", uri}, {"range", range(l, m.begin, m.end)}}}, {"message", f.text}});
      continue;
    }
    diagnostics.push_back(diagnosticOf(l, m));
    d.marks.push_back(std::move(m));
  }
  Json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (!d.version.empty()) params["version"] = Json::parse(d.version);
  notify("textDocument/publishDiagnostics", std::move(params));
}

void tell(const std::string& uri, const CheckRun& r, bool trace) {
  std::string others;
  for (const std::string& line : r.others) others += "\n" + line;
  std::string run = trace ? "tiny16 --check --trace=json" : "tiny16 --check";
  if (!r.failure.empty()) {
    logMessage(1, "tiny16-lsp cannot run the check: " + r.failure);
    if (!told_no_tiny16) showMessage(1, "tiny16-lsp cannot run tiny16: " + r.failure);
    told_no_tiny16 = true;
  } else if (r.timed_out && !trace) {
    showMessage(2, run + " took longer than " + std::to_string(kCheckSeconds) + " s on " + uri +
                       " and was stopped; the diagnostics are those it found before");
  } else if (r.signal != 0) {
    logMessage(1, run + " was ended by signal " + std::to_string(r.signal) + " on " + uri + others);
  } else if (r.status != 0 && r.status != 4 && r.status != 5) {
    logMessage(1, run + " ended with status " + std::to_string(r.status) + " on " + uri + others);
  } else if (!others.empty() && !trace) {
    logMessage(3, run + " on " + uri + ":" + others);
  }
}

// ---- the checker ----

struct Job {
  std::string uri;
  std::string text;
  std::uint64_t generation = 0;
  bool trace = false;
};

// Diagnostics first, for every document that waits for them; then traces.
bool nextJob(Job& job) {
  Document* pick = nullptr;
  for (auto& [uri, d] : documents) {
    if (d.released > d.checked && d.released == d.generation) {
      job = {uri, {}, d.generation, false};
      pick = &d;
      break;
    }
  }
  if (!pick && !no_trace) {
    for (auto& [uri, d] : documents) {
      if (d.checked == d.generation && d.walked < d.generation) {
        job = {uri, {}, d.generation, true};
        pick = &d;
        break;
      }
    }
  }
  if (!pick) return false;
  job.text = pick->text;
  return true;
}

// The document a job was for, if its text is still the one checked.
Document* current(const Job& job) {
  auto it = documents.find(job.uri);
  return it != documents.end() && it->second.generation == job.generation ? &it->second : nullptr;
}

void finishCheck(const Job& job, const CheckRun& r) {
  Document* d = current(job);
  if (!d || r.cancelled) return;
  d->checked = job.generation;
  if (!r.failure.empty()) d->walked = job.generation;  // a trace would fail alike
  publish(job.uri, *d, r);
  tell(job.uri, r, false);
}

void finishTrace(const Job& job, CheckRun& r, Reading& reading) {
  if (r.status == 1 && !r.traced && r.failure.empty()) {
    no_trace = true;  // a tiny16 without the trace: diagnostics alone
    logMessage(3, "tiny16 at " + tiny16_path +
                      " has no --trace=json: diagnostics only, without hovers and symbols");
    walked.notify_all();
    return;
  }
  Document* d = current(job);
  if (!d || r.cancelled) return;
  d->walked = job.generation;
  d->traced = r.traced && !r.timed_out;
  d->walk = d->traced ? std::move(reading.walk) : Walk{};
  if (r.timed_out && !d->told_slow) {
    d->told_slow = true;
    showMessage(2, "the trace of " + job.uri + " takes longer than " +
                       std::to_string(kCheckSeconds) +
                       " s: its diagnostics are shown, but hovers, definitions, references and "
                       "tokens are not");
  }
  if (!r.timed_out) tell(job.uri, r, true);
  walked.notify_all();
  // the tokens and hints asked for before the trace was read were empty
  if (d->traced && refresh_tokens) ask("workspace/semanticTokens/refresh");
  if (d->traced && refresh_hints) ask("workspace/inlayHint/refresh");
}

void checkAll() {
  std::unique_lock<std::mutex> hold(state_lock);
  for (;;) {
    Job job;
    work.wait(hold, [&job] { return stopping || nextJob(job); });
    if (stopping) return;
    running = job.uri;
    unwanted = false;
    CheckAsk ask;
    ask.trace = job.trace;
    ask.disabled = disabled;
    ask.wanted = [] { return !unwanted.load(); };
    hold.unlock();
    Lines l = indexLines(job.text);
    Reading reading;
    reading.lines = &l;
    if (job.trace) ask.take = [&reading](std::string_view line) { readEvent(reading, line); };
    CheckRun r;
    try {
      r = runCheck(job.text, ask);
      if (job.trace && r.traced && !r.timed_out && !r.cancelled) finishWalk(reading);
    } catch (const std::exception& e) {
      r = CheckRun{};
      r.failure = e.what();
    }
    hold.lock();
    running.clear();
    if (job.trace)
      finishTrace(job, r, reading);
    else
      finishCheck(job, r);
  }
}

}  // namespace

Json diagnosticOf(const Lines& l, const Mark& m) {
  const Finding& f = m.finding;
  int severity = f.severity == Finding::kError ? 1 : f.severity == Finding::kWarning ? 2 : 3;
  Json d = {{"range", range(l, m.begin, m.end)},
            {"severity", severity},
            {"source", "tiny16"},
            {"message", f.text}};
  if (!f.kind.empty()) {
    d["code"] = f.kind;
    if (!documentation.empty()) d["codeDescription"] = {{"href", documentation}};
  }
  if (f.kind == "unread-text") d["tags"] = {1};  // never read: faded, as unused code is
  return d;
}

void didOpen(const Json& params) {
  const Json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  std::string text = item.at("text").get<std::string>();
  Document& d = documents[uri];
  d = Document{};
  d.text = std::move(text);
  d.version = versionOf(member(item, {"version"}));
  changed(uri, d);
}

// All the changes of one notification or none: a malformed one leaves the
// text as it was.
void didChange(const Json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto it = documents.find(uri);
  if (it == documents.end()) return;
  std::string text = it->second.text;
  for (const Json& change : params.at("contentChanges")) {
    std::string piece = change.at("text").get<std::string>();
    if (!change.contains("range")) {
      text = std::move(piece);
      continue;
    }
    Lines l = indexLines(text);
    std::size_t begin = offsetAt(l, change["range"].at("start"));
    std::size_t end = std::max(begin, offsetAt(l, change["range"].at("end")));
    text.replace(begin, end - begin, piece);
  }
  Document& d = it->second;
  d.text = std::move(text);
  d.version = versionOf(member(params, {"textDocument", "version"}));
  changed(uri, d);
}

void didClose(const Json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (uri == running) unwanted = true;
  if (documents.erase(uri) > 0)
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
}

void configure(const Json& settings) {
  const Json& named = member(settings, {"tiny16", "disable"});
  std::vector<std::string> kinds;
  if (named.is_array())
    for (const Json& k : named)
      if (kindName(k)) kinds.push_back(k.get<std::string>());
  if (kinds == disabled) return;
  disabled = std::move(kinds);
  for (auto& [uri, d] : documents) changed(uri, d);
}

void releaseChecks() {
  bool any = false;
  for (auto& [uri, d] : documents) {
    if (d.released != d.generation) any = true;
    d.released = d.generation;
  }
  if (any) work.notify_one();
}

Document* openDocument(const Json& params, std::unique_lock<std::mutex>& hold, bool walk) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto it = documents.find(uri);
  if (it == documents.end()) return nullptr;
  Document& d = it->second;
  if (walk && d.walked != d.generation && !no_trace) {
    releaseChecks();
    walked.wait_for(hold, std::chrono::milliseconds(kWaitMillis),
                    [&d] { return d.walked == d.generation || no_trace; });
  }
  return &d;
}

void startChecks() { checker = std::thread(checkAll); }

void stopChecks() {
  {
    std::lock_guard<std::mutex> hold(state_lock);
    stopping = true;
    unwanted = true;
  }
  work.notify_one();
  if (checker.joinable()) checker.join();
}
