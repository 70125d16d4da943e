// SPDX-License-Identifier: MIT
// Each input is a program, its standard input and the way its source arrives.
// The first byte gives how many bytes at the end are standard input, the
// second how the source is cut into the pieces a read returns (0: whole
// blocks, as from a file; otherwise pieces of sizes drawn from it, as from a
// pipe); the bytes between are the source.
//
// Every input is scanned by the real scanner and by the plain one side by
// side, and the first difference in a symbol, an attribute, a table or a
// limit message stops the fuzzer. Then the whole program runs; every 64th
// input runs once more in a fresh process, and the two runs must agree.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "../tests/in_process.h"
#include "console/console.h"
#include "driver/driver.h"
#include "plain_scanner.h"
#include "scanner/scanner.h"

namespace {

constexpr unsigned kFreshEvery = 64;  // inputs between two runs in a fresh process
constexpr std::size_t kBlock = std::size_t{64} * 1024;

PlainScanner* plain;  // the scanner the real one is compared with, while it is

[[noreturn]] void differs(const char* what) {
  dprintf(reportFd(), "tiny16 fuzz: the runs differ: %s\n", what);
  if (plain != nullptr)
    dprintf(reportFd(), "  at byte %zu: symbol %d, attr %d; plain: symbol %d, attr %d\n",
            plain->pos, symbol, attr, plain->symbol, plain->attr);
  __builtin_trap();
}

// ---- the source in pieces, as a pipe may deliver it ----
//
// The link sends every read(2) here; a read of the source's descriptor gets
// the next piece, or what of it fits.

std::string_view piece_text;  // what is still to be delivered
unsigned piece_seed;
std::uint32_t piece_state;
int source_fd = -1;  // the run's source: a descriptor of /dev/null that stands for it

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buf, std::size_t n);
extern "C" ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
  if (fd != source_fd) return __real_read(fd, buf, n);
  piece_state = piece_state * 1103515245u + 12345u;
  std::size_t most = std::size_t{2} << (piece_seed % 16);
  std::size_t k = piece_seed == 0 ? kBlock : 1 + (piece_state >> 8) % most;
  k = std::min({k, n, piece_text.size()});
  std::memcpy(buf, piece_text.data(), k);
  piece_text.remove_prefix(k);
  return static_cast<ssize_t>(k);
}

namespace {

// The descriptor from which the source is read; the run closes it.
int deliverInPieces(std::string_view source, unsigned seed) {
  piece_text = source;
  piece_seed = seed;
  piece_state = seed * 2654435761u + 1;
  source_fd = open("/dev/null", O_RDONLY);
  if (source_fd < 0) __builtin_trap();
  return source_fd;
}

// ---- the two scanners side by side ----

void compareSymbol() {
  if (!plain->limit.empty()) differs("the plain scanner passed a limit, the real one did not");
  if (symbol != plain->symbol) differs("symbol");
  if (attr != plain->attr) differs("attr");
  if (tid.n != plain->names.size() || ctab.n != plain->constants.size()) differs("table sizes");
  if (tid.n != 0 && plain->names.back() != tid.tab[tid.n - 1]) differs("name entered");
  if (ctab.n != 0 && plain->constants.back() != ctab.tab[ctab.n - 1]) differs("number entered");
}

unsigned scan_seed;

void scanBoth() {
  prepareRun();
  setSourceName("program.t16");
  p_srcfile = deliverInPieces(plain->text, scan_seed);
  while (!plain->done()) {
    getSymbol();
    plain->getSymbol();
    compareSymbol();
  }
  getSymbol();
  plain->getSymbol();
  compareSymbol();
  close(p_srcfile);
}

void compareScanners(std::string_view source, unsigned seed) {
  scan_seed = seed;
  PlainScanner reference(source);
  plain = &reference;
  Ran r = runCaptured("", scanBoth);
  source_fd = -1;  // closed by now, and its number free for others
  if (r.status != kExitRun) {
    if (r.status != kExitLimit) differs("the real scanner ended with a status other than a limit");
    reference.getSymbol();  // the call the real scanner did not come back from
    if (reference.limit.empty()) differs("the real scanner passed a limit, the plain one did not");
    if (r.err != reference.limit + "\n") differs("limit message");
  }
  plain = nullptr;
}

// ---- the whole run, and a fresh process to compare it with ----

std::string_view run_source;
unsigned run_seed;

void runProgramInPieces() {
  prepareRun();
  setSourceName("program.t16");
  p_srcfile = deliverInPieces(run_source, run_seed);
  runProgramHere();
  finishRun();
}

Ran runWhole(std::string_view source, std::string_view input, unsigned seed) {
  run_source = source;
  run_seed = seed;
  Ran r = runCaptured(input, runProgramInPieces);
  source_fd = -1;
  return r;
}

int to_fresh = -1;
int from_fresh = -1;

void writeAll(int fd, const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t k = write(fd, c, n);
    if (k < 0 && errno == EINTR) continue;  // the fuzzer's timer
    if (k <= 0) _exit(1);
    c += k;
    n -= static_cast<std::size_t>(k);
  }
}

bool readAll(int fd, void* p, std::size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t k = read(fd, c, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    c += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

std::string readString(int fd) {
  std::uint32_t n = 0;
  if (!readAll(fd, &n, sizeof n)) return {};
  std::string s(n, '\0');
  readAll(fd, s.data(), n);
  return s;
}

void writeString(int fd, std::string_view s) {
  auto n = static_cast<std::uint32_t>(s.size());
  writeAll(fd, &n, sizeof n);
  writeAll(fd, s.data(), n);
}

// Each request is run by a child of this process, which has run nothing.
[[noreturn]] void serveFreshRuns(int requests, int answers) {
  for (;;) {
    std::string source = readString(requests);
    std::string input = readString(requests);
    unsigned char seed = 0;
    if (!readAll(requests, &seed, 1)) _exit(0);
    pid_t pid = fork();
    if (pid == 0) {
      Ran r = runWhole(source, input, seed);
      writeAll(answers, &r.status, sizeof r.status);
      writeString(answers, r.out);
      writeString(answers, r.err);
      _exit(0);
    }
    int ws = 0;
    if (pid < 0 || waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
      dprintf(reportFd(), "tiny16 fuzz: the fresh run ended with %#x\n", ws);
      int crashed = -1;
      writeAll(answers, &crashed, sizeof crashed);
    }
    char more;
    if (!readAll(requests, &more, 1)) _exit(0);
  }
}

void compareWithFresh(std::string_view source, std::string_view input, unsigned char seed,
                      const Ran& here) {
  writeString(to_fresh, source);
  writeString(to_fresh, input);
  writeAll(to_fresh, &seed, 1);
  int status = 0;
  if (!readAll(from_fresh, &status, sizeof status) || status == -1)
    differs("the fresh run crashed");
  std::string out = readString(from_fresh);
  std::string err = readString(from_fresh);
  writeAll(to_fresh, "+", 1);
  if (status != here.status || out != here.out || err != here.err)
    differs("a run after others against the same run in a fresh process");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reportFd();
  int requests[2], answers[2];
  if (pipe(requests) != 0 || pipe(answers) != 0) __builtin_trap();
  pid_t pid = fork();
  if (pid < 0) __builtin_trap();
  if (pid == 0) {
    close(requests[1]);
    close(answers[0]);
    serveFreshRuns(requests[0], answers[1]);
  }
  close(requests[0]);
  close(answers[1]);
  to_fresh = requests[1];
  from_fresh = answers[0];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t input_size = data[0] < bytes.size() ? data[0] : bytes.size();
  std::string_view source = bytes.substr(0, bytes.size() - input_size);
  std::string_view input = bytes.substr(bytes.size() - input_size);

  compareScanners(source, data[1]);
  Ran here = runWhole(source, input, data[1]);
  static unsigned runs = 0;
  if (++runs % kFreshEvery == 0) compareWithFresh(source, input, data[1], here);
  return 0;
}
