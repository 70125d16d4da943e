// SPDX-License-Identifier: MIT
#include "in_process.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "driver/driver.h"
#include "scanner/scanner.h"

// Where the sanitizers report; standard error is the run's while it goes on.
extern "C" [[gnu::weak]] void __sanitizer_set_report_fd(void* fd);

namespace {

// Where endRun jumps back to. runThread sets it anew before each body, so endRun may be called
// only on that thread and while a body is running.
std::jmp_buf run_end;
int run_status;
void (*run_body)();

struct Files {
  int source, input, out, err;
};

int memFile(const char* name) {
  int fd = memfd_create(name, 0);
  if (fd < 0) std::abort();
  return fd;
}

const Files& files() {
  // Made once and refilled for each run. runCaptured asks for them before it moves descriptor 2,
  // so reportFd still duplicates the real standard error for the sanitizers.
  static const Files f = [] {
    if (__sanitizer_set_report_fd != nullptr)
      __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reportFd())));
    return Files{memFile("source"), memFile("input"), memFile("out"), memFile("err")};
  }();
  return f;
}

void fill(int fd, std::string_view bytes) {
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  // Duplicates of a descriptor share its offset, which the run before has moved, and pwrite does
  // not touch it. Without this, output would start past the beginning and input would be read from
  // where the last run stopped.
  lseek(fd, 0, SEEK_SET);
}

std::string contents(int fd) {
  std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
  if (pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) std::abort();
  return s;
}

// Every run goes on one thread whose stack stays the same, and so does the
// nesting bound; it is started once, as threads are dear under the sanitizers.
pthread_mutex_t run_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t run_changed = PTHREAD_COND_INITIALIZER;
bool run_asked;  // run_body is to be run; cleared when it has been
std::size_t run_stack = std::size_t{16} << 20;

void* runThread(void*) {
  for (;;) {
    pthread_mutex_lock(&run_lock);
    while (!run_asked) pthread_cond_wait(&run_changed, &run_lock);
    pthread_mutex_unlock(&run_lock);
    // Gives 0 when the place is set and 1 when endRun jumps back, having stored its status first.
    // Only a body that returns by itself gets kExitRun.
    if (setjmp(run_end) == 0) {
      run_body();
      run_status = kExitRun;
    } else {
      close(p_srcfile);
    }
    pthread_mutex_lock(&run_lock);
    run_asked = false;
    pthread_cond_broadcast(&run_changed);
    pthread_mutex_unlock(&run_lock);
  }
}

void runOnThread() {
  static bool started = [] {
    pthread_attr_t thread_attr;
    pthread_t thread;
    if (pthread_attr_init(&thread_attr) != 0 ||
        pthread_attr_setstacksize(&thread_attr, run_stack) != 0 ||
        pthread_create(&thread, &thread_attr, runThread, nullptr) != 0)
      std::abort();
    pthread_attr_destroy(&thread_attr);
    pthread_detach(thread);
    return true;
  }();
  (void)started;
  // Both sides wait on the one condition, each in a loop on run_asked. The mutex also carries
  // run_body over to the thread and run_status back.
  pthread_mutex_lock(&run_lock);
  run_asked = true;
  pthread_cond_broadcast(&run_changed);
  while (run_asked) pthread_cond_wait(&run_changed, &run_lock);
  pthread_mutex_unlock(&run_lock);
}

void runProgramFromSource() {
  prepareRun();
  setSourceName("program.t16");
  // A duplicate, so that closing it after the run leaves the memory file open for the next one.
  p_srcfile = dup(files().source);
  runProgramHere();
  finishRun();
}

}  // namespace

void endRun(int status) {
  run_status = status;
  std::longjmp(run_end, 1);
}

// What comes through a pipe, read on a thread of its own until its end.
struct Drained {
  int fd;
  std::string bytes;
};

void* drain(void* d) {
  auto& to = *static_cast<Drained*>(d);
  char buf[65536];
  for (;;) {
    ssize_t k = read(to.fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return nullptr;
    to.bytes.append(buf, static_cast<std::size_t>(k));
  }
}

Ran runCaptured(std::string_view input, void (*body)(), bool one_pipe) {
  const Files& f = files();
  fill(f.input, input);
  fill(f.out, "");
  fill(f.err, "");
  int saved[3] = {dup(0), dup(1), dup(2)};
  dup2(f.input, 0);
  int ends[2] = {-1, -1};
  Drained drained{-1, {}};
  pthread_t drainer;
  if (one_pipe) {
    if (pipe(ends) != 0) std::abort();
    drained.fd = ends[0];
    // Reading starts before the body does: a pipe holds only so much, and a body that filled it
    // would wait forever.
    if (pthread_create(&drainer, nullptr, drain, &drained) != 0) std::abort();
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    // Now only 1 and 2 write to the pipe. Restoring them below closes these last writing ends,
    // which ends the loop in drain, so the join has to come after that.
    close(ends[1]);
  } else {
    dup2(f.out, 1);
    dup2(f.err, 2);
  }
  run_body = body;
  runOnThread();
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  if (one_pipe) {
    pthread_join(drainer, nullptr);
    close(ends[0]);
    return {drained.bytes, {}, run_status};
  }
  return {contents(f.out), contents(f.err), run_status};
}

void setRunStack(std::size_t bytes) { run_stack = bytes; }

int reportFd() {
  static int fd = dup(2);
  return fd;
}

Ran runHere(std::string_view source, std::string_view input) {
  fill(files().source, source);
  return runCaptured(input, runProgramFromSource);
}
