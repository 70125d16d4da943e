// SPDX-License-Identifier: MIT
// An interpreter that misbehaves, for the judge's tests on every platform:
//   tiny16_judge_stand_in MODE [PROGRAM]
// MODE is the name of its first argument, without folder and extension, so
// that a program hang.t16 hangs too. hang: starts a copy of itself that
// sleeps, and sleeps too; crash: ends by a trap; flood: writes without end;
// anything else: ends at once with status 0 and nothing written.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  std::string name = argc > 1 ? argv[1] : "";
  name = name.substr(name.find_last_of("/\\") + 1);
  name = name.substr(0, name.find('.'));
  const char* mode = name.c_str();
  if (std::strcmp(mode, "hang") == 0) {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = std::wstring(L"\"") + self + L"\" sleep";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                   &child);
#else
    if (fork() == 0) execl(argv[0], argv[0], "sleep", static_cast<char*>(nullptr));
#endif
    mode = "sleep";
  }
  if (std::strcmp(mode, "sleep") == 0) std::this_thread::sleep_for(std::chrono::minutes(10));
  if (std::strcmp(mode, "crash") == 0) __builtin_trap();
  if (std::strcmp(mode, "flood") == 0)
    for (;;) std::fputs("PRINT 1\n", stdout);
  return 0;
}
