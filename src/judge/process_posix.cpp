// SPDX-License-Identifier: MIT
// The judge's processes on POSIX: posix_spawn into a process group of the
// child's own, poll over its three pipes, and SIGKILL to the whole group at
// the time or the output limit, and after every run for what it left behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "judge/process.h"

// Runs a child with its three standard streams on pipes and feeds and drains them from one poll
// loop, so neither side can block the other for good. The child leads its own process group, which
// lets one kill reach whatever it started, unless that moved to another group. running_group and
// the temporaries table are shared with the signal handler: runChild, writeTemporary and
// removeTemporary keep them current so that an interrupt can clean up. prepareProcess has to run
// first, as it installs that handler and makes a write to a broken pipe return an error.
extern char** environ;

const char* const kExeSuffix = "";

namespace {

constexpr int kTemporaries = 4;  // files of the judge's own at one time
constexpr std::size_t kPathRoom = 4096;

std::atomic<pid_t> running_group{0};        // the child's group, for an interrupt
// A slot is free when its first byte is 0. Fixed arrays let the handler read the names without
// touching the heap.
char temporaries[kTemporaries][kPathRoom];  // the files to remove at an interrupt

void onInterrupt(int sig) {
  pid_t group = running_group.load();
  if (group > 0) kill(-group, SIGKILL);
  for (auto& t : temporaries)
    if (t[0]) unlink(t);
  // The signal is blocked while its handler runs, so the raised one is delivered on return and
  // ends the judge by that signal's default action.
  signal(sig, SIG_DFL);
  raise(sig);
}

void closeQuietly(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Appends what fd holds to to, up to room bytes; false at its end.
bool drain(int fd, std::string& to, std::size_t room, bool& over) {
  char block[65536];
  ssize_t n = read(fd, block, sizeof block);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  auto k = static_cast<std::size_t>(n);
  // With room 10, 8 bytes held and 5 read, 2 are kept and over is set; output of exactly room
  // bytes is not over.
  if (to.size() + k > room) {
    to.append(block, room - to.size());
    over = true;
  } else {
    to.append(block, k);
  }
  return true;
}

}  // namespace

Child runChild(const std::vector<std::string>& argv, std::string_view input, const Limits& l) {
  using Clock = std::chrono::steady_clock;
  Child c;
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the judge's ends out of the child, which would otherwise hold its own input
  // open and never see its end. The copies made by dup2 do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) {
    c.failure = std::strerror(errno);
    return c;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    c.failure = std::strerror(errno);
    close(in[0]), close(in[1]);
    return c;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    c.failure = std::strerror(errno);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return c;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so without this reset the child would inherit the
  // judge's ignored SIGPIPE.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Group 0 means a new group numbered as the child's pid, which is what makes kill(-pid) below
  // reach the tree.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  auto start = Clock::now();
  bool bare = argv[0].find('/') == std::string::npos;
  // Both calls return the error number instead of setting errno, hence strerror(failed). argv must
  // not be empty.
  int failed = bare ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
                    : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While the judge held these write ends too, reading the outputs would never come to an end.
  close(in[0]), close(out[1]), close(err[1]);
  if (failed != 0) {
    c.failure = argv[0] + ": " + std::strerror(failed);
    close(in[1]), close(out[0]), close(err[0]);
    return c;
  }
  running_group = pid;
  int to = in[1], from_out = out[0], from_err = err[0];
  // A blocking write of a large input could wait on a child that is itself waiting for its output
  // to be read.
  fcntl(to, F_SETFL, fcntl(to, F_GETFL) | O_NONBLOCK);
  if (input.empty()) closeQuietly(to);
  auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(l.seconds));
  bool exited = false;
  int status = 0;
  while (from_out >= 0 || from_err >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      c.timed_out = true;
      break;
    }
    pollfd p[3];
    nfds_t n = 0;
    for (int fd : {from_out, from_err})
      if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    if (to >= 0) p[n++] = {to, POLLOUT, 0};
    // Now and then, whether the child itself has ended while what it started
    // holds the pipes open.
    int ready = poll(p, n, static_cast<int>(left.count() < 100 ? left.count() : 100));
    if (ready < 0 && errno != EINTR) break;
    // The pid is reaped once, and exited keeps the final waitpid from asking again. Killing the
    // rest of the group closes the pipes it held, and later rounds still read what is left in
    // them.
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      kill(-pid, SIGKILL);
    }
    // After an interrupted poll ready is -1 and revents means nothing, so the round is skipped.
    for (nfds_t i = 0; i < n && ready > 0; ++i) {
      // A hang-up or an error also lands here, and the read or write below tells which it was.
      if (p[i].revents == 0) continue;
      if (p[i].fd == to) {
        ssize_t k = write(to, input.data(), input.size());
        if (k > 0) input.remove_prefix(static_cast<std::size_t>(k));
        // A child that stops reading is no failure: the broken pipe just ends the writing.
        if ((k < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) closeQuietly(to);
      } else {
        bool over = false;
        bool is_out = p[i].fd == from_out;
        int& fd = is_out ? from_out : from_err;
        if (!drain(fd, is_out ? c.out : c.err, l.output, over)) closeQuietly(fd);
        if (over) c.cut = true;
      }
    }
    if (c.cut) break;
  }
  // This comes before the blocking waitpid, which would otherwise wait on a child still running
  // after a break.
  kill(-pid, SIGKILL);
  closeQuietly(to), closeQuietly(from_out), closeQuietly(from_err);
  if (!exited)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  // Cleared once the child is reaped, as the system may give its number to another process.
  running_group = 0;
  c.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (WIFEXITED(status)) c.status = WEXITSTATUS(status);
  // After a timeout or a cut the SIGKILL was the judge's own, so signal stays 0.
  if (WIFSIGNALED(status) && !c.timed_out && !c.cut) c.signal = WTERMSIG(status);
  return c;
}

std::string selfFolder() {
  char self[kPathRoom];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<std::size_t>(n));
  // "/opt/bin/judge" gives "/opt/bin/"; without a slash npos + 1 wraps to 0 and the result is
  // empty.
  return path.substr(0, path.rfind('/') + 1);
}

bool isExecutable(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool outputIsTerminal() { return isatty(1) == 1; }

std::string signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (a segmentation fault)";
    case SIGABRT:
      return "SIGABRT (aborted)";
    case SIGFPE:
      return "SIGFPE (an arithmetic fault)";
    case SIGBUS:
      return "SIGBUS (a bus error)";
    case SIGILL:
      return "SIGILL (an illegal instruction)";
    case SIGKILL:
      return "SIGKILL";
    case SIGTERM:
      return "SIGTERM";
    case SIGPIPE:
      return "SIGPIPE (a broken pipe)";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(sig);
  }
}

std::string writeTemporary(std::string_view bytes, const std::string& suffix,
                           std::string& failure) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = (tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp")) +
                     "/tiny16-judge-XXXXXX" + suffix;
  int slot = 0;
  while (slot < kTemporaries && temporaries[slot][0]) ++slot;
  if (slot == kTemporaries || path.size() >= kPathRoom) {
    failure = "a temporary file: too many";
    return "";
  }
  // Replaces the six X in place, so path then holds the real name; the suffix length tells where
  // they end.
  int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    failure = "a temporary file: " + std::string(std::strerror(errno));
    return "";
  }
  // Recorded before the first write, so an interrupt halfway still removes the file.
  std::memcpy(temporaries[slot], path.c_str(), path.size() + 1);
  while (!bytes.empty()) {
    ssize_t k = write(fd, bytes.data(), bytes.size());
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      failure = path + ": " + std::strerror(errno);
      close(fd);
      removeTemporary(path);
      return "";
    }
    bytes.remove_prefix(static_cast<std::size_t>(k));
  }
  close(fd);
  return path;
}

void removeTemporary(const std::string& path) {
  // Only names in the table are unlinked. The slot is cleared last, so an interrupt in between
  // still finds the name.
  for (auto& t : temporaries)
    if (path == t) {
      unlink(t);
      t[0] = 0;
    }
}

void prepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  struct sigaction a {};
  a.sa_handler = onInterrupt;
  sigemptyset(&a.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &a, nullptr);
}
