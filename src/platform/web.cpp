// SPDX-License-Identifier: MIT
// The platform in a browser, built with emscripten. The page gives the
// source as a file of the in-memory file system, and standard input through
// an asynchronous call that may wait for the user's typing; standard output
// and standard error go to the page as they are written. There is no thread
// of its own: the browser's call stack sets the nesting bound.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "interpreter/interpreter.h"
#include "platform/platform.h"

namespace {

// Open "(" that the browser's stack holds with room to spare, in a worker,
// with the frames that Asyncify makes: the bound of the web build.
constexpr std::size_t kWebDepth = 2000;

}  // namespace

EM_ASYNC_JS(int, pageRead, (void* buf, int n), { return await Module.readInput(buf, n); });
EM_JS(void, pageWrite, (int fd, const void* buf, int n),
      { Module.writeOutput(fd, HEAPU8.slice(buf, buf + n)); });

void startPlatform() {}

char** commandLine(int&, char** argv) { return argv; }

long readSome(int fd, void* buf, std::size_t n) {
  if (fd == 0) return pageRead(buf, n < 65536 ? static_cast<int>(n) : 65536);
  return read(fd, buf, n);
}

long writeSome(int fd, const void* buf, std::size_t n) {
  if (fd != 1 && fd != 2) return write(fd, buf, n);
  int k = n < 65536 ? static_cast<int>(n) : 65536;
  pageWrite(fd, buf, k);
  return k;
}

long readAt(int fd, void* buf, std::size_t n, std::uint64_t offset) {
  return pread(fd, buf, n, static_cast<off_t>(offset));
}

bool isTerminal(int) { return false; }

bool sameStream(int, int) { return false; }  // the page shows the two apart

bool mayWait(int) { return false; }

int openSource(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return -EISDIR;
  }
  return fd;
}

void closeSource(int fd) { close(fd); }

bool runOnReservedStack(std::size_t, void (*)(std::uintptr_t, std::size_t)) { return false; }

std::uintptr_t stackFloorOfThisThread() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here - (kWebDepth * kStackPerLevel + kStackSpare);
}

void releaseStack(std::uintptr_t, std::uintptr_t) {}
