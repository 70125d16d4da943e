#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "interpreter/interpreter.h"
#include "scanner/scanner.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kSmallestStack = 1 << 20;

void startProgram() {
  getSymbol();
  Program();
}

struct Stack {
  char* low;
  std::size_t size;
};

void* onLargeStack(void* stack) {
  boundDepth(static_cast<Stack*>(stack)->low, static_cast<Stack*>(stack)->size);
  startProgram();
  return nullptr;
}

// Runs the program on a thread of its own whose stack is reserved at full
// size but takes memory only as deep expressions touch it.
bool runOnLargeStack() {
  for (std::size_t size = deepestStack(); size >= kSmallestStack; size /= 2) {
    size = (size + kPage - 1) & ~(kPage - 1);
    void* base = mmap(nullptr, size + kPage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) continue;
    mprotect(base, kPage, PROT_NONE);  // a guard below the stack
    Stack stack{static_cast<char*>(base) + kPage, size};
    pthread_attr_t thread_attr;
    pthread_t thread;
    bool started = pthread_attr_init(&thread_attr) == 0 &&
                   pthread_attr_setstack(&thread_attr, stack.low, size) == 0 &&
                   pthread_create(&thread, &thread_attr, onLargeStack, &stack) == 0;
    pthread_attr_destroy(&thread_attr);
    if (started) {
      pthread_join(thread, nullptr);
      munmap(base, size + kPage);
      return true;
    }
    munmap(base, size + kPage);
  }
  return false;
}

}  // namespace

// Without a thread of its own the program runs on the stack it has. The
// stack's extent is looked up once for each thread: it costs a read of /proc
// on the main thread.
void runProgramHere() {
  thread_local void* addr = nullptr;
  thread_local std::size_t size = 0;
  pthread_attr_t thread_attr;
  if (addr == nullptr && pthread_getattr_np(pthread_self(), &thread_attr) == 0) {
    pthread_attr_getstack(&thread_attr, &addr, &size);
    pthread_attr_destroy(&thread_attr);
  }
  char* low = static_cast<char*>(addr) + kPage;
  char* here = static_cast<char*>(__builtin_frame_address(0));
  boundDepth(low, addr != nullptr && here > low ? static_cast<std::size_t>(here - low) : 0);
  startProgram();
}

// The resets leave mem cleared and the name and constant tables empty.
void prepareRun() {
  resetConsole();
  resetScanner();
  resetInterpreter();
  std::strcpy(kwtab[0].kwstring, "input");
  kwtab[0].symvalue = SINPUT;
  std::strcpy(kwtab[1].kwstring, "print");
  kwtab[1].symvalue = SPRINT;
}

void runProgram() {
  if (!runOnLargeStack()) runProgramHere();
}

// The console stays open until Enter: carriage returns, then one character
// more (the line feed), are read and dropped.
void finishRun() {
  close(p_srcfile);
  putText("\n\n");
  int c;
  do c = readByte();
  while (c == '\r');
  readByte();
  flushOutput();
}
