// SPDX-License-Identifier: MIT
// The platform on Windows. The source and standard input are read as bytes,
// as the scanner and the console handle CR LF and Ctrl-Z themselves; standard
// output and standard error follow the system's text convention, a line
// ending in CR LF.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0602
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetCurrentThreadStackLimits
#endif
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::wstring wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(std::strlen(s.c_str()));
  return s;
}

unsigned chunk(std::size_t n) { return n < INT_MAX ? static_cast<unsigned>(n) : INT_MAX; }

// A pipe with nobody left to read it is a broken pipe, as on POSIX.
bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    int k = _write(fd, p, chunk(n));
    DWORD why = GetLastError();
    if (k < 0 && (why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE)) errno = EPIPE;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool after_cr[3];  // the last byte written to standard output or error was a CR

struct Start {
  void (*body)(std::uintptr_t low, std::size_t size);
};

DWORD WINAPI onStack(LPVOID start) {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  static_cast<Start*>(start)->body(low, high - low);
  return 0;
}

}  // namespace

void startPlatform() {
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

// The command line as the system has it, in UTF-16, so that a path in any
// script opens; the arguments are kept as UTF-8.
char** commandLine(int argc, char** argv) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (w == nullptr || n != argc) return argv;
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  for (int i = 0; i < n; ++i) args.push_back(utf8(w[i]));
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  LocalFree(w);
  return ptrs.data();
}

long readSome(int fd, void* buf, std::size_t n) { return _read(fd, buf, chunk(n)); }

// A LF that no CR stands before goes out as CR LF; "Divide error" CR LF
// stays as it is.
long writeSome(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  if (fd != 1 && fd != 2) return writeAll(fd, p, n) ? static_cast<long>(n) : -1;
  char out[8192];
  std::size_t used = 0, taken = 0;
  bool& cr = after_cr[fd];
  while (taken < n && used + 2 <= sizeof out) {
    char c = p[taken++];
    if (c == '\n' && !cr) out[used++] = '\r';
    out[used++] = c;
    cr = c == '\r';
  }
  if (!writeAll(fd, out, used)) return -1;
  return static_cast<long>(taken);
}

// Where reading goes on is put back after the read.
long readAt(int fd, void* buf, std::size_t n, std::uint64_t offset) {
  __int64 at = _lseeki64(fd, 0, SEEK_CUR);
  if (at < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  long k = _read(fd, buf, chunk(n));
  if (_lseeki64(fd, at, SEEK_SET) < 0) return -1;
  return k;
}

bool isTerminal(int fd) {
  DWORD mode;
  return GetConsoleMode(handleOf(fd), &mode) != 0;
}

bool mayWait(int fd) { return GetFileType(handleOf(fd)) != FILE_TYPE_DISK; }

// The messages are those of the POSIX build: a folder is "Is a directory".
int openSource(const char* path) {
  std::wstring w = wide(path);
  DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return -EISDIR;
  int fd = _wopen(w.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -errno;
  // Never one of the standard three, where input or output would meet it.
  int low[3];
  int lows = 0;
  while (fd >= 0 && fd <= 2 && lows < 3) {
    low[lows++] = fd;
    fd = _dup(fd);
  }
  int err = errno;
  for (int i = 0; i < lows; ++i) _close(low[i]);
  return fd < 0 ? -err : fd;
}

void closeSource(int fd) { _close(fd); }

// A thread's stack on Windows is reserved at the size asked and committed
// page by page as it grows, which is just what a deep expression wants.
bool runOnReservedStack(std::size_t size, void (*body)(std::uintptr_t, std::size_t)) {
  Start start{body};
  HANDLE thread =
      CreateThread(nullptr, size, onStack, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

std::uintptr_t stackFloorOfThisThread() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return low;
}

// Committed pages are reset: their contents go, the stack's guard stays where it is.
void releaseStack(std::uintptr_t low, std::uintptr_t high) {
  constexpr std::uintptr_t kPage = 4096;
  low = (low + kPage - 1) / kPage * kPage;
  high = high / kPage * kPage;
  while (low < high) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<void*>(low), &info, sizeof info) == 0) return;
    auto base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
    std::uintptr_t end = base + info.RegionSize < high ? base + info.RegionSize : high;
    if (info.State == MEM_COMMIT && (info.Protect & PAGE_GUARD) == 0 && end > low)
      VirtualAlloc(reinterpret_cast<void*>(low), end - low, MEM_RESET, PAGE_READWRITE);
    low = end;
  }
}
