// SPDX-License-Identifier: MIT
// The platform on POSIX systems. Linux has a few extras that make the stack
// cheaper and its bound tighter; each stays behind TINY16_LINUX_EXTRAS, with
// a fallback that POSIX alone provides (built with TINY16_PORTABLE).
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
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
#if !defined(MAP_ANONYMOUS)
#define MAP_ANONYMOUS MAP_ANON
#endif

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

}  // namespace

void startPlatform() { std::signal(SIGPIPE, SIG_IGN); }

char** commandLine(int, char** argv) { return argv; }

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

bool mayWait(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// The source never takes the place of a closed standard stream, where the
// input statements or the output would meet it.
int openSource(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  if (fd <= 2) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    close(fd);
    if (moved < 0) return -err;
    fd = moved;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return -EISDIR;
  }
  return fd;
}

void closeSource(int fd) { close(fd); }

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
  munmap(base, size + page);
  return started;
}

#if defined(TINY16_LINUX_EXTRAS)
// The start of the mapping that holds this frame. Below it a main thread's
// stack may or may not grow, as the address space allows: only what is
// mapped can be relied on.
std::uintptr_t stackFloorOfThisThread() {
  std::uintptr_t here = frameAddress();
  std::uintptr_t floor = here;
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
  return floor;
}
#else
// Without a way to ask, only what surely lies below: every thread that POSIX
// makes has more stack than this left under the caller's frame.
std::uintptr_t stackFloorOfThisThread() { return frameAddress() - std::uintptr_t{64} * 1024; }
#endif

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
