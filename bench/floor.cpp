// SPDX-License-Identifier: MIT
// The floor: reads a file with read(2) in 64 KiB blocks and touches every
// byte (counts the line feeds), as nothing can read the file faster.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 2;
  static unsigned char buf[64 * 1024];
  unsigned long lines = 0;
  for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
    for (ssize_t i = 0; i < k; ++i) lines += buf[i] == '\n';
  std::printf("%lu\n", lines);
  return 0;
}
