// SPDX-License-Identifier: MIT
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// kill() with 0 or -1 would signal a whole process group or every process
// the caller may signal; only a real child is ever killed.
void killChild(pid_t pid) {
  if (pid > 0) kill(pid, SIGKILL);
}

// Takes the descriptor by reference and leaves -1 in it, so closing twice does no harm, and the
// loop in launch can tell by the sign which ends are still open.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

struct Target {
  std::string source_dir;  // the project's folder, for its examples
  std::string exe;
  std::vector<std::string> runner;  // the emulator and its words, if any
  bool crlf = false;
};

// Made on the first call and never deleted, so it may still be used while the program exits.
// Without TINY16_TARGET it is the native binary with an empty runner.
const Target& target() {
  static const Target& t = *[] {
    const char* dir = std::getenv("TINY16_SOURCE_DIR");
    auto* made = new Target{dir != nullptr ? dir : "", TINY16_EXE, {}, false};
    const char* named = std::getenv("TINY16_TARGET");
    if (named == nullptr || *named == '\0') return made;
    std::vector<std::string> parts;
    std::istringstream fields(named);
    // An empty field in the middle is kept, so "s|n|b||lf" gives five parts and an empty runner;
    // "s|n|b|r|" gives only four, as getline yields nothing after the last bar, and aborts.
    for (std::string part; std::getline(fields, part, '|');) parts.push_back(part);
    if (parts.size() != 5) std::abort();
    made->source_dir = parts[0];
    setenv("WINEDEBUG", "-all", 1);  // wine's own notes are not the program's output
    setenv("LC_ALL", "C.UTF-8", 1);  // and it takes the command line's bytes as UTF-8
    made->exe = parts[2];
    std::istringstream runner(parts[3]);
    for (std::string word; runner >> word;) made->runner.push_back(word);
    made->crlf = parts[4] == "crlf";
    return made;
  }();
  return t;
}

// A copy of tiny16 that any user may run, whatever the folder it was built in.
const std::string& sharedCopy() {
  static const std::string& path = *[] {
    auto* copy = new std::string(tempDir() + "/tiny16");
    std::filesystem::copy_file(target().exe, *copy,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(copy->c_str(), 0755);
    return copy;
  }();
  return path;
}

// Runs in the forked process and ends in exec or _exit. A plain exit would run the handler that
// removes tempDir() while the parent still uses it.
[[noreturn]] void child(const Launch& how, const std::vector<std::string>& words, int in_r,
                        int out_w, int err_w) {
  if (how.close_stdin)
    close(0);
  else
    dup2(in_r, 0);
  if (how.close_stdout) {
    close(1);
  } else if (!how.stdout_path.empty()) {
    int fd = open(how.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
  } else {
    dup2(out_w, 1);
  }
  dup2(err_w, 2);
  if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
  if (how.address_space_kib > 0) {
    // KiB to bytes: 128 * 1024 KiB becomes 134217728. Soft and hard limit are the same.
    rlim_t bytes = static_cast<rlim_t>(how.address_space_kib) << 10;
    rlimit space{bytes, bytes};
    setrlimit(RLIMIT_AS, &space);
  }
  if (how.as_user) {
    rlimit stack{8 << 20, 8 << 20};
    setrlimit(RLIMIT_STACK, &stack);
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    // Set once the user is dropped, as a shell's prlimit would: the program
    // starts, and only what it starts beside itself is refused.
    rlimit processes{static_cast<rlim_t>(how.processes), static_cast<rlim_t>(how.processes)};
    if (how.processes > 0) setrlimit(RLIMIT_NPROC, &processes);
  }
  // Must follow the dup2 calls. It also closes this process's copy of the pipe end that feeds its
  // own standard input; with that open, the program would never see the end of its input.
  for (int fd = 3; fd < 256; ++fd) close(fd);
  std::vector<std::string> args = words;
  args.insert(args.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete by now: another insertion
  // could move them.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// AddressSanitizer says once that it does not clean up a stack deeper than
// 64 MiB when a run ends from deep inside an expression; that is its note,
// not the interpreter's output.
void dropSanitizerNote(std::string& err) {
  std::size_t at = err.find("WARNING: ASan is ignoring requested __asan_handle_no_return");
  if (at == std::string::npos) return;
  std::size_t begin = err.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::size_t end = err.find("issues/189\n", at);
  // The mark with its line end is 11 characters long, so the erased part runs from the start of
  // the warning's line through that line end. If the mark is missing, the text stays as it is.
  if (end != std::string::npos) err.erase(begin, end + 11 - begin);
}

}  // namespace

Outcome launch(const Launch& how) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  // Writing to a child that has ended then fails with EPIPE instead of killing the tests. The
  // child inherits this through exec, so with break_pipe it too starts with the signal ignored.
  signal(SIGPIPE, SIG_IGN);
  // Settled before the fork, so that the shared copy and the temporary folder are made once, in
  // the parent, which remembers and removes them.
  std::vector<std::string> words{how.program};
  if (how.program.empty()) {
    words = target().runner;
    words.push_back(how.as_user ? sharedCopy() : target().exe);
  }
  pid_t pid = fork();
  if (pid < 0) std::abort();  // never go on to signal or wait for a pid that is not a child
  if (pid == 0) child(how, words, in[0], out[1], err[1]);
  // While the parent holds the child's ends, reading out or err would never reach an end, and the
  // loop below would run until the deadline.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  if (how.break_pipe) closeFd(out[0]);
  std::string_view input = how.input;
  if (input.empty() && !how.keep_stdin_open) closeFd(in[1]);
  // A blocking write of a long input could wait for a child that is itself waiting for its full
  // output pipe to be read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  Outcome o;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(how.seconds);
  // Goes on until both outputs have ended, not until the child has: a process it started that
  // still holds one of them keeps the loop going.
  while (out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
    // Asked for only while input is left; a pipe with room is ready at once, and poll would return
    // again and again for nothing.
    if (in[1] >= 0 && !input.empty()) fds[n++] = {in[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      o.timed_out = true;
      killChild(pid);
      break;
    }
    // After EINTR the revents are still the zeros set above, so the loop below skips every entry
    // and the time left is worked out anew.
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      if (fd == in[1]) {
        ssize_t k = write(fd, input.data(), input.size());
        if (k > 0) input.remove_prefix(static_cast<std::size_t>(k));
        // The child reads no more, so the rest of the input is dropped; the run's output is still
        // collected.
        if (k < 0 && errno != EAGAIN) input = {};
        if (input.empty() && !how.keep_stdin_open) closeFd(in[1]);
        continue;
      }
      char buf[65536];
      ssize_t k = read(fd, buf, sizeof buf);
      if (k <= 0) {
        closeFd(fd == out[0] ? out[0] : err[0]);
        continue;
      }
      (fd == out[0] ? o.out : o.err).append(buf, static_cast<std::size_t>(k));
    }
  }
  // Before waitpid, which has no time limit: a child that has closed its outputs but still reads
  // gets the end of its input here.
  closeFd(in[1]);
  closeFd(out[0]);
  closeFd(err[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  dropSanitizerNote(o.err);
  if (WIFEXITED(ws)) o.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) o.signal = WTERMSIG(ws);
  struct stat st;
  // Only a regular file is read back: /dev/full, for one, would deliver zeros without end.
  if (!how.stdout_path.empty() && stat(how.stdout_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    o.out = readFile(how.stdout_path);
  return o;
}

std::string tempDir() {
  // Kept past the static destructors, for the removal at exit.
  static const std::string& dir = *[] {
    const char* base = std::getenv("TMPDIR");
    auto* pattern =
        new std::string(std::string(base && *base ? base : "/tmp") + "/tiny16-test-XXXXXX");
    // mkdtemp writes the real name over the X's in place and makes the folder for its owner only;
    // the chmod lets the user that as_user switches to reach the shared copy.
    if (mkdtemp(pattern->data()) == nullptr) std::abort();
    chmod(pattern->c_str(), 0755);
    std::atexit([] { std::filesystem::remove_all(tempDir()); });
    return pattern;
  }();
  return dir;
}

namespace {

// The third path of process 4711 with the suffix ".t16" ends in "/4711-3.t16". Nothing is created
// here.
std::string uniquePath(std::string_view suffix) {
  static int serial = 0;
  std::string path = tempDir() + "/" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  return path += suffix;
}

}  // namespace

std::string writeTemp(std::string_view bytes, std::string_view suffix) {
  std::string path = uniquePath(suffix);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Reads to the end without asking for a size, which suits files in /proc. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each source gets a folder of its own and the run starts in it, so messages begin with plain
// "program.t16" whatever the temporary path.
Outcome runSource(std::string_view source, std::string_view input,
                  const std::vector<std::string>& options) {
  std::string dir = uniquePath("");
  if (mkdir(dir.c_str(), 0755) != 0) std::abort();
  std::string path = dir + "/program.t16";
  std::ofstream(path, std::ios::binary)
      .write(source.data(), static_cast<std::streamsize>(source.size()));
  Launch how;
  how.args = options;
  how.args.push_back("program.t16");
  how.cwd = dir;
  how.input = input;
  Outcome o = launch(how);
  unlink(path.c_str());
  rmdir(dir.c_str());
  return o;
}

bool underEmulation() { return !target().runner.empty(); }

std::string sourceDir() { return target().source_dir; }

bool windowsTarget() { return target().crlf; }

std::string native(std::string_view text) {
  if (!target().crlf) return std::string(text);
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A line end that already has its CR is left alone: "a\nb\r\n" becomes "a\r\nb\r\n", and a
    // second pass changes nothing.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) t += '\r';
    t += text[i];
  }
  return t;
}

std::string shellCommand() {
  std::string command;
  for (const std::string& word : target().runner) command += "'" + word + "' ";
  return command + "'" + target().exe + "'";
}

std::string targetBinary() { return target().exe; }

// A shell reports a death by signal as 128 plus its number, hence the bound; the 126 and 127 that
// child() exits with when it cannot start a program stay below it.
bool crashed(const Outcome& o) { return o.signal != 0 || o.status > 127 || o.timed_out; }

Conversation::Conversation(const std::string& source, Line line, bool is_path,
                           const std::vector<std::string>& options)
    : path_(is_path ? source : writeTemp(source)), own_path_(!is_path), line_(line) {
  signal(SIGPIPE, SIG_IGN);  // typing to a run that has ended fails, and that is all
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (line == kTerminal) {
    // One descriptor serves both directions here; the child returns with 0 and goes on to the exec
    // shared with the pipes below.
    pid_ = forkpty(&from_, nullptr, nullptr, nullptr);
    if (pid_ < 0) std::abort();
  } else {
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      for (int fd = 3; fd < 256; ++fd) close(fd);
    }
  }
  if (pid_ == 0) {
    std::vector<std::string> args = target().runner;
    args.push_back(target().exe);
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path_);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (line == kTerminal) {
    to_ = from_;
  } else {
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
}

Conversation::~Conversation() {
  // Still -2 means the child was not reaped, so its pid cannot have passed to another process and
  // may be killed.
  if (status_ == -2) {
    killChild(pid_);
    waitpid(pid_, nullptr, 0);
  }
  if (to_ != from_) close(to_);
  close(from_);
  if (own_path_) unlink(path_.c_str());
}

// Through pipes, lines end as the target writes them; a terminal shows them as CR LF.
bool Conversation::waitFor(const std::string& text, std::chrono::milliseconds limit) {
  // Searches everything read since the start and consumes nothing, so a text that was already
  // shown matches at once.
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string seen = line_ == kPipes ? native(text) : text;
  while (screen_.find(seen) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
  }
  return true;
}

namespace {

int statusOf(int ws) { return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws); }

}  // namespace

// A run found ended here is reaped, and its status kept: its pid may be
// another process's from now on.
bool Conversation::waiting() {
  // Gives the run time to get to its next read or its end; the output is then drained before its
  // state is asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (readSome(0)) {
  }
  if (status_ != -2) return false;
  int ws = 0;
  pid_t k = waitpid(pid_, &ws, WNOHANG);
  if (k == 0) return true;
  status_ = k == pid_ ? statusOf(ws) : -1;
  return false;
}

bool Conversation::type(const std::string& keys) {
  return write(to_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

int Conversation::exitStatus() {
  // Stops at the end of the output or after a second without any. Draining first keeps the run
  // from hanging on a full pipe.
  while (readSome(1000)) {
  }
  if (status_ != -2) return status_;
  int ws = 0;
  pid_t k;
  for (int tries = 0; (k = waitpid(pid_, &ws, WNOHANG)) == 0; ++tries) {
    // 300 rounds of 100 ms. Equality sends the kill once, and the loop goes on until the child is
    // reaped, which then gives 128 + 9 = 137.
    if (tries == 300) killChild(pid_);  // 30 seconds: it hangs
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  status_ = k == pid_ ? statusOf(ws) : -1;
  return status_;
}

std::string Conversation::text() const {
  std::string t;
  for (char c : screen_)
    if (c != '\r') t += c;
  return t;
}

// False means either that nothing came in time or that the output has ended; callers cannot tell
// which. ms must not be negative, as poll would then wait without limit.
bool Conversation::readSome(int ms) {
  pollfd p{from_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char buf[4096];
  ssize_t k = read(from_, buf, sizeof buf);
  if (k <= 0) return false;
  screen_.append(buf, static_cast<std::size_t>(k));
  return true;
}
