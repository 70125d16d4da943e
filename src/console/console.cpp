// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

char out_buf[kOutBlock];
std::size_t out_n;

namespace {

constexpr std::size_t kBlock = kOutBlock;
constexpr std::size_t kPiece = kOutPiece;
bool out_tty;  // standard output is a terminal

unsigned char in_buf[kBlock];
const unsigned char* in_p;  // unread bytes of standard input: [in_p, in_end)
const unsigned char* in_end;
bool in_ended;  // end of standard input (or a failed read) seen; it stays ended

const char* source_name = "";  // the path of the source as it was given

bool warnings_wanted;             // warnings are written
bool warning_off[kWarningKinds];  // turned off by -Wno-NAME
std::uint64_t warnings_written;
std::uint64_t warned_line, warned_column;  // the place of the last warning a check gives too

char err_buf[kBlock];
std::size_t err_n;  // bytes waiting in err_buf
bool err_shared;    // standard error is where standard output goes
void (*end_watcher)(int status);

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    long k = writeSome(fd, p, n);
    if (k <= 0) return;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

// Lines of standard error that wait go out before any other.
void writeErrorBytes(const char* p, std::size_t n) {
  if (err_n > 0) flushErrors();
  writeAll(2, p, n);
}

[[noreturn]] void outputFailed(int err) {
  out_n = 0;
  writeErrorBytes("tiny16: standard output: ", 25);
  writeError(errorText(err));
  endEarly(kExitIO);
}

// The errors an open, a read or a write can meet, in words that are the same
// whatever the C library: one says "Input/output error", another "I/O error".
struct ErrorText {
  int err;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {EISDIR, "Is a directory"},
    {ENOTDIR, "Not a directory"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files in system"},
    {ENOMEM, "Cannot allocate memory"},
    {ENXIO, "No such device or address"},
    {ENODEV, "No such device"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EINVAL, "Invalid argument"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOSPC, "No space left on device"},
#if defined(EDQUOT)
    {EDQUOT, "Disk quota exceeded"},
#endif
    {EFBIG, "File too large"},
    {EPIPE, "Broken pipe"},
};

void makeRoom() {
  if (kBlock - out_n < kPiece) flushOutput();
}

// Everything written so far goes out before a read that may wait.
bool fillInput() {
  if (in_ended) return false;
  flushOutput();
  if (err_n > 0) flushErrors();
  long k = readSome(0, in_buf, kBlock);
  if (k > 0) {
    in_p = in_buf;
    in_end = in_buf + k;
    return true;
  }
  in_ended = true;
  return false;
}

int peekByte() {
  if (in_p == in_end && !fillInput()) return -1;
  return *in_p;
}

bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

[[gnu::noinline]] void placedLine(std::uint64_t line, std::uint64_t column, const char* what,
                                  std::string_view text, const char* name) {
  char message[4400];
  std::snprintf(message, sizeof message, "tiny16:%s:%llu:%llu: %s%.*s%s%s%s", source_name,
                static_cast<unsigned long long>(line), static_cast<unsigned long long>(column),
                what, static_cast<int>(text.size()), text.data(), name != nullptr ? " [-W" : "",
                name != nullptr ? name : "", name != nullptr ? "]" : "");
  writeError(message);
}

}  // namespace

void putTextSlowly(std::string_view s) {
  if (s.size() <= kPiece) {
    makeRoom();
    std::memcpy(out_buf + out_n, s.data(), s.size());
    out_n += s.size();
    return;
  }
  while (!s.empty()) {
    if (out_n == kBlock) flushOutput();
    std::size_t k = s.size() < kBlock - out_n ? s.size() : kBlock - out_n;
    std::memcpy(out_buf + out_n, s.data(), k);
    out_n += k;
    s.remove_prefix(k);
  }
}

void putPiece(const char (&piece)[16], std::size_t len) {
  makeRoom();
  std::memcpy(out_buf + out_n, piece, sizeof piece);
  out_n += len;
}

void putNumber(std::int16_t v) {
  makeRoom();
  out_n = static_cast<std::size_t>(putDigits(out_buf + out_n, v) - out_buf);
}

void flushIfTerminal() {
  if (out_tty) flushOutput();
}

void flushOutput() {
  std::size_t done = 0;
  while (done < out_n) {
    long k = writeSome(1, out_buf + done, out_n - done);
    if (k <= 0) outputFailed(k < 0 ? errno : EIO);
    done += static_cast<std::size_t>(k);
  }
  out_n = 0;
}

namespace {

// One copy for each caller: the run's copy is inlined where it is read.
[[gnu::always_inline]] inline bool numberFromInput(std::int16_t& v) {
  int c = peekByte();
  while (isSpace(c)) {
    ++in_p;
    c = peekByte();
  }
  bool negative = c == '-';
  if (c == '-' || c == '+') {
    ++in_p;
    c = peekByte();
  }
  if (!isDigit(c)) return false;
  std::uint32_t u = 0;  // the number modulo 2^32, and so modulo 2^16
  do {
    u = u * 10 + static_cast<std::uint32_t>(c - '0');
    ++in_p;
    c = peekByte();
  } while (isDigit(c));
  v = static_cast<std::int16_t>(negative ? 0u - u : u);
  return true;
}

}  // namespace

bool readNumber(std::int16_t& v) { return numberFromInput(v); }

[[gnu::noinline]] bool readNumberWarned(std::int16_t& v) { return numberFromInput(v); }

int readByte() {
  if (in_p == in_end && !fillInput()) return -1;
  return *in_p++;
}

void writeError(std::string_view line) {
  writeErrorBytes(line.data(), line.size());
  writeAll(2, "\n", 1);
}

void divideError() {
  flushOutput();
  writeErrorBytes("Divide error\r\n", 14);
  endEarly(kExitDivide);
}

void limitExceeded(std::uint64_t line, std::uint64_t column, std::string_view what) {
  flushOutput();
  placedLine(line, column, "", what, nullptr);
  endEarly(kExitLimit);
}

void setSourceName(const char* path) { source_name = path; }

const char* errorText(int err) {
  for (const ErrorText& e : kErrorTexts)
    if (e.err == err) return e.text;
  return std::strerror(err);
}

bool inputEnded() { return in_ended && in_p == in_end; }

void startWarnings(bool on, const bool (&off)[kWarningKinds]) {
  warnings_wanted = on;
  for (int k = 0; k < kWarningKinds; ++k) warning_off[k] = off[k] || !kWarningTable[k].on;
}

bool warningWanted(Warning w) { return warnings_wanted && !warning_off[w]; }

[[gnu::noinline]] void warnAt(Warning w, std::uint64_t line, std::uint64_t column,
                              std::string_view text) {
  if (!warningWanted(w)) return;
  // What only a run sees takes no place from what the check sees alike: an
  // operator's result warns only where nothing else did, and an input once.
  if (kWarningTable[w].seen != SeenBy::kRun) {
    if (line == warned_line && column == warned_column) return;
    warned_line = line;
    warned_column = column;
  }
  ++warnings_written;
  flushOutput();
  placedLine(line, column, "warning: ", text, kWarningTable[w].name);
}

bool warnedAt(std::uint64_t line, std::uint64_t column) {
  return line == warned_line && column == warned_column;
}

std::uint64_t warningsWritten() { return warnings_written; }

void divideErrorAt(std::uint64_t line, std::uint64_t column, bool by_zero) {
  flushOutput();
  writeErrorBytes("Divide error\r\n", 14);
  placedLine(
      line, column, "note: ",
      by_zero ? "the divisor of this '/' is 0" : "-32768 / -1 is 32768, which has no 16-bit value",
      nullptr);
  endEarly(kExitDivide);
}

void putError(std::string_view s) {
  if (err_shared) {
    flushOutput();
    writeAll(2, s.data(), s.size());
    return;
  }
  while (!s.empty()) {
    if (err_n == kBlock) flushErrors();
    std::size_t k = s.size() < kBlock - err_n ? s.size() : kBlock - err_n;
    std::memcpy(err_buf + err_n, s.data(), k);
    err_n += k;
    s.remove_prefix(k);
  }
}

void flushErrors() {
  flushOutput();
  std::size_t n = err_n;
  err_n = 0;
  writeAll(2, err_buf, n);
}

void watchEarlyEnd(void (*watcher)(int status)) { end_watcher = watcher; }

void endEarly(int status) {
  if (end_watcher != nullptr) {
    void (*watcher)(int) = end_watcher;
    end_watcher = nullptr;  // an end met while the watcher writes is the end
    watcher(status);
  }
  if (err_n > 0) flushErrors();
  endRun(status);
}

void resetConsole() {
  out_n = 0;
  out_tty = isTerminal(1);
  in_p = in_end = nullptr;
  in_ended = false;
  warnings_wanted = false;
  for (bool& off : warning_off) off = false;
  warnings_written = 0;
  warned_line = warned_column = 0;
  err_n = 0;
  err_shared = sameFile(1, 2);
  end_watcher = nullptr;
}
