// SPDX-License-Identifier: MIT
// The protocol's framing (a Content-Length header, an empty line, the body)
// and the messages the server sends, from either of its threads.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lsp/lsp.h"

// Reads framed JSON-RPC messages from standard input and writes replies, notifications and
// requests to standard output. Input gathers in a shared buffer until a whole header and body are
// there; one body is then cut off and what follows it stays for the next call. Everything sent
// goes through one function that frames it and writes it under a lock. The helpers at the end pick
// fields out of parsed messages and throw a Json exception on bad ones, which the caller's handler
// turns into an error reply or a log line.
Encoding encoding = Encoding::kUtf16;

namespace {

constexpr std::size_t kMostMessage = std::size_t{1} << 30;  // bytes in one message

std::string inbox;    // bytes read from standard input and not yet taken
std::mutex out_lock;  // one message at a time on standard output

// False at end of input and on a read error alike; a read interrupted by a signal is tried again.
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

// Only the line's letters are lowered, so name must be given in lower case.
bool headerIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

void send(const Json& message) {
  // Invalid UTF-8 in a string is replaced; the default handler would throw here.
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::lock_guard<std::mutex> hold(out_lock);
  std::string_view rest = out;
  while (!rest.empty()) {
    ssize_t n = write(1, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "tiny16-lsp: standard output: %s\n", std::strerror(errno));
      std::_Exit(1);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

bool inputWaiting() {
  // Bytes of the next message may have come with the last read, where poll no longer sees them.
  if (!inbox.empty()) return true;
  pollfd p{0, POLLIN, 0};
  // End of input counts as waiting too, so the read that follows finds it.
  return poll(&p, 1, 0) > 0;
}

Read readMessage(std::string& body) {
  std::size_t head_end;
  while ((head_end = inbox.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return inbox.empty() ? Read::kEnd : Read::kBroken;
  // The view keeps the last header line's CR LF, so each line can be cut at one. It points into
  // inbox and must not be used after another fill().
  std::string_view head(inbox.data(), head_end + 2);
  std::size_t length = 0;
  bool known = false;
  while (!head.empty()) {
    std::string_view line = head.substr(0, head.find("\r\n"));
    head.remove_prefix(line.size() + 2);
    if (!headerIs(line, "content-length")) continue;
    // The 14 letters of the name and its colon.
    line.remove_prefix(15);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    known = !line.empty();
    // Starting afresh for each such header lets the last one count.
    length = 0;
    for (char c : line) {
      // Tested before the next digit is added, so the last digit can still pass the limit; hence
      // the second test after the loop.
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

void respond(const Json& id, Json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void fail(const Json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(const char* method, Json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void ask(const char* method) {
  static std::uint64_t asked = 0;  // under the state lock, as every caller holds it
  send({{"jsonrpc", "2.0"}, {"id", "tiny16-" + std::to_string(++asked)}, {"method", method}});
}

void logMessage(int type, const std::string& text) {
  notify("window/logMessage", {{"type", type}, {"message", text}});
}

void showMessage(int type, const std::string& text) {
  notify("window/showMessage", {{"type", type}, {"message", text}});
}

[[noreturn]] void badParams(const std::string& what) {
  // A Json exception, so that it is caught together with those the library throws for missing or
  // mistyped fields.
  throw Json::type_error::create(302, what, static_cast<const Json*>(nullptr));
}

const Json& member(const Json& j, std::initializer_list<const char*> path) {
  // Static, since a reference to it is returned; any other result points into j and lives no
  // longer than j.
  static const Json none;
  const Json* at = &j;
  for (const char* name : path) {
    if (!at->is_object()) return none;
    auto it = at->find(name);
    if (it == at->end()) return none;
    at = &*it;
  }
  return *at;
}

bool flag(const Json& j, std::initializer_list<const char*> path) {
  const Json& f = member(j, path);
  return f.is_boolean() && f.get<bool>();
}

std::size_t count(const Json& j) {
  // The parser stores whole numbers from 0 as unsigned, so -1 and 1.0 are both refused.
  if (!j.is_number_unsigned()) badParams("a line or character is a whole number from 0");
  std::uint64_t n = j.get<std::uint64_t>();
  // A huge value is cut to the limit, not refused; offsetOf then lands at the end of the line or
  // text.
  return n > kMostMessage ? kMostMessage : static_cast<std::size_t>(n);
}

Json position(Position p) { return {{"line", p.line}, {"character", p.character}}; }

Json range(const Lines& l, std::size_t begin, std::size_t end) {
  return {{"start", position(positionOf(l, begin, encoding))},
          {"end", position(positionOf(l, end, encoding))}};
}

std::size_t offsetAt(const Lines& l, const Json& p) {
  return offsetOf(l, {count(p.at("line")), count(p.at("character"))}, encoding);
}
