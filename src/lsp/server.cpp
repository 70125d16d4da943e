// SPDX-License-Identifier: MIT
// tiny16-lsp: the Language Server Protocol over standard input and output.
// Each version of a document is checked by tiny16 itself; its warnings are
// the diagnostics, its trace the hovers, definitions, symbols and tokens.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "lsp/lsp.h"

namespace {

constexpr const char* kVersion = "1.0";
constexpr const char* kUsage = "usage: tiny16-lsp [--stdio]";
constexpr std::size_t kMostMessage = std::size_t{1} << 30;  // bytes in one message

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// The legend of the semantic tokens, in the order of TokenType.
const std::vector<std::string> kTokenTypes = {"keyword",  "variable", "number",
                                              "operator", "comment",  "unknownChar"};

// Documents live in a std::map and are changed in place, so a pointer from openDocument holds
// until didClose erases the entry. Tokens and variables inside walk are replaced by each check.
struct Document {
  std::string text;
  std::optional<std::int64_t> version;  // the client's version of the text
  bool stale = true;                    // changed since the last check
  bool traced = false;                  // walk holds the trace of this text
  Walk walk;
};

std::map<std::string, Document> documents;  // the open ones, by URI
// Set by initialize and used for each position sent or taken, so both sides count characters in
// the same units.
Encoding encoding = Encoding::kUtf16;
bool initialized = false;
// After shutdown, requests are refused and notifications other than exit are dropped; it also
// decides the exit status in finish.
bool shut_down = false;
bool related_information = false;  // notes go with the warning before them
bool hierarchical_symbols = false;
bool markdown = false;
// Set once a run has shown it and never cleared here, so later checks ask for no trace from the
// start.
bool no_trace = false;        // the tiny16 run here has no --trace=json
bool told_no_tiny16 = false;  // the user was shown that tiny16 does not run

// ---- framing: a Content-Length header, an empty line, the body ----

std::string inbox;  // bytes read from standard input and not yet taken

// Appends one block of whatever has arrived, which may be part of a message or several. A signal
// only restarts the read; end of input and a read error both return false.
bool fill() {
  char block[65536];
  for (;;) {
    ssize_t n = read(0, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    inbox.append(block, static_cast<std::size_t>(n));
    return true;
  }
}

// Tells whether the client has more to say, without blocking: the poll has a timeout of 0. Bytes
// already in inbox count too, since poll knows nothing of what fill has taken from the pipe.
bool inputWaiting() {
  if (!inbox.empty()) return true;
  pollfd p{0, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// kEnd is input that stops between messages; kBroken is a bad header or input that stops within a
// message.
enum class Read { kMessage, kEnd, kBroken };

// Compares without regard to ASCII case by lowering only the line's letters, so name must be given
// in lower case. The colon has to follow the name at once.
bool headerIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

// Takes exactly one message out of inbox and leaves the bytes after it for the next call. For
// "Content-Length: 5", the empty line is found at 17, so start is 21 and the body is bytes 21 to
// 25.
Read readMessage(std::string& body) {
  std::size_t head_end;
  while ((head_end = inbox.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return inbox.empty() ? Read::kEnd : Read::kBroken;
  // The 2 keeps the CRLF of the last header, so every line in head ends with one and the
  // remove_prefix below never goes past the end.
  std::string_view head(inbox.data(), head_end + 2);
  std::size_t length = 0;
  bool known = false;
  while (!head.empty()) {
    std::string_view line = head.substr(0, head.find("\r\n"));
    head.remove_prefix(line.size() + 2);
    if (!headerIs(line, "content-length")) continue;
    // 15 is the 14 letters of "content-length" and the colon that headerIs has matched.
    line.remove_prefix(15);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // Set anew at each Content-Length, so the last one counts if the header is repeated; one with
    // no value is not known.
    known = !line.empty();
    length = 0;
    for (char c : line) {
      // The test for size comes before the multiplication. Once it fails, known stays false for
      // this line, so whatever length becomes with further digits is not used.
      if (c < '0' || c > '9' || length > kMostMessage) known = false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
  }
  if (!known || length > kMostMessage) return Read::kBroken;
  std::size_t start = head_end + 4;
  while (inbox.size() - start < length)
    if (!fill()) return Read::kBroken;
  body.assign(inbox, start, length);
  inbox.erase(0, start + length);
  return Read::kMessage;
}

// Everything the client receives passes here. The length is that of the dumped body in bytes, and
// text that is not valid UTF-8 is dumped with replacement characters, where the default handler
// would throw.
void send(const Json& message) {
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string_view rest = out;
  while (!rest.empty()) {
    // A pipe may take only part of the message, so the rest is written in further rounds. A failed
    // write ends the program, as the client could not find the next header after half a message.
    ssize_t n = write(1, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "tiny16-lsp: standard output: %s\n", std::strerror(errno));
      std::exit(1);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void respond(const Json& id, Json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void fail(const Json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(const char* method, Json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// The types are the protocol's: 1 an error, 2 a warning, 3 information.
void logMessage(int type, const std::string& text) {
  notify("window/logMessage", {{"type", type}, {"message", text}});
}

// ---- places in the client's terms ----

Json position(Position p) { return {{"line", p.line}, {"character", p.character}}; }

// Takes byte offsets into the text that l was indexed from and gives the protocol's half-open
// range, the end being just past the last character.
Json range(const Lines& l, std::size_t begin, std::size_t end) {
  return {{"start", position(positionOf(l, begin, encoding))},
          {"end", position(positionOf(l, end, encoding))}};
}

// The inverse of position. A missing or mistyped field throws a Json exception, which take answers
// with kInvalidParams if the message was a request.
std::size_t offsetAt(const Lines& l, const Json& p) {
  return offsetOf(l, {p.at("line").get<std::size_t>(), p.at("character").get<std::size_t>()},
                  encoding);
}

const char* encodingName(Encoding e) {
  return e == Encoding::kUtf8 ? "utf-8" : e == Encoding::kUtf32 ? "utf-32" : "utf-16";
}

// The first of the client's encodings that is known here; UTF-16 when it
// names none, as every client must take that.
Encoding chooseEncoding(const Json& offered) {
  if (offered.is_array()) {
    for (const Json& name : offered) {
      if (name == "utf-8") return Encoding::kUtf8;
      if (name == "utf-16") return Encoding::kUtf16;
      if (name == "utf-32") return Encoding::kUtf32;
    }
  }
  return Encoding::kUtf16;
}

// ---- the check ----

// The extent a finding marks: the token that starts at its place, or the
// name or number there, or the character there, or nothing at a line's end.
std::size_t findingEnd(const Document& d, std::size_t begin) {
  // The binary search relies on finishWalk leaving the tokens in order of their begin.
  auto k = std::lower_bound(d.walk.tokens.begin(), d.walk.tokens.end(), begin,
                            [](const Token& t, std::size_t o) { return t.begin < o; });
  if (k != d.walk.tokens.end() && k->begin == begin) return k->end;
  // Reached when there is no trace, as the walk is then empty, or when the place is not the start
  // of a token. In "abc+1" with begin at 0, end stops at 3.
  std::size_t end = begin;
  while (end < d.text.size() && letterOrDigit(d.text[end])) ++end;
  if (end > begin) return end;
  if (begin >= d.text.size() || d.text[begin] == '\n' || d.text[begin] == '\r') return begin;
  // The whole character is marked, which may be several bytes, so that the range does not end
  // inside it.
  return begin + charLength(d.text, begin);
}

// Runs tiny16 on the text, replaces the document's walk and publishes the diagnostics, then logs
// how the run went. The walk has to be stored before the findings are turned into ranges, because
// findingEnd looks in d.walk for the token to mark.
void check(const std::string& uri, Document& d) {
  Lines l = indexLines(d.text);
  Reading reading;
  reading.lines = &l;
  auto take = [&reading](std::string_view line) { readEvent(reading, line); };
  CheckRun r = runCheck(d.text, !no_trace, take);
  // Status 1 with no trace at all is taken as a refusal of the option, so the check is run again
  // without it and the second run's findings are the ones used.
  if (!no_trace && r.status == 1 && !r.traced) {
    no_trace = true;  // a tiny16 without the trace: diagnostics alone
    logMessage(3, "tiny16 at " + tiny16_path +
                      " has no --trace=json: diagnostics only, without hovers and symbols");
    r = runCheck(d.text, false, take);
  }
  // A trace cut off by the time limit is not used: hovers and tokens are empty until the next
  // check, not built from part of a walk.
  if (r.traced && !r.timed_out) finishWalk(reading);
  d.walk = r.traced && !r.timed_out ? std::move(reading.walk) : Walk{};
  d.traced = r.traced && !r.timed_out;
  d.stale = false;

  Json diagnostics = Json::array();
  for (const Finding& f : r.findings) {
    std::size_t begin = offsetOfPlace(l, f.line, f.column);
    Json where = range(l, begin, findingEnd(d, begin));
    // A note is joined to the last diagnostic when the client can show that. A note with no
    // diagnostic before it, or for a client without the capability, becomes a diagnostic of its
    // own with severity 3.
    if (f.severity == Finding::kNote && related_information && !diagnostics.empty()) {
      diagnostics.back()["relatedInformation"].push_back(
          {{"location", {{"uri", uri}, {"range", where}}}, {"message", f.text}});
      continue;
    }
    int severity = f.severity == Finding::kError ? 1 : f.severity == Finding::kWarning ? 2 : 3;
    Json diagnostic = {
        {"range", where}, {"severity", severity}, {"source", "tiny16"}, {"message", f.text}};
    if (!f.kind.empty()) diagnostic["code"] = f.kind;
    diagnostics.push_back(std::move(diagnostic));
  }
  Json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  // Lets the client tell which text the diagnostics belong to; left out when the client gave no
  // version.
  if (d.version) params["version"] = *d.version;
  notify("textDocument/publishDiagnostics", std::move(params));

  std::string others;
  for (const std::string& line : r.others) others += "\n" + line;
  // The cases go from the least complete run to the most, and only the first that holds is logged:
  // not started, stopped for time, ended by a signal, an unexpected status, then other output of a
  // normal run.
  if (!r.failure.empty()) {
    logMessage(1, "tiny16-lsp cannot run the check: " + r.failure);
    if (!told_no_tiny16)
      notify("window/showMessage",
             {{"type", 1}, {"message", "tiny16-lsp cannot run tiny16: " + r.failure}});
    // The message box is shown for the first failure only, while the log gets a line for each, as
    // a check follows every pause in typing.
    told_no_tiny16 = true;
  } else if (r.timed_out) {
    logMessage(2, "tiny16 --check took longer than " + std::to_string(kCheckSeconds) + " s on " +
                      uri + " and was stopped; the diagnostics are those before");
  } else if (r.signal != 0) {
    logMessage(1, "tiny16 --check was ended by signal " + std::to_string(r.signal) + " on " + uri +
                      others);
  } else if (r.status != 0 && r.status != 4 && r.status != 5) {
    logMessage(
        1, "tiny16 --check ended with status " + std::to_string(r.status) + " on " + uri + others);
  } else if (!others.empty()) {
    logMessage(3, "tiny16 --check on " + uri + ":" + others);
  }
}

// Called when no input waits, so a burst of edits costs one check of the final text and not one
// for each edit.
void checkStale() {
  for (auto& [uri, d] : documents)
    if (d.stale) check(uri, d);
}

// Brings the document up to date before a request is answered, so its diagnostics may be sent
// ahead of the response. Gives null for a URI that is not open; the at calls also assure the
// handlers that textDocument and uri are present.
Document* openDocument(const Json& params) {
  auto it = documents.find(params.at("textDocument").at("uri").get<std::string>());
  if (it == documents.end()) return nullptr;
  if (it->second.stale) check(it->first, it->second);
  return &it->second;
}

// ---- what the trace answers ----

std::string plural(int n, const char* one) {
  // With "read": 0 gives "never read", 1 "read once" and 3 "read 3 times".
  return n == 0   ? "never " + std::string(one)
         : n == 1 ? std::string(one) + " once"
                  : std::string(one) + " " + std::to_string(n) + " times";
}

// The name at a request's position, and the variable it stands for.
struct NameAt {
  // token and variable point into the document's walk, so they are good only until its next check.
  // Both are null or both are set, so callers test variable alone.
  Lines lines;
  const Token* token = nullptr;
  const Variable* variable = nullptr;
};

NameAt nameAt(const Json& params) {
  NameAt at;
  Document* d = openDocument(params);
  if (!d || !d->traced) return at;
  at.lines = indexLines(d->text);
  const Token* k = tokenAt(d->walk, offsetAt(at.lines, params.at("position")), kName);
  // An index of -1 marks a name whose index was absent or out of range in the trace, and a name
  // may also lie past the last variable recorded; neither has anything to show.
  if (!k || k->index < 0 || static_cast<std::size_t>(k->index) >= d->walk.variables.size())
    return at;
  at.token = k;
  at.variable = &d->walk.variables[static_cast<std::size_t>(k->index)];
  return at;
}

// Gives null, the protocol's answer for nothing to show, when the position is not on a known
// variable.
Json hover(const Json& params) {
  NameAt at = nameAt(params);
  if (!at.variable) return nullptr;
  const Variable& v = *at.variable;
  std::string index = std::to_string(at.token->index);
  std::string shown = v.name + "[" + index + "]";
  if (markdown) shown = "`" + shown + "`";
  std::string text = v.name + ": variable " + index + " (" + shown + " in the output)\n\n";
  if (v.given) {
    const auto& starts = at.lines.tiny16;
    // The number of line starts at or before the place is its line, counted from 1. With starts 0,
    // 10 and 25 and a place at 12, upper_bound stops at 25, the third, so the line is 2.
    auto line = std::upper_bound(starts.begin(), starts.end(), v.given_begin) - starts.begin();
    text += "first given a value on line " + std::to_string(line) +
            (v.by_input ? ", by an input" : ", by an assignment");
  } else {
    text += "never given a value: it stays 0";
  }
  text += "\n\n" + plural(v.reads, "read");
  return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", text}}},
          {"range", range(at.lines, at.token->begin, at.token->end)}};
}

Json definition(const Json& params) {
  NameAt at = nameAt(params);
  // A variable that is read but never given a value has no definition, and the answer is null.
  if (!at.variable || !at.variable->given) return nullptr;
  return {{"uri", params["textDocument"]["uri"]},
          {"range", range(at.lines, at.variable->given_begin, at.variable->given_end)}};
}

Json documentSymbols(const Json& params) {
  Json symbols = Json::array();
  Document* d = openDocument(params);
  if (!d) return symbols;
  Lines l = indexLines(d->text);
  for (std::size_t i = 0; i < d->walk.variables.size(); ++i) {
    const Variable& v = d->walk.variables[i];
    // variables is indexed by tiny16's own numbers and grows to the highest one seen, so indexes
    // that no name was recorded for leave empty entries.
    if (v.name.empty()) continue;
    Json where = range(l, v.first_begin, v.first_end);
    // The tree form carries the index as a detail; the flat form has no such field but needs the
    // URI in its location.
    if (hierarchical_symbols)
      symbols.push_back({{"name", v.name},
                         {"detail", "[" + std::to_string(i) + "]"},
                         {"kind", 13},
                         {"range", where},
                         {"selectionRange", where}});
    else
      symbols.push_back({{"name", v.name},
                         {"kind", 13},
                         {"location", {{"uri", params["textDocument"]["uri"]}, {"range", where}}}});
  }
  return symbols;
}

// Each token as five numbers, relative to the one before; a token over
// several lines (a comment) in one piece a line.
Json semanticTokens(const Json& params) {
  Json data = Json::array();
  Document* d = openDocument(params);
  if (!d) return {{"data", data}};
  Lines l = indexLines(d->text);
  // The cursor moves forward through the text with the tokens, which are in order and do not
  // overlap, so positions are not counted from the start each time.
  Cursor c{&l, encoding};
  Position before;
  for (const Token& k : d->walk.tokens) {
    for (std::size_t at = k.begin; at < k.end;) {
      Position p = advance(c, at);
      // A piece ends at the token's end or the client's line end, whichever is first, since a
      // semantic token may not be assumed to span lines.
      std::size_t end = std::min(k.end, clientLineEnd(l, p.line));
      std::size_t length = advance(c, end).character - p.character;
      // An empty line inside a comment gives no piece, and before stays at the last piece sent, so
      // the next line difference is still right.
      if (length > 0) {
        data.push_back(p.line - before.line);
        data.push_back(p.line == before.line ? p.character - before.character : p.character);
        data.push_back(length);
        data.push_back(static_cast<int>(k.type));
        data.push_back(0);
        before = p;
      }
      // Goes on at the start of the next client line, past the line break; on the last line it
      // goes to the token's end, which ends the loop.
      at = p.line + 1 < l.client.size() ? std::max(end, l.client[p.line + 1]) : k.end;
    }
  }
  return {{"data", data}};
}

// ---- the lifecycle and the documents ----

Json initialize(const Json& params) {
  const Json& caps = params.value("capabilities", Json::object());
  Json general = caps.value("general", Json::object());
  // A client that offers offsetEncoding and no positionEncodings is read in that form, and the
  // choice is returned in the same field below.
  bool clangd_form = !general.contains("positionEncodings") && caps.contains("offsetEncoding");
  encoding = chooseEncoding(clangd_form ? caps["offsetEncoding"]
                                        : general.value("positionEncodings", Json()));
  Json text = caps.value("textDocument", Json::object());
  // A capability that is absent counts as false, so the client gets the plainer form.
  related_information = text.value("/publishDiagnostics/relatedInformation"_json_pointer, false);
  hierarchical_symbols =
      text.value("/documentSymbol/hierarchicalDocumentSymbolSupport"_json_pointer, false);
  Json formats = text.value("/hover/contentFormat"_json_pointer, Json::array());
  markdown =
      formats.is_array() && std::find(formats.begin(), formats.end(), "markdown") != formats.end();
  Json legend = {{"tokenTypes", kTokenTypes}, {"tokenModifiers", Json::array()}};
  // Change 2 asks for edits by range, which didChange applies; positionEncoding tells the client
  // which units were chosen.
  Json result = {{"capabilities",
                  {{"positionEncoding", encodingName(encoding)},
                   {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                   {"hoverProvider", true},
                   {"definitionProvider", true},
                   {"documentSymbolProvider", true},
                   {"semanticTokensProvider", {{"legend", legend}, {"full", true}}}}},
                 {"serverInfo", {{"name", "tiny16-lsp"}, {"version", kVersion}}}};
  if (clangd_form) result["offsetEncoding"] = encodingName(encoding);
  return result;
}

std::optional<std::int64_t> versionOf(const Json& item) {
  if (!item.contains("version") || !item["version"].is_number_integer()) return std::nullopt;
  return item["version"].get<std::int64_t>();
}

void didOpen(const Json& params) {
  const Json& item = params.at("textDocument");
  // Makes the entry, or reuses the one of a URI that is open already, whose text and version are
  // then replaced.
  Document& d = documents[item.at("uri").get<std::string>()];
  d.text = item.at("text").get<std::string>();
  d.version = versionOf(item);
  d.stale = true;
}

// Only edits the text; the check waits for checkStale or for a request on the document. A change
// to a URI that is not open is ignored.
void didChange(const Json& params) {
  auto it = documents.find(params.at("textDocument").at("uri").get<std::string>());
  if (it == documents.end()) return;
  Document& d = it->second;
  for (const Json& change : params.at("contentChanges")) {
    std::string text = change.at("text").get<std::string>();
    // A change without a range is the whole new text.
    if (!change.contains("range")) {
      d.text = std::move(text);
      continue;
    }
    // Indexed again for each change, because the places in a change refer to the text as the
    // changes before it left it.
    Lines l = indexLines(d.text);
    std::size_t begin = offsetAt(l, change["range"].at("start"));
    // An end before the start is raised to it, so the change is an insertion and the subtraction
    // below cannot wrap.
    std::size_t end = std::max(begin, offsetAt(l, change["range"].at("end")));
    d.text.replace(begin, end - begin, text);
  }
  d.version = versionOf(params["textDocument"]);
  d.stale = true;
}

void didClose(const Json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  // The empty list clears what the client still shows for the document; a URI that was not open
  // gets no message.
  if (documents.erase(uri) > 0)
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
}

// Reached by exit and by the end of input alike: status 0 only if shutdown was asked before.
[[noreturn]] void finish() { std::exit(shut_down ? 0 : 1); }

// Each path sends one reply. A handler's result is complete before respond is called, so a handler
// that throws has sent no response and take can still answer with an error.
void request(const Json& id, const std::string& method, const Json& params) {
  if (method == "initialize") {
    if (initialized) return fail(id, kInvalidRequest, "initialize has been asked already");
    respond(id, initialize(params));
    // Set only after initialize has returned, so a request with bad parameters leaves the client
    // free to ask again.
    initialized = true;
  } else if (!initialized) {
    fail(id, kServerNotInitialized, "initialize first");
  } else if (shut_down) {
    fail(id, kInvalidRequest, "the server is shut down; only exit is taken");
  } else if (method == "shutdown") {
    shut_down = true;
    respond(id, nullptr);
  } else if (method == "textDocument/hover") {
    respond(id, hover(params));
  } else if (method == "textDocument/definition") {
    respond(id, definition(params));
  } else if (method == "textDocument/documentSymbol") {
    respond(id, documentSymbols(params));
  } else if (method == "textDocument/semanticTokens/full") {
    respond(id, semanticTokens(params));
  } else {
    fail(id, kMethodNotFound, "no method " + method);
  }
}

void notification(const std::string& method, const Json& params) {
  // Tested first, so that exit is obeyed both before initialize and after shutdown.
  if (method == "exit") finish();
  // A notification has no reply, so those out of turn, and below those with unknown methods, are
  // dropped silently.
  if (!initialized || shut_down) return;
  if (method == "textDocument/didOpen") didOpen(params);
  if (method == "textDocument/didChange") didChange(params);
  if (method == "textDocument/didClose") didClose(params);
}

void take(const std::string& body) {
  // With exceptions off, bad JSON gives a discarded value, which is answered with a null id as
  // none could be read.
  Json m = Json::parse(body, nullptr, false);
  if (m.is_discarded()) return fail(nullptr, kParseError, "the message is not JSON");
  if (!m.is_object()) return fail(nullptr, kInvalidRequest, "the message is not an object");
  Json id = m.value("id", Json());
  // An id that is absent, null or of another type makes the message a notification.
  bool has_id = id.is_number_integer() || id.is_string();
  if (!m.contains("method") || !m["method"].is_string()) {
    if (!has_id || !(m.contains("result") || m.contains("error")))
      fail(has_id ? id : Json(), kInvalidRequest, "the message has no method");
    return;  // a response: the server asks nothing of the client
  }
  std::string method = m["method"].get<std::string>();
  Json params = m.value("params", Json::object());
  try {
    if (has_id)
      request(id, method, params);
    else
      notification(method, params);
  } catch (const Json::exception& e) {
    // A notification with bad parameters cannot be answered, so its error is dropped and the
    // server goes on.
    if (has_id) fail(id, kInvalidParams, method + ": " + e.what());
  }
}

int serve(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--version") {
      std::printf("tiny16-lsp %s\n", kVersion);
      return 0;
    }
    if (a == "--help") {
      std::printf(
          "%s\nThe Language Server Protocol for tiny16 programs, over standard input\n"
          "and output; the check is the tiny16 beside this program, or $TINY16.\n",
          kUsage);
      return 0;
    }
    // Language clients name the transport and their process; stdio is the only one.
    if (a != "--stdio" && !a.starts_with("--clientProcessId=")) {
      std::fprintf(stderr, "%s\n", kUsage);
      return 1;
    }
  }
  signal(SIGPIPE, SIG_IGN);  // a client gone is a failed write, told and ended with 1
  signal(SIGCHLD, SIG_DFL);  // the check's status is waited for, even if the client ignores it
  findTiny16(argv[0]);
  std::string body;
  for (;;) {
    // Checks run only when the client has paused, just before the read that may block.
    if (!inputWaiting()) checkStale();
    Read r = readMessage(body);
    if (r == Read::kEnd) finish();
    // Without a valid length the start of the next message cannot be found, so the server ends
    // instead of skipping ahead.
    if (r == Read::kBroken) {
      std::fprintf(stderr, "tiny16-lsp: a message without a valid Content-Length, or cut short\n");
      return 1;
    }
    take(body);
  }
}

}  // namespace

// Nothing but a lack of memory throws past the handling of a message.
int main(int argc, char** argv) {
  try {
    return serve(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tiny16-lsp: %s\n", e.what());
    return 1;
  }
}
