// SPDX-License-Identifier: MIT
// The check: tiny16 --check run as a child process on a private copy of the
// document, never through a shell, with no input and a bounded time; its
// standard error read back as findings and trace events.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "lsp/lsp.h"

extern char** environ;

std::string tiny16_path;

namespace {

constexpr std::size_t kLongestLine = std::size_t{1} << 20;  // of standard error, then it is cut
constexpr int kSliceMillis = 10;  // how often a running check looks whether it is still wanted

// What a signal that ends the server must undo: the copy of the document,
// and the check's process group.
char temporary[4096];         // the copy's path, where one exists
std::atomic<int> holding{0};  // temporary names a file
std::atomic<pid_t> child{0};  // the running check's process group, or 0

void endBySignal(int sig) {
  if (holding) unlink(temporary);
  if (pid_t pid = child.load(); pid > 0) kill(-pid, SIGKILL);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The copy goes on every way out of runCheck, an exception's too.
struct Copy {
  int fd = -1;
  ~Copy() {
    if (fd >= 0) close(fd);
    if (holding) unlink(temporary);
    holding = 0;
  }
};

std::string directoryOf(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool readNumber(std::string_view& s, std::uint64_t& n) {
  std::size_t i = 0;
  n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 19) n = n * 10 + unsigned(s[i++] - '0');
  if (i == 0 || i == s.size() || s[i] != ':') return false;
  s.remove_prefix(i + 1);
  return true;
}

// PATH:LINE:COLUMN: TEXT, with tiny16: before it in the older form.
bool readFinding(std::string_view s, std::string_view path, Finding& f) {
  if (s.starts_with("tiny16:") && !path.starts_with("tiny16:")) s.remove_prefix(7);
  if (!s.starts_with(path) || s.size() <= path.size() || s[path.size()] != ':') return false;
  s.remove_prefix(path.size() + 1);
  if (!readNumber(s, f.line) || !readNumber(s, f.column) || !s.starts_with(" ")) return false;
  s.remove_prefix(1);
  f.severity = Finding::kError;  // a limit's message, with or without "error: "
  if (s.starts_with("warning: ")) {
    f.severity = Finding::kWarning;
    s.remove_prefix(9);
  } else if (s.starts_with("note: ")) {
    f.severity = Finding::kNote;
    s.remove_prefix(6);
  } else if (s.starts_with("error: ")) {
    s.remove_prefix(7);
  }
  auto open = s.rfind(" [-W");
  if (open != std::string_view::npos && s.ends_with("]")) {
    f.kind = s.substr(open + 4, s.size() - open - 5);
    s = s.substr(0, open);
  }
  f.text = s;
  return true;
}

struct Reader {
  std::string_view path;
  const CheckAsk* ask;
  CheckRun* run;
};

// Where the trace goes to standard error, the messages are events of it.
bool readEventFinding(std::string_view line, const Reader& to) {
  bool warning = line.starts_with("{\"event\":\"warning\"");
  if (!warning && !line.starts_with("{\"event\":\"error\"")) return false;
  Json e = Json::parse(line, nullptr, false);
  if (!e.is_object()) return true;
  try {
    std::string text = e.value("text", "");
    if (!e.contains("line")) {
      to.run->others.push_back(text);
      return true;
    }
    Finding f;
    // An error's text is its line as standard error has it, a warning's its words.
    if (!warning && readFinding(text, to.path, f)) {
      to.run->findings.push_back(std::move(f));
      return true;
    }
    f.line = e.value("line", std::uint64_t{0});
    f.column = e.value("column", std::uint64_t{0});
    f.text = text;
    std::string severity = e.value("severity", "error");
    f.severity = severity == "warning" ? Finding::kWarning
                 : severity == "note"  ? Finding::kNote
                                       : Finding::kError;
    f.kind = e.value("kind", "");
    to.run->findings.push_back(std::move(f));
  } catch (const Json::exception&) {
    // a field of another type than the trace's: the event is passed over
  }
  return true;
}

void readLine(std::string_view line, const Reader& to) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return;
  if (line.front() == '{') {  // every line of the trace, and no message, starts so
    to.run->traced = true;
    if (readEventFinding(line, to)) return;
    if (to.ask->take) to.ask->take(line);
    return;
  }
  Finding f;
  if (readFinding(line, to.path, f))
    to.run->findings.push_back(std::move(f));
  else
    to.run->others.emplace_back(line);
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Whether the check goes on: false once its time is up or it is not wanted.
bool goesOn(const Clock::time_point deadline, const Reader& to) {
  if (to.ask->wanted && !to.ask->wanted()) {
    to.run->cancelled = true;
    return false;
  }
  if (Clock::now() >= deadline) {
    to.run->timed_out = true;
    return false;
  }
  return true;
}

// The standard error of the child, line by line, until it closes or the
// check ends.
void collect(int fd, const Clock::time_point deadline, const Reader& to) {
  std::string pending;
  char block[65536];
  while (goesOn(deadline, to)) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, kSliceMillis);
    if (ready <= 0) continue;
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(block, static_cast<std::size_t>(n));
    std::size_t from = 0;
    for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1)
      readLine(std::string_view(pending).substr(from, nl - from), to);
    pending.erase(0, from);
    if (pending.size() > kLongestLine) pending.clear();
  }
  readLine(pending, to);
}

// The child's status, within the same bound; past it, or once the check is
// not wanted, its whole process group is killed.
int reap(pid_t pid, const Clock::time_point deadline, const Reader& to) {
  int status = 0;
  for (bool killed = to.run->timed_out || to.run->cancelled;;) {
    if (killed) kill(-pid, SIGKILL);
    pid_t got = waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return 0;
    if (!killed && !goesOn(deadline, to)) killed = true;
    if (!killed && got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Runs tiny16 on the file at path, its standard error into r.
void runOn(const std::string& path, const Reader& to) {
  CheckRun& r = *to.run;
  int pipe_fd[2];
  if (pipe2(pipe_fd, O_CLOEXEC) != 0) {
    r.failure = std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 2);
  std::vector<std::string> args = {tiny16_path, "--check"};
  if (to.ask->trace) args.emplace_back("--trace=json");
  for (const std::string& kind : to.ask->disabled) args.push_back("-Wno-" + kind);
  args.emplace_back("--");
  args.push_back(path);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // tiny16 starts with the signals as a shell would give them: the server
  // passes over a broken pipe, tiny16 need not.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, so that a kill reaches whatever it starts too.
  posix_spawnattr_setpgroup(&attributes, 0);
  // and none blocked, as the checking thread blocks those that end the server
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  bool bare = tiny16_path.find('/') == std::string::npos;
  int err = bare ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                 : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fd[1]);
  if (err != 0) {
    close(pipe_fd[0]);
    r.failure = tiny16_path + ": " + std::strerror(err);
    return;
  }
  child = pid;
  auto deadline = Clock::now() + std::chrono::seconds(kCheckSeconds);
  collect(pipe_fd[0], deadline, to);
  close(pipe_fd[0]);
  int status = reap(pid, deadline, to);
  child = 0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// $TMPDIR where it is a plain absolute path, which tiny16's messages give
// back as it is; /tmp otherwise.
std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || *tmp != '/') return "/tmp";
  for (const char* c = tmp; *c; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                 *c == '/' || *c == '.' || *c == '_' || *c == '-';
    if (!plain) return "/tmp";
  }
  return tmp;
}

}  // namespace

// The tiny16 that TINY16 names, or the one beside this executable, or the
// first on PATH.
void findTiny16(const char* argv0) {
  if (const char* named = std::getenv("TINY16"); named && *named) {
    tiny16_path = named;
    return;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? directoryOf(std::string_view(self, static_cast<std::size_t>(n)))
                          : directoryOf(argv0 ? argv0 : "");
  tiny16_path = dir + "tiny16";
  if (dir.empty() || access(tiny16_path.c_str(), X_OK) != 0) tiny16_path = "tiny16";
}

void guardCopies() {
  struct sigaction a {};
  a.sa_handler = endBySignal;
  sigemptyset(&a.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &a, nullptr);
}

CheckRun runCheck(std::string_view text, const CheckAsk& ask) {
  CheckRun r;
  std::string folder = temporaryFolder() + "/tiny16-lsp-XXXXXX";
  if (folder.size() >= sizeof temporary) folder = "/tmp/tiny16-lsp-XXXXXX";
  Copy copy;
  std::memcpy(temporary, folder.c_str(), folder.size() + 1);
  holding = 1;
  copy.fd = mkostemp(temporary, O_CLOEXEC);
  if (copy.fd < 0) {
    holding = 0;
    r.failure = "a temporary file: " + std::string(std::strerror(errno));
    return r;
  }
  bool written = writeAll(copy.fd, text);
  if (!written) r.failure = "a temporary file: " + std::string(std::strerror(errno));
  close(copy.fd);
  copy.fd = -1;
  std::string path = temporary;
  if (written) runOn(path, {path, &ask, &r});
  return r;
}
