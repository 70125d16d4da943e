// SPDX-License-Identifier: MIT
// tiny16-lsp: the Language Server Protocol over standard input and output.
// Each version of a document is checked by tiny16 itself, off the thread
// that reads the messages; its warnings are the diagnostics, its trace the
// hovers, definitions, references, symbols, tokens and hints.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lsp/lsp.h"

namespace {

constexpr const char* kVersion = "1.0";
constexpr const char* kUsage = "usage: tiny16-lsp [--stdio]";
constexpr int kMostDescriptor = 1 << 16;  // those above are not looked at

// The legend of the semantic tokens, in the order of TokenType.
const std::vector<std::string> kTokenTypes = {"keyword",  "variable", "number",
                                              "operator", "comment",  "unknownChar"};

bool initialized = false;
bool shut_down = false;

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

// The explanation of the warning kinds, where it is installed beside the
// server: PREFIX/share/doc/tiny16/doc/warnings.md, as a file: URI.
void findDocumentation() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  std::string exe(self, static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  auto up =
      slash == 0 || slash == std::string::npos ? std::string::npos : exe.rfind('/', slash - 1);
  if (up == std::string::npos) return;
  std::string path = exe.substr(0, up) + "/share/doc/tiny16/doc/warnings.md";
  if (access(path.c_str(), R_OK) != 0) return;
  documentation = "file://";
  for (char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    documentation += plain ? std::string(1, c) : std::string(hex);
  }
}

// ---- the lifecycle ----

Json initialize(const Json& params) {
  const Json& caps = member(params, {"capabilities"});
  const Json& offered = member(caps, {"general", "positionEncodings"});
  bool clangd_form = offered.is_null() && !member(caps, {"offsetEncoding"}).is_null();
  encoding = chooseEncoding(clangd_form ? member(caps, {"offsetEncoding"}) : offered);
  related_information = flag(caps, {"textDocument", "publishDiagnostics", "relatedInformation"});
  hierarchical_symbols =
      flag(caps, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
  refresh_tokens = flag(caps, {"workspace", "semanticTokens", "refreshSupport"});
  refresh_hints = flag(caps, {"workspace", "inlayHint", "refreshSupport"});
  const Json& formats = member(caps, {"textDocument", "hover", "contentFormat"});
  markdown =
      formats.is_array() && std::find(formats.begin(), formats.end(), "markdown") != formats.end();
  configure(member(params, {"initializationOptions"}));
  // Neovim and Emacs split a buffer's lines at LF alone: a lone CR is a
  // character of its line there, and the places must be where they show it.
  const Json& client = member(params, {"clientInfo", "name"});
  lone_cr_ends = !(client == "Neovim" || client == "Eglot" || client == "eglot");
  Json legend = {{"tokenTypes", kTokenTypes}, {"tokenModifiers", Json::array()}};
  Json result = {
      {"capabilities",
       {{"positionEncoding", encodingName(encoding)},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"documentSymbolProvider", true},
        {"semanticTokensProvider", {{"legend", legend}, {"full", true}, {"range", true}}},
        {"inlayHintProvider", true},
        {"completionProvider", Json::object()},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
      {"serverInfo", {{"name", "tiny16-lsp"}, {"version", kVersion}}}};
  if (clangd_form) result["offsetEncoding"] = encodingName(encoding);
  return result;
}

[[noreturn]] void finish(int status) {
  stopChecks();
  std::exit(status);
}

void request(const Json& id, const std::string& method, const Json& params) {
  if (method == "initialize") {
    if (initialized) return fail(id, kInvalidRequest, "initialize has been asked already");
    Json result;
    {
      std::lock_guard<std::mutex> hold(state_lock);
      result = initialize(params);
    }
    respond(id, std::move(result));
    initialized = true;
    return;
  }
  if (!initialized) return fail(id, kServerNotInitialized, "initialize first");
  if (shut_down) return fail(id, kInvalidRequest, "the server is shut down; only exit is taken");
  if (method == "shutdown") {
    shut_down = true;
    return respond(id, nullptr);
  }
  Feature answer = featureOf(method);
  if (!answer) return fail(id, kMethodNotFound, "no method " + method);
  respond(id, answer(params));
}

struct Notification {
  const char* name;
  void (*take)(const Json& params);
};
void didChangeConfiguration(const Json& params) { configure(member(params, {"settings"})); }
constexpr Notification kNotifications[] = {
    {"textDocument/didOpen", didOpen},
    {"textDocument/didChange", didChange},
    {"textDocument/didClose", didClose},
    {"workspace/didChangeConfiguration", didChangeConfiguration},
};

void notification(const std::string& method, const Json& params) {
  if (method == "exit") finish(shut_down ? 0 : 1);
  if (!initialized || shut_down) return;
  for (const Notification& n : kNotifications) {
    if (method != n.name) continue;
    std::lock_guard<std::mutex> hold(state_lock);
    n.take(params);
  }
}

void take(const std::string& body) {
  Json m = Json::parse(body, nullptr, false);
  if (m.is_discarded()) return fail(nullptr, kParseError, "the message is not JSON");
  if (!m.is_object()) return fail(nullptr, kInvalidRequest, "the message is not an object");
  bool has_id = m.contains("id");
  Json id = m.value("id", Json());
  bool valid_id = id.is_number_integer() || id.is_string();
  if (!m.contains("method") || !m["method"].is_string()) {
    if (!(m.contains("result") || m.contains("error")))
      fail(valid_id ? id : Json(), kInvalidRequest, "the message has no method");
    return;  // a response: the server asks nothing of the client
  }
  if (has_id && !valid_id)
    return fail(nullptr, kInvalidRequest, "a request's id is a whole number or a string");
  std::string method = m["method"].get<std::string>();
  Json params = m.value("params", Json::object());
  try {
    if (has_id)
      request(id, method, params);
    else
      notification(method, params);
  } catch (const Json::exception& e) {
    if (has_id)
      fail(id, kInvalidParams, method + ": " + e.what());
    else
      logMessage(1, method + " is passed over: " + e.what());
  }
}

// The descriptors the client left open stay out of the checks.
void keepDescriptors() {
  long most = sysconf(_SC_OPEN_MAX);
  int last = most < 0 || most > kMostDescriptor ? kMostDescriptor : static_cast<int>(most);
  for (int fd = 3; fd < last; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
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
          "and output; the check is $TINY16, or the tiny16 beside this program, or\n"
          "the first on PATH.\n",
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
  keepDescriptors();
  guardCopies();
  findTiny16(argv[0]);
  findDocumentation();
  // The checker leaves the signals that end the server to this thread.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  startChecks();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  std::string body;
  for (;;) {
    if (!inputWaiting()) {
      std::lock_guard<std::mutex> hold(state_lock);
      releaseChecks();
    }
    Read r = readMessage(body);
    if (r == Read::kEnd) finish(shut_down ? 0 : 1);
    if (r == Read::kBroken) {
      std::fprintf(stderr, "tiny16-lsp: a message without a valid Content-Length, or cut short\n");
      finish(1);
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
    stopChecks();
    return 1;
  }
}
