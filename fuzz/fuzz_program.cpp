// One whole program per input, in-process, through the real scanner and
// interpreter. The first byte gives how many bytes at the end are standard
// input; the bytes between are the source.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "driver/driver.h"
#include "scanner/scanner.h"

namespace {

std::jmp_buf run_end;
int source_fd = -1;
int input_fd = -1;

void fill(int fd, const std::uint8_t* data, std::size_t size) {
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    __builtin_trap();
  lseek(fd, 0, SEEK_SET);
}

}  // namespace

// Early ends come back here instead of ending the process.
void endRun(int status) { std::longjmp(run_end, status + 1); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  source_fd = memfd_create("source", 0);
  input_fd = memfd_create("input", 0);
  int null_fd = open("/dev/null", O_WRONLY);
  if (source_fd < 0 || input_fd < 0 || null_fd < 0) __builtin_trap();
  dup2(null_fd, 1);
  close(null_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t input_size = data[0] < size - 1 ? data[0] : size - 1;
  fill(source_fd, data + 1, size - 1 - input_size);
  fill(input_fd, data + size - input_size, input_size);
  dup2(input_fd, 0);
  prepareRun();
  p_srcfile = dup(source_fd);
  if (setjmp(run_end) == 0) {
    runProgramHere();
    finishRun();
  } else {
    close(p_srcfile);
  }
  return 0;
}
