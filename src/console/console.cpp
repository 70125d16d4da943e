// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

char out_buf[kOutBlock];
std::size_t out_n;
bool out_tty;

namespace {

constexpr std::size_t kBlock = kOutBlock;
constexpr std::size_t kPiece = kOutPiece;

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
std::size_t err_n;  // bytes of the trace waiting in err_buf
int trace_fd = 2;   // where they go
int trace_errno;    // a write to the trace's file failed
int (*end_watcher)(int status);
void (*wait_watcher)();  // told before the first read of standard input
void (*output_watcher)(std::string_view bytes);
std::size_t out_shown;  // bytes of out_buf the output's watcher has been told of
void (*message_watcher)(const Message& m);
bool messages_instead;  // the watcher's events stand in place of the lines

// Where standard output and standard error are one stream, a warning that
// comes inside an output line is held until that line has ended.
char out_last = '\n';  // the last byte written to standard output; none is a line end
int shared = -1;       // the two are one stream: 1 or 0, -1 before it is asked
char* held;            // warning lines not yet written, each with its line end
std::size_t held_n, held_size;

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    long k = writeSome(fd, p, n);
    if (k <= 0) return;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

void flushBlock() {
  flushOutput();
  std::size_t n = err_n;
  err_n = 0;
  if (trace_fd == 2 || trace_errno != 0) {
    writeAll(trace_fd, err_buf, n);
    return;
  }
  for (const char* p = err_buf;
       n > 0;) {  // a file of the trace's own: a failure is told at its end
    long k = writeSome(trace_fd, p, n);
    if (k <= 0) {
      trace_errno = k < 0 ? errno : EIO;
      return;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

// Lines of standard error that wait go out before any other.
void writeErrorBytes(const char* p, std::size_t n) {
  if (err_n > 0) flushBlock();
  writeAll(2, p, n);
}

// The watcher of messages is told; true if its event stands in place of the line.
bool toldInstead(const char* severity, const char* kind, std::uint64_t line, std::uint64_t column,
                 std::string_view text) {
  if (message_watcher == nullptr) return false;
  message_watcher({severity, kind, line, column, text});
  return messages_instead;
}

// Asked only once something is to be written to standard error.
bool sharedStream() {
  if (shared < 0) shared = sameStream(1, 2) ? 1 : 0;
  return shared == 1;
}

// Nothing has been written yet, or the last byte written ended a line.
bool atLineStart() { return (out_n > 0 ? out_buf[out_n - 1] : out_last) == '\n'; }

// Lines held in memory while they would stand inside an output line; false
// where no memory can be had for it.
bool hold(const char* line, std::size_t n) {
  if (held_size - held_n < n) {
    std::size_t size = held_size == 0 ? 4400 : held_size;
    while (size - held_n < n) size *= 2;
    auto* more = static_cast<char*>(std::realloc(held, size));
    if (more == nullptr) return false;
    held = more;
    held_size = size;
  }
  std::memcpy(held + held_n, line, n);
  held_n += n;
  return true;
}

// The held warning and trace lines go out: their output line has ended,
// input is read or the run ends.
void releaseHeld() {
  if (held_n == 0) return;
  std::size_t n = held_n;
  held_n = 0;
  writeErrorBytes(held, n);
}

[[noreturn]] void outputFailed(int err) {
  out_n = 0;
  out_shown = 0;
  char text[200];
  std::snprintf(text, sizeof text, "tiny16: standard output: %s", errorText(err));
  writeError(text);
  releaseHeld();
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
  if (wait_watcher != nullptr) {
    void (*watcher)() = wait_watcher;
    wait_watcher = nullptr;
    watcher();
  }
  flushOutput();
  if (err_n > 0) flushBlock();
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

// "PATH:LINE:COLUMN: what text [-Wname]" with its line end, the place as
// editors read it; its length. A line too long for message is cut, and
// still ends with its line end.
std::size_t placedText(char (&message)[4400], std::uint64_t line, std::uint64_t column,
                       const char* what, std::string_view text, const char* name) {
  char* o = message;
  std::size_t name_n = name != nullptr ? std::strlen(name) : 0, what_n = std::strlen(what);
  std::size_t source_n = std::strlen(source_name);
  // A line that fits, as nearly all do, is put together unchecked.
  if (source_n + what_n + text.size() + name_n + 64 < sizeof message) {
    auto put = [&](const char* p, std::size_t n) {
      std::memcpy(o, p, n);
      o += n;
    };
    put(source_name, source_n);
    *o++ = ':';
    o = putCount(o, line);
    *o++ = ':';
    o = putCount(o, column);
    *o++ = ':';
    *o++ = ' ';
    put(what, what_n);
    put(text.data(), text.size());
    if (name != nullptr) {
      put(" [-W", 4);
      put(name, name_n);
      *o++ = ']';
    }
    *o++ = '\n';
    return static_cast<std::size_t>(o - message);
  }
  char* const stop = message + sizeof message - 2;  // the last byte or two: the line end
  auto put = [&](std::string_view s) {
    auto room = static_cast<std::size_t>(stop - o);
    std::size_t k = s.size() < room ? s.size() : room;
    std::memcpy(o, s.data(), k);
    o += k;
  };
  auto count = [&](std::uint64_t u) {
    char digits[24];
    put(std::string_view(digits, static_cast<std::size_t>(putCount(digits, u) - digits)));
  };
  put(source_name);
  put(":");
  count(line);
  put(":");
  count(column);
  put(": ");
  put(what);
  put(text);
  if (name != nullptr) {
    put(" [-W");
    put(name);
    put("]");
  }
  *o++ = '\n';
  return static_cast<std::size_t>(o - message);
}

[[gnu::noinline]] void placedLine(std::uint64_t line, std::uint64_t column, const char* what,
                                  std::string_view text, const char* name) {
  char message[4400];
  writeErrorBytes(message, placedText(message, line, column, what, text, name));
}

// A warning line, held while it would stand inside an output line on a
// stream that standard error shares; where no memory can be had to hold it,
// it is written at once.
[[gnu::noinline]] void warningLine(std::uint64_t line, std::uint64_t column, std::string_view text,
                                   const char* name) {
  if (toldInstead("warning", name, line, column, text)) return;
  char message[4400];
  std::size_t n = placedText(message, line, column, "warning: ", text, name);
  if (sharedStream() && !atLineStart() && hold(message, n)) return;
  flushOutput();
  releaseHeld();
  writeErrorBytes(message, n);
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

// The output's watcher is told of what it has not been told of, first: it
// may write a trace line, and flush the output itself on the way.
void showOutput() {
  std::size_t from = out_shown;
  out_shown = out_n;
  output_watcher(std::string_view(out_buf + from, out_n - from));
}

void flushOutput() {
  if (output_watcher != nullptr && out_n > out_shown) showOutput();
  out_shown = 0;
  if (out_n != 0) out_last = out_buf[out_n - 1];
  std::size_t done = 0;
  while (done < out_n) {
    long k = writeSome(1, out_buf + done, out_n - done);
    if (k <= 0) outputFailed(k < 0 ? errno : EIO);
    done += static_cast<std::size_t>(k);
  }
  out_n = 0;
}

namespace {

// The digits of the number last read with warnings, and whether it lies
// past the 16-bit range.
char typed[24];
bool typed_beyond;

// One copy for each caller: the run's copy is inlined where it is read; the
// copy for warnings keeps the digits and measures the number.
template <bool kMeasured>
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
  std::uint32_t u = 0;     // the number modulo 2^32, and so modulo 2^16
  std::uint32_t most = 0;  // the number, or 32769 if it is more
  std::size_t n = 0;
  bool cut = false;  // more digits than typed holds
  if constexpr (kMeasured)
    if (negative) typed[n++] = '-';
  do {
    u = u * 10 + static_cast<std::uint32_t>(c - '0');
    if constexpr (kMeasured) {
      most = most * 10 + static_cast<std::uint32_t>(c - '0');
      if (most > 32769) most = 32769;
      if (n < sizeof typed - 4)
        typed[n++] = static_cast<char>(c);
      else
        cut = true;
    }
    ++in_p;
    c = peekByte();
  } while (isDigit(c));
  v = static_cast<std::int16_t>(negative ? 0u - u : u);
  if constexpr (kMeasured) {
    if (cut) std::memcpy(typed + n, "...", 3), n += 3;
    typed[n] = '\0';
    typed_beyond = most > (negative ? 32768u : 32767u);
  }
  return true;
}

}  // namespace

bool readNumber(std::int16_t& v) { return numberFromInput<false>(v); }

// The prompt's line stays open while the number is typed: held warnings go
// out before it is read.
[[gnu::noinline]] bool readNumberWarned(std::int16_t& v) {
  if (held_n != 0) {
    flushOutput();
    releaseHeld();
  }
  return numberFromInput<true>(v);
}

const char* typedBeyond() { return typed_beyond ? typed : nullptr; }

int readByte() {
  if (in_p == in_end && !fillInput()) return -1;
  return *in_p++;
}

void writeError(std::string_view line) {
  if (toldInstead("error", nullptr, 0, 0, line)) return;
  writeErrorBytes(line.data(), line.size());
  writeAll(2, "\n", 1);
}

void divideError() {
  flushOutput();
  if (!toldInstead("error", nullptr, 0, 0, "Divide error")) writeErrorBytes("Divide error\r\n", 14);
  endEarly(kExitDivide);
}

void limitExceeded(std::uint64_t line, std::uint64_t column, std::string_view what) {
  flushOutput();
  char message[4400];  // an error's event holds its line whole
  std::size_t n = placedText(message, line, column, "error: ", what, nullptr);
  if (!toldInstead("error", nullptr, line, column, std::string_view(message, n - 1)))
    writeErrorBytes(message, n);
  releaseHeld();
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
  // An operator's result warns only where nothing else did, and an input once.
  if (takesPlace(w)) {
    if (line == warned_line && column == warned_column) return;
    warned_line = line;
    warned_column = column;
  }
  ++warnings_written;
  warningLine(line, column, text, kWarningTable[w].name);
}

void outputLineEnded() {
  if (held_n == 0 || !atLineStart()) return;
  flushOutput();
  releaseHeld();
}

bool warnedAt(std::uint64_t line, std::uint64_t column) {
  return line == warned_line && column == warned_column;
}

std::uint64_t warningsWritten() { return warnings_written; }

void divideErrorAt(std::uint64_t line, std::uint64_t column, bool by_zero) {
  flushOutput();
  const char* why =
      by_zero ? "the divisor of this '/' is 0" : "-32768 / -1 is 32768, which has no 16-bit value";
  if (toldInstead("error", nullptr, line, column, "Divide error")) {
    toldInstead("note", nullptr, line, column, why);
  } else {
    writeErrorBytes("Divide error\r\n", 14);
    releaseHeld();
    if (!toldInstead("note", nullptr, line, column, why))
      placedLine(line, column, "note: ", why, nullptr);
  }
  endEarly(kExitDivide);
}

void traceTo(int fd) {
  trace_fd = fd;
  trace_errno = 0;
}

// A line goes into the block whole, so that whatever ends the run between
// two blocks finds no line cut. On a stream shared with the output, a line
// that would stand inside an output line is held until it ends.
void putTrace(std::string_view s) {
  if (output_watcher != nullptr && out_n > out_shown) showOutput();
  if (trace_fd == 2 && sharedStream()) {
    if (!atLineStart() && hold(s.data(), s.size())) return;
    flushOutput();
    releaseHeld();  // the walk goes on among its warnings
    writeErrorBytes(s.data(), s.size());
    return;
  }
  if (kBlock - err_n < s.size()) flushBlock();
  if (s.size() > kBlock) {
    flushOutput();
    if (trace_errno == 0) writeAll(trace_fd, s.data(), s.size());
    return;
  }
  std::memcpy(err_buf + err_n, s.data(), s.size());
  err_n += s.size();
}

char* traceRoom(std::size_t n) {
  if (output_watcher != nullptr && out_n > out_shown) showOutput();
  if (trace_fd == 2 && sharedStream()) return nullptr;
  if (kBlock - err_n < n) flushBlock();
  return err_buf + err_n;
}

void traceEnd(const char* end) { err_n = static_cast<std::size_t>(end - err_buf); }

void flushTrace() {
  flushOutput();
  releaseHeld();
  flushBlock();
}

int traceError() { return trace_errno; }

void watchOutput(void (*watcher)(std::string_view bytes)) {
  output_watcher = watcher;
  out_shown = out_n;
}

void watchMessages(void (*watcher)(const Message& m), bool instead) {
  message_watcher = watcher;
  messages_instead = instead;
}

void inputAhead() {
  if (held_n == 0) return;
  flushOutput();
  releaseHeld();
}

void watchEarlyEnd(int (*watcher)(int status)) { end_watcher = watcher; }

void watchInputWait(void (*watcher)()) { wait_watcher = watcher; }

void endEarly(int status) {
  if (end_watcher != nullptr) {
    int (*watcher)(int) = end_watcher;
    end_watcher = nullptr;  // an end met while the watcher writes is the end
    status = watcher(status);
  }
  if (err_n > 0) flushBlock();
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
  trace_fd = 2;
  trace_errno = 0;
  end_watcher = nullptr;
  output_watcher = nullptr;
  out_shown = 0;
  message_watcher = nullptr;
  messages_instead = false;
  out_last = '\n';
  shared = -1;
  held_n = 0;
  wait_watcher = nullptr;
}
