// SPDX-License-Identifier: MIT
// The plain run as a program of its own, for checks that run the real
// binary beside it:
//   tiny16_plain BOUND program.t16 [-W | --trace=json] <input
// It reads the whole of standard input first, then runs the program as the
// language's rules say, with at most BOUND "(" open in one expression, and
// ends with the status of the run. Messages name the program program.t16.
// With -W, standard error begins with a line "~ LINE:COLUMN KIND" for each
// warning, "~ LINE:COLUMN note" for the place of a divide error, in order.
// With --trace=json, standard error holds the trace as tiny16 --trace=json
// writes it.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "plain_interpreter.h"

namespace {

// Every open "(" is a few frames deep in the plain run: a thread with a large
// stack holds the deepest expression there may be.
constexpr std::size_t kStack = std::size_t{1} << 30;

std::string source, input;
std::size_t bound;
bool warned;
bool traced;
PlainRun result;

void* runOnThread(void*) {
  result = runPlain(source, 0, input, 0, bound, warned, true, traced);
  return nullptr;
}

void writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t k = write(fd, s.data() + done, s.size() - done);
    if (k <= 0) std::exit(125);
    done += static_cast<std::size_t>(k);
  }
}

}  // namespace

int main(int argc, char** argv) {
  warned = argc == 4 && std::string(argv[3]) == "-W";
  traced = argc == 4 && std::string(argv[3]) == "--trace=json";
  if (argc != 3 && !warned && !traced) {
    std::fputs("usage: tiny16_plain BOUND PROGRAM [-W | --trace=json] <INPUT\n", stderr);
    return 125;
  }
  bound = std::strtoull(argv[1], nullptr, 10);
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) return 125;
  source.assign(std::istreambuf_iterator<char>(file), {});
  input.assign(std::istreambuf_iterator<char>(std::cin), {});
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kStack) != 0 ||
      pthread_create(&thread, &attr, runOnThread, nullptr) != 0 ||
      pthread_join(thread, nullptr) != 0)
    return 125;
  writeAll(1, result.out);
  for (const std::string& w : result.warnings) writeAll(2, "~ " + w + "\n");
  writeAll(2, result.err);
  return result.status;
}
