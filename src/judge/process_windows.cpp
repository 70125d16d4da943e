// SPDX-License-Identifier: MIT
// The judge's processes on Windows: CreateProcessW, started suspended and
// put in a job object of its own, so that the time or the output limit ends
// the whole tree with TerminateJobObject; a thread for each pipe, as
// anonymous pipes have no overlapped reads.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#if !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0601  // Windows 7 SP1
#endif
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "judge/process.h"

// Runs a child inside a job object while one thread writes its input and two read its outputs, and
// the calling thread waits for the process within the time limit. The readers share a flag and the
// job handle, so whichever sees too much output ends the whole tree and thereby wakes the waiting
// thread. Text is UTF-8 at the interface and converted to UTF-16 for the system calls. running_job
// and the temporaries table are what the console handler uses to clean up, once prepareProcess has
// installed it.
const char* const kExeSuffix = ".exe";

namespace {

constexpr int kTemporaries = 4;

std::atomic<HANDLE> running_job{nullptr};  // the child's job, for an interrupt
std::mutex temporaries_lock;
std::wstring temporaries[kTemporaries];

std::wstring wide(const std::string& s) {
  // The first call only measures and the second fills. An empty string makes the first return 0,
  // which gives an empty result.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

std::string lastError() {
  // Fetched before anything else, as later calls may replace the thread's last error.
  DWORD why = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, why, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = text ? utf8(text) : "error " + std::to_string(why);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s;
}

// One argument as the C runtime's parser takes it back: in quotes where it
// holds a blank or a quote or is empty, with the backslashes before a quote
// doubled.
void quoteInto(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t ch : arg) {
    if (ch == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: one backslash and a quote become three
    // backslashes and the quote, while those before another character stay as they are.
    line.append(ch == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += ch;
  }
  // The closing quote follows, so trailing backslashes are doubled or the last would escape it: an
  // argument ending in one backslash gets two.
  line.append(slashes * 2, L'\\');
  line += L'"';
}

// Each reader has its own pipe and string, while over and job are common to both. The pointers
// lead into runChild's frame, which joins the threads before it returns.
struct Reader {
  HANDLE pipe;
  std::string* to;
  std::size_t room;
  std::atomic<bool>* over;
  HANDLE job;
};

void readAll(Reader r) {
  char block[65536];
  DWORD n = 0;
  // ReadFile fails once every write end is closed, which is the normal end of the output.
  while (ReadFile(r.pipe, block, sizeof block, &n, nullptr) && n > 0) {
    // Fills the string up to room exactly, then sets the flag before ending the job, so that the
    // thread woken by the child's end finds the reason already there.
    if (r.to->size() + n > r.room) {
      r.to->append(block, r.room - r.to->size());
      *r.over = true;
      TerminateJobObject(r.job, 1);
      break;
    }
    r.to->append(block, n);
  }
}

// Takes over the pipe handle: closing it is how the child sees the end of its input, also when
// that input is empty. A failed write means that nobody reads any more and is not reported.
void writeAll(HANDLE pipe, std::string_view input) {
  while (!input.empty()) {
    DWORD n = 0;
    DWORD chunk = input.size() < (1u << 20) ? static_cast<DWORD>(input.size()) : (1u << 20);
    if (!WriteFile(pipe, input.data(), chunk, &n, nullptr) || n == 0) break;
    input.remove_prefix(n);
  }
  CloseHandle(pipe);
}

BOOL WINAPI onInterrupt(DWORD) {
  HANDLE job = running_job.load();
  if (job) TerminateJobObject(job, 1);
  for (auto& t : temporaries)
    if (!t.empty()) DeleteFileW(t.c_str());
  return FALSE;  // and the process ends as it would have
}

}  // namespace

Child runChild(const std::vector<std::string>& argv, std::string_view input, const Limits& l) {
  Child c;
  // All six ends start out inheritable. A child that inherited in_write would keep its own input
  // open and wait for an end that never comes.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) {
    c.failure = lastError();
    return c;
  }
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    c.failure = lastError();
    CloseHandle(in_read), CloseHandle(in_write);
    return c;
  }
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    c.failure = lastError();
    CloseHandle(in_read), CloseHandle(in_write), CloseHandle(out_read), CloseHandle(out_write);
    return c;
  }
  // The judge's own ends are not inherited.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  std::wstring line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += L' ';
    quoteInto(line, wide(a));
  }
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
  // With the kill-on-close flag the tree also dies if the judge itself ends, since that closes the
  // last handle to the job.
  limit.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in_read;
  start.hStdOutput = out_write;
  start.hStdError = err_write;
  PROCESS_INFORMATION child{};
  auto began = std::chrono::steady_clock::now();
  // Suspended, so that it can start nothing before it is in the job. CreateProcessW may write into
  // the command line, hence the mutable buffer.
  BOOL made =
      job && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &start, &child);
  if (made && !AssignProcessToJobObject(job, child.hProcess)) {
    c.failure = argv[0] + ": " + lastError();
    // The child is not in the job here, so ending the job would not reach it.
    TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread), CloseHandle(child.hProcess);
    made = FALSE;
  } else if (!made) {
    c.failure = argv[0] + ": " + lastError();
  }
  // The readers see an end only when no write end is left, the judge's copies included.
  CloseHandle(in_read), CloseHandle(out_write), CloseHandle(err_write);
  if (!made) {
    CloseHandle(in_write), CloseHandle(out_read), CloseHandle(err_read);
    if (job) CloseHandle(job);
    return c;
  }
  // Set before the child first runs, so an interrupt from then on can end it.
  running_job = job;
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);

  std::atomic<bool> over{false};
  std::thread writer(writeAll, in_write, input);
  std::thread out(readAll, Reader{out_read, &c.out, l.output, &over, job});
  std::thread err(readAll, Reader{err_read, &c.err, l.output, &over, job});
  double ms = l.seconds * 1000;
  // INFINITE is the largest DWORD, 4294967295, so long limits are capped one below it and still
  // count as a time. A limit of 10 seconds gives 10000.
  DWORD wait = ms >= 4e9 ? INFINITE - 1 : static_cast<DWORD>(ms);
  if (WaitForSingleObject(child.hProcess, wait) == WAIT_TIMEOUT) {
    // Where a reader has already flagged too much output, the run counts as cut and not as timed
    // out.
    c.timed_out = !over;
  }
  // Whatever it started goes with it, and the pipes they held close: the
  // writer's write fails, the readers read the end.
  TerminateJobObject(job, 1);
  // Termination is asynchronous, so the exit code is read only after this wait. The threads are
  // joined before the handles they read from are closed and before over is copied.
  WaitForSingleObject(child.hProcess, INFINITE);
  writer.join(), out.join(), err.join();
  CloseHandle(out_read), CloseHandle(err_read);
  c.cut = over;
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  // Withdrawn before the handle is closed, so that a later interrupt does not find a closed one.
  running_job = nullptr;
  CloseHandle(job);
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // The exit code may be the 1 passed to TerminateJobObject, so status and signal stay 0.
  if (c.timed_out || c.cut) return c;
  // An exception that ended it stands where a signal would.
  if (code >= 0xC0000000u)
    c.signal = static_cast<int>(code);
  else
    c.status = static_cast<int>(code);
  return c;
}

std::string selfFolder() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  std::string s = utf8(path);
  // Accepts either separator. If the name could not be had, path is empty, npos + 1 wraps to 0 and
  // the result is empty.
  return s.substr(0, s.find_last_of("\\/") + 1);
}

bool isExecutable(const std::string& path) {
  DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool outputIsTerminal() { return _isatty(1) != 0; }

std::string signalName(int code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(code)));
  // runChild stored the code as an int, so 0xC0000005 arrives as -1073741819; the cast restores
  // the unsigned value for the cases.
  switch (static_cast<DWORD>(code)) {
    case 0xC0000005u:
      return std::string("exception ") + hex + " (an access violation)";
    case 0xC00000FDu:
      return std::string("exception ") + hex + " (a stack overflow)";
    case 0xC0000094u:
      return std::string("exception ") + hex + " (an integer divide by zero)";
    case 0xC0000409u:
      return std::string("exception ") + hex + " (a failed check, or abort)";
    default:
      return std::string("exception ") + hex;
  }
}

std::string writeTemporary(std::string_view bytes, const std::string& suffix,
                           std::string& failure) {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    failure = "a temporary file: " + lastError();
    return "";
  }
  // Lives on between calls, so each attempt in this process takes a new number, and the process id
  // keeps judges running side by side apart.
  static unsigned counter;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = std::wstring(folder) + L"tiny16-judge-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
                        wide(suffix);
    // CREATE_NEW refuses a name already there, and the loop then tries the next. No sharing is
    // allowed, so others can open the file only after it is closed.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      failure = "a temporary file: " + lastError();
      return "";
    }
    {
      std::lock_guard<std::mutex> hold(temporaries_lock);
      for (auto& t : temporaries)
        if (t.empty()) {
          t = path;
          break;
        }
    }
    bool written = true;
    while (written && !bytes.empty()) {
      DWORD k = 0;
      DWORD chunk = bytes.size() < (1u << 20) ? static_cast<DWORD>(bytes.size()) : (1u << 20);
      written = WriteFile(f, bytes.data(), chunk, &k, nullptr) && k > 0;
      bytes.remove_prefix(k);
    }
    if (!written) failure = utf8(path) + ": " + lastError();
    // Closed before removeTemporary, since a file opened without sharing cannot be deleted while
    // the handle is open.
    CloseHandle(f);
    if (!written) {
      removeTemporary(utf8(path));
      return "";
    }
    return utf8(path);
  }
  failure = "a temporary file: every name is taken";
  return "";
}

void removeTemporary(const std::string& path) {
  std::wstring w = wide(path);
  DeleteFileW(w.c_str());
  std::lock_guard<std::mutex> hold(temporaries_lock);
  for (auto& t : temporaries)
    if (t == w) t.clear();
}

// A child that crashes ends at once, with no dialog waiting for a click
// (children inherit the error mode). The reports are written as they are on every machine, lines
// ending in LF.
void prepareProcess() {
  _setmode(_fileno(stdout), _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetConsoleCtrlHandler(onInterrupt, TRUE);
}
