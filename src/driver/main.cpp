#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "scanner/scanner.h"

namespace {

void reportFile(const char* path, int err) {
  char line[4200];
  std::snprintf(line, sizeof line, "tiny16: %s: %s", path, std::strerror(err));
  writeError(line);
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

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, reported as such
  if (argc != 2) {
    putText("\n\n\tNESPRAVNE SPUSTENIE INTERPRETERA!!!");
    flushOutput();
    writeError("usage: tiny16 PROGRAM");
    return kExitWrongStart;
  }
  int fd = openSource(argv[1]);
  if (fd < 0) {
    reportFile(argv[1], -fd);
    return kExitIO;
  }
  prepareRun();
  setSourceName(argv[1]);
  p_srcfile = fd;
  runProgram();
  finishRun();
  if (sourceError() != 0) {
    reportFile(argv[1], sourceError());
    return kExitIO;
  }
  return kExitRun;
}
