#include "in_process.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>

#include "console/console.h"
#include "driver/driver.h"
#include "scanner/scanner.h"

// Where the sanitizers report; standard error is the run's while it goes on.
extern "C" [[gnu::weak]] void __sanitizer_set_report_fd(void* fd);

namespace {

std::jmp_buf run_end;
int run_status;

struct Files {
  int source, input, out, err;
};

int memFile(const char* name) {
  int fd = memfd_create(name, 0);
  if (fd < 0) std::abort();
  return fd;
}

const Files& files() {
  static const Files f = [] {
    if (__sanitizer_set_report_fd != nullptr) {
      static int report = dup(2);
      __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report)));
    }
    return Files{memFile("source"), memFile("input"), memFile("out"), memFile("err")};
  }();
  return f;
}

void fill(int fd, std::string_view bytes) {
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  lseek(fd, 0, SEEK_SET);
}

std::string contents(int fd) {
  std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
  if (pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) std::abort();
  return s;
}

// The program runs on a thread of its own, whose stack is the same for every
// run: the nesting bound is then the same too.
void* runThread(void*) {
  prepareRun();
  p_srcfile = dup(files().source);
  if (setjmp(run_end) == 0) {
    runProgramHere();
    finishRun();
    run_status = kExitRun;
  } else {
    close(p_srcfile);
  }
  return nullptr;
}

}  // namespace

void endRun(int status) {
  run_status = status;
  std::longjmp(run_end, 1);
}

Ran runHere(std::string_view source, std::string_view input) {
  const Files& f = files();
  fill(f.source, source);
  fill(f.input, input);
  fill(f.out, "");
  fill(f.err, "");
  int saved[3] = {dup(0), dup(1), dup(2)};
  dup2(f.input, 0);
  dup2(f.out, 1);
  dup2(f.err, 2);
  pthread_attr_t thread_attr;
  pthread_t thread;
  if (pthread_attr_init(&thread_attr) != 0 ||
      pthread_attr_setstacksize(&thread_attr, 16 << 20) != 0 ||
      pthread_create(&thread, &thread_attr, runThread, nullptr) != 0)
    std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&thread_attr);
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  return {contents(f.out), contents(f.err), run_status};
}
