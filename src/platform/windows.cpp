// SPDX-License-Identifier: MIT
// The platform on Windows. The source and standard input are read as bytes,
// as the scanner and the console handle CR LF and Ctrl-Z themselves; standard
// output and standard error follow the system's text convention, a line
// ending in CR LF.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#if !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0601  // Windows 7 SP1, the oldest it starts on
#endif
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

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

// A pipe with nobody left to read it is a broken pipe, as on POSIX, however
// the system words it.
bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    int k = _write(fd, p, chunk(n));
    if (k < 0) {
      DWORD why = GetLastError();
      if (why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED)
        errno = EPIPE;
    }
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// A console shows UTF-16. Messages are UTF-8 (a path in them came from the
// UTF-16 command line), so at a console they are written as the characters
// they are; bytes written as they are would be read in the console's code page.
bool writeConsole(int fd, const char* p, std::size_t n) {
  int units = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), w.data(), units);
  const wchar_t* at = w.data();
  DWORD left = static_cast<DWORD>(units);
  while (left > 0) {
    DWORD done = 0;
    if (!WriteConsoleW(handleOf(fd), at, left, &done, nullptr) || done == 0)
      return writeAll(fd, p, n);
    at += done;
    left -= done;
  }
  return true;
}

bool after_cr[3];    // the last byte written to standard output or error was a CR
bool error_console;  // standard error is a console

struct Start {
  void (*body)(std::uintptr_t low, std::size_t size);
};

// The calling thread's stack is one reservation: from the allocation that
// holds this frame up through the regions of the same allocation above it.
void stackLimits(std::uintptr_t& low, std::uintptr_t& high) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(&info, &info, sizeof info);
  void* base = info.AllocationBase;
  low = high = reinterpret_cast<std::uintptr_t>(base);
  while (VirtualQuery(reinterpret_cast<void*>(high), &info, sizeof info) != 0 &&
         info.AllocationBase == base)
    high = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
}

DWORD WINAPI onStack(LPVOID start) {
  std::uintptr_t low = 0, high = 0;
  stackLimits(low, high);
  static_cast<Start*>(start)->body(low, high - low);
  return 0;
}

}  // namespace

void startPlatform() {
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  error_console = isTerminal(2);
}

// The command line as the system has it, in UTF-16, so that a path in any
// script opens; the arguments are kept as UTF-8. The count and the words
// come from the same split: the C runtime reads "" differently.
char** commandLine(int& argc, char** argv) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (w == nullptr) return argv;
  argc = n;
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
  if (fd == 2 && error_console) {
    // A character cut at the end of the piece waits for the next one.
    std::size_t lead = used;
    while (taken < n && lead > 0 && used - lead < 3 && (out[lead - 1] & 0xC0) == 0x80) --lead;
    auto first = static_cast<unsigned char>(lead > 0 ? out[lead - 1] : 0);
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (taken < n && lead > 0 && used - lead + 1 < length) {
      taken -= used - (lead - 1);
      used = lead - 1;
    }
    return writeConsole(fd, out, used) ? static_cast<long>(taken) : -1;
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

// A process has one console at most. Two handles of one pipe are one object,
// which Windows 10 can tell (CompareObjectHandles); before it only one
// handle given twice is known to be one pipe.
bool sameStream(int fd1, int fd2) {
  HANDLE a = handleOf(fd1), b = handleOf(fd2);
  if (isTerminal(fd1) || isTerminal(fd2)) return isTerminal(fd1) && isTerminal(fd2);
  DWORD type = GetFileType(a);
  if (type != GetFileType(b)) return false;
  if (type == FILE_TYPE_PIPE) {
    if (a == b) return true;
    HMODULE base = GetModuleHandleW(L"kernelbase.dll");
    FARPROC found = base != nullptr ? GetProcAddress(base, "CompareObjectHandles") : nullptr;
    if (found == nullptr) return false;
    auto compare =
        reinterpret_cast<BOOL(WINAPI*)(HANDLE, HANDLE)>(reinterpret_cast<void (*)()>(found));
    return compare(a, b) != 0;
  }
  BY_HANDLE_FILE_INFORMATION x, y;
  return GetFileInformationByHandle(a, &x) != 0 && GetFileInformationByHandle(b, &y) != 0 &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool mayWait(int fd) { return GetFileType(handleOf(fd)) != FILE_TYPE_DISK; }

namespace {

// A file opened is never one of the standard three, where input or output
// would meet it: fd, or a -errno.
int aboveStandardStreams(int fd) {
  if (fd < 0) return -errno;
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

}  // namespace

// The messages are those of the POSIX build: a folder is "Is a directory".
int openSource(const char* path) {
  std::wstring w = wide(path);
  DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return -EISDIR;
  return aboveStandardStreams(_wopen(w.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

void closeSource(int fd) { _close(fd); }

int openTrace(const char* path) {
  return aboveStandardStreams(_wopen(wide(path).c_str(),
                                     _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                     _S_IREAD | _S_IWRITE));
}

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
  std::uintptr_t low = 0, high = 0;
  stackLimits(low, high);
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
