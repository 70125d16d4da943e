// SPDX-License-Identifier: MIT
// Preloaded into tiny16 by the tests: read(2) of a descriptor from 3 on,
// the source, fails with EIO once TINY16_READ_FAILS_AFTER bytes of it are in.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static long left = [] {
    const char* after = std::getenv("TINY16_READ_FAILS_AFTER");
    return after != nullptr ? std::atol(after) : -1L;
  }();
  if (fd < 3 || left < 0) return real(fd, buf, n);
  if (left == 0) {
    errno = EIO;
    return -1;
  }
  ssize_t k = real(fd, buf, n < static_cast<size_t>(left) ? n : static_cast<size_t>(left));
  if (k > 0) left -= k;
  return k;
}
