// SPDX-License-Identifier: MIT
// The platform on POSIX systems. Linux has a few extras that make the stack
// cheaper and its bound tighter; each stays behind TINY16_LINUX_EXTRAS, with
// a fallback that POSIX alone provides (built with TINY16_PORTABLE).
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

#if defined(__linux__) && !defined(TINY16_PORTABLE)
#define TINY16_LINUX_EXTRAS 1
#endif
// glibc switches a thread onto another stack without a thread of its own.
#if defined(TINY16_LINUX_EXTRAS) && defined(__GLIBC__)
#include <ucontext.h>
#define TINY16_SWITCH_STACK 1
#endif
#if !defined(MAP_ANONYMOUS)
#define MAP_ANONYMOUS MAP_ANON
#endif

extern "C" char** environ;  // POSIX: declared by the program that uses it

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

struct Start {
  void (*body)(std::uintptr_t low, std::size_t size);
  std::uintptr_t low;
  std::size_t size;
};

void* onStack(void* start) {
  const Start& s = *static_cast<Start*>(start);
  s.body(s.low, s.size);
  return nullptr;
}

std::uintptr_t frameAddress() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

#if defined(TINY16_SWITCH_STACK)
// Where no thread can be had (under a limit on processes), the reserved
// stack is switched to on the thread that asks, and back when body returns.
const Start* switched;

void onSwitchedStack() { switched->body(switched->low, switched->size); }

bool switchToStack(const Start& start) {
  ucontext_t back, deep;
  if (getcontext(&deep) != 0) return false;
  deep.uc_stack.ss_sp = reinterpret_cast<void*>(start.low);
  deep.uc_stack.ss_size = start.size;
  deep.uc_link = &back;
  switched = &start;
  makecontext(&deep, onSwitchedStack, 0);
  bool ran = swapcontext(&back, &deep) == 0;
  switched = nullptr;
  return ran;
}
#endif

pthread_t main_thread;

// Whether the address space has room for n bytes more; a mapping that is
// never touched, asked for and given back.
bool roomFor(std::size_t n) {
  void* p = mmap(nullptr, n, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, n);
  return true;
}

// How far below here the main thread's stack can still grow, found without
// touching it: its limit, less what lies above here (the environment's
// strings stand at its top, or within the quarter of the limit that the
// arguments may take), and no more than the address space has room for.
std::size_t mainStackRoom(std::uintptr_t here) {
  constexpr std::size_t kMost = std::size_t{1} << 30;  // more than the deepest expression needs
  constexpr std::size_t kAboveTheStrings = std::size_t{64} * 1024;
  rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) != 0) return 0;
  std::size_t limit = stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > kMost
                          ? kMost
                          : static_cast<std::size_t>(stack.rlim_cur);
  std::uintptr_t top = 0;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    auto end = reinterpret_cast<std::uintptr_t>(*e) + std::strlen(*e) + 1;
    if (end > here && end - here < limit && end > top) top = end;
  }
  std::size_t used = top != 0 ? top - here : limit / 4;
  used += kAboveTheStrings;
  if (used >= limit) return 0;
  std::size_t room = limit - used;
  while (room >= pageSize() && !roomFor(room)) room /= 2;
  return room >= pageSize() ? room : 0;
}

}  // namespace

void startPlatform() {
  std::signal(SIGPIPE, SIG_IGN);
  main_thread = pthread_self();
}

char** commandLine(int&, char** argv) { return argv; }

long readSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t k = read(fd, buf, n);
    if (k >= 0 || errno != EINTR) return k;
  }
}

long writeSome(int fd, const void* buf, std::size_t n) {
  for (;;) {
    ssize_t k = write(fd, buf, n);
    if (k >= 0 || errno != EINTR) return k;
  }
}

long readAt(int fd, void* buf, std::size_t n, std::uint64_t offset) {
  for (;;) {
    ssize_t k = pread(fd, buf, n, static_cast<off_t>(offset));
    if (k >= 0 || errno != EINTR) return k;
  }
}

bool isTerminal(int fd) { return isatty(fd) != 0; }

bool sameStream(int fd1, int fd2) {
  struct stat a, b;
  return fstat(fd1, &a) == 0 && fstat(fd2, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool mayWait(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

namespace {

// A file opened never takes the place of a closed standard stream, where
// the input statements or the output would meet it: fd, or a -errno.
int aboveStandardStreams(int fd) {
  if (fd < 0) return -errno;
  if (fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  close(fd);
  return moved < 0 ? -err : moved;
}

}  // namespace

int openSource(const char* path) {
  int fd = aboveStandardStreams(open(path, O_RDONLY | O_CLOEXEC));
  if (fd < 0) return fd;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return -EISDIR;
  }
  return fd;
}

void closeSource(int fd) { close(fd); }

int openTrace(const char* path) {
  return aboveStandardStreams(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

bool runOnReservedStack(std::size_t size, void (*body)(std::uintptr_t, std::size_t)) {
  std::size_t page = pageSize();
  size = (size + page - 1) / page * page;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(TINY16_LINUX_EXTRAS)
  flags |= MAP_NORESERVE;
#endif
#if defined(MAP_STACK)
  flags |= MAP_STACK;
#endif
  void* base = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (base == MAP_FAILED) return false;
  mprotect(base, page, PROT_NONE);  // a guard below the stack
  char* low = static_cast<char*>(base) + page;
  Start start{body, reinterpret_cast<std::uintptr_t>(low), size};
  pthread_attr_t thread_attr;
  pthread_t thread;
  bool started = pthread_attr_init(&thread_attr) == 0 &&
                 pthread_attr_setstack(&thread_attr, low, size) == 0 &&
                 pthread_create(&thread, &thread_attr, onStack, &start) == 0;
  pthread_attr_destroy(&thread_attr);
  if (started) pthread_join(thread, nullptr);
#if defined(TINY16_SWITCH_STACK)
  if (!started) started = switchToStack(start);
#endif
  munmap(base, size + page);
  return started;
}

// The main thread's stack reaches as far as it can still grow; any other
// thread's, where Linux tells, to the start of the mapping that holds its
// frame, and otherwise only what surely lies below: every thread that POSIX
// makes has more stack than 64 KiB left under the caller's frame.
std::uintptr_t stackFloorOfThisThread() {
  std::uintptr_t here = frameAddress();
  std::uintptr_t floor = here - std::uintptr_t{64} * 1024;
#if defined(TINY16_LINUX_EXTRAS)
  if (std::FILE* maps = std::fopen("/proc/self/maps", "r")) {
    unsigned long from = 0, to = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
      if (std::sscanf(line, "%lx-%lx", &from, &to) == 2 && from <= here && here < to) {
        floor = from;
        break;
      }
    }
    std::fclose(maps);
  }
#endif
  if (pthread_equal(pthread_self(), main_thread)) {
    std::uintptr_t grown = here - mainStackRoom(here);
    if (grown < floor) floor = grown;
  }
  return floor;
}

void releaseStack(std::uintptr_t low, std::uintptr_t high) {
  std::uintptr_t page = pageSize();
  low = (low + page - 1) / page * page;
  high = high / page * page;
  if (high <= low) return;
  void* at = reinterpret_cast<void*>(low);
#if defined(TINY16_LINUX_EXTRAS)
  madvise(at, high - low, MADV_DONTNEED);
#else
  posix_madvise(at, high - low, POSIX_MADV_DONTNEED);
#endif
}
