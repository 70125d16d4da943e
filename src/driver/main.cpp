// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "scanner/scanner.h"

namespace {

void reportFile(const char* path, int err) {
  char line[4200];
  std::snprintf(line, sizeof line, "tiny16: %s: %s", path, errorText(err));
  writeError(line);
}

}  // namespace

int main(int argc, char** argv) {
  startPlatform();
  argv = commandLine(argc, argv);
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
