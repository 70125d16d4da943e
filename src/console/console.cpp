// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/text.h"
#include "platform/platform.h"

char out_buf[kOutBlock];
std::size_t out_n;
bool out_tty;

void showOutput();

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

// Lines for standard error wait in a block of their own where the two
// streams are apart, and in standard output's block where they are one; the
// trace's own file has a block of its own.
char err_buf[kBlock];
std::size_t err_n;  // bytes waiting in err_buf, for standard error
char file_buf[kBlock];
std::size_t file_n;  // bytes of the trace waiting in file_buf, for its own file
int trace_fd = 2;    // where the trace goes
int trace_errno;     // a write to the trace's file failed
int (*end_watcher)(int status);
void (*wait_watcher)();  // told before the first read of standard input
void (*output_watcher)(std::string_view bytes);
std::size_t out_shown;  // bytes of out_buf the output's watcher has been told of
void (*message_watcher)(const Message& m);
bool messages_instead;  // the watcher's events stand in place of the lines

// How the lines of standard error (warnings, notes, the trace) meet the
// output. What a reader can see of their order decides it:
// - One stream (the same file, one pipe with `2>&1`, both /dev/null): the
//   order of the bytes in it is what the reader gets, so a line joins
//   standard output's block where it is met, after the output before it.
//   A line met inside an output line is held until that line has ended, the
//   read its prompt asks for, or the end of the run.
// - Standard error a terminal: each line goes out at once, after the output
//   before it, as an interactive run shows it; one terminal for both is the
//   one stream above, its lines held the same way.
// - Two files or pipes apart: no reader can tell how the writes of the two
//   interleave, only that a line follows the output before it. The lines
//   wait in standard error's block; standard output goes out before it does,
//   so that each line is still written after all the output before it. The
//   block goes out when it is full, before a read that may wait, before any
//   other message of standard error, and at the end of the run.
// Messages that end or report on the run (a limit, a divide error, a failed
// file) are written at once, after everything that waits ahead of them.
char out_last = '\n';  // the last byte of output written; none is a line end
std::size_t err_mark;  // out_buf up to here holds lines of standard error too
int shared = -1;       // the two are one stream: 1 or 0, -1 before it is asked
bool err_tty;          // standard error is a terminal, asked with shared
bool out_failed;       // a write of standard output failed: lines are written apart
char* held;            // lines not yet written, each with its line end
std::size_t held_n, held_size;

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    long k = writeSome(fd, p, n);
    if (k <= 0) return;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

// Standard error's block goes out, after all the output before it.
void flushErrorBlock() {
  flushOutput();
  std::size_t n = err_n;
  err_n = 0;
  writeAll(2, err_buf, n);
}

// The block of the trace's own file; a failure is told at its end.
void flushFileBlock() {
  flushOutput();
  std::size_t n = file_n;
  file_n = 0;
  if (trace_errno != 0) return;
  for (const char* p = file_buf; n > 0;) {
    long k = writeSome(trace_fd, p, n);
    if (k <= 0) {
      trace_errno = k < 0 ? errno : EIO;
      return;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

// Asked only once something is to be written to standard error.
bool sharedStream() {
  if (shared < 0) {
    shared = sameStream(1, 2) ? 1 : 0;
    err_tty = isTerminal(2);
  }
  return shared == 1;
}

// Lines of standard error join standard output's block.
bool joined() { return sharedStream() && !err_tty && !out_failed; }

// The last byte of output put, the lines joined to it aside.
char outputLast() { return out_n > err_mark ? out_buf[out_n - 1] : out_last; }

// Nothing has been written yet, or the last byte of output ended a line.
bool atLineStart() { return outputLast() == '\n'; }

// Everything that waits ahead of a message goes out before it.
void writeErrorBytes(const char* p, std::size_t n) {
  if (err_mark > 0) flushOutput();
  if (err_n > 0) flushErrorBlock();
  writeAll(2, p, n);
}

// A line of standard error into standard output's block, after the output
// put so far; its watcher is told of that output first, and never of the line.
void join(const char* p, std::size_t n) {
  if (output_watcher != nullptr && out_n > out_shown) showOutput();
  if (kBlock - out_n < n) flushOutput();
  if (n > kBlock) {
    writeAll(2, p, n);
    return;
  }
  out_last = outputLast();
  std::memcpy(out_buf + out_n, p, n);
  out_n += n;
  err_mark = out_n;
  if (output_watcher != nullptr) out_shown = out_n;
}

// A line into a block that goes out by flush when it is full.
void intoBlock(char* block, std::size_t& used, void (*flush)(), int fd, const char* p,
               std::size_t n) {
  if (kBlock - used < n) flush();
  if (n > kBlock) {
    flushOutput();
    if (fd == 2 || trace_errno == 0) writeAll(fd, p, n);
    return;
  }
  std::memcpy(block + used, p, n);
  used += n;
}

// The watcher of messages is told; true if its event stands in place of the line.
bool toldInstead(const char* severity, const char* kind, std::uint64_t line, std::uint64_t column,
                 std::string_view text) {
  if (message_watcher == nullptr) return false;
  message_watcher({severity, kind, line, column, text});
  return messages_instead;
}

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

// A line of standard error on the stream it shares with standard output.
void sharedLine(const char* p, std::size_t n) {
  if (joined()) {
    join(p, n);
    return;
  }
  flushOutput();
  writeErrorBytes(p, n);
}

// The held warning and trace lines go out: their output line has ended,
// input is read or the run ends.
void releaseHeld() {
  if (held_n == 0) return;
  // The output's watcher is told of the output before them first, as where
  // it went out ahead of them; its lines may join those held.
  if (output_watcher != nullptr && out_n > out_shown) showOutput();
  std::size_t n = held_n;
  held_n = 0;
  sharedLine(held, n);
}

// On the shared stream a line waits while it would stand inside an output
// line; where no memory can be had to hold it, it goes at once.
void lineOnSharedStream(const char* p, std::size_t n) {
  if (!atLineStart() && hold(p, n)) return;
  releaseHeld();
  sharedLine(p, n);
}

[[noreturn]] void outputFailed(int err) {
  out_n = 0;
  out_shown = 0;
  err_mark = 0;
  out_failed = true;
  char text[200];
  Text t(text, sizeof text);
  t << "tiny16: standard output: " << std::string_view(errorText(err));
  writeError(t.view());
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
  flushBeforeWait();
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
// editors read it; its length. A text ends at a NUL byte, as a C string
// would, and a message too long for the room is cut before its line end.
std::size_t placedText(char (&message)[4400], std::uint64_t line, std::uint64_t column,
                       const char* what, std::string_view text, const char* name) {
  if (const void* nul = std::memchr(text.data(), 0, text.size()))
    text = std::string_view(text.data(),
                            static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  std::size_t source_n = std::strlen(source_name), what_n = std::strlen(what);
  std::size_t name_n = name != nullptr ? std::strlen(name) : 0;
  // A line that fits, as nearly all do, is put together unchecked.
  if (source_n + what_n + text.size() + name_n + 64 < sizeof message) {
    char* o = message;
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
  // The room less the line end, whose place the zero after the text keeps.
  Text m(message, sizeof message - 1);
  m.put(source_name, source_n) << ':' << line << ':' << column << ": ";
  m.put(what, what_n).put(text.data(), text.size());
  if (name != nullptr) m << " [-W" << std::string_view(name, name_n) << ']';
  *m.o++ = '\n';
  return static_cast<std::size_t>(m.o - message);
}

[[gnu::noinline]] void placedLine(std::uint64_t line, std::uint64_t column, const char* what,
                                  std::string_view text, const char* name) {
  char message[4400];
  writeErrorBytes(message, placedText(message, line, column, what, text, name));
}

// A warning line: on a stream that standard error shares, where standard
// output's lines are; to a terminal at once; else into standard error's block.
[[gnu::noinline]] void warningLine(std::uint64_t line, std::uint64_t column, std::string_view text,
                                   const char* name) {
  if (toldInstead("warning", name, line, column, text)) return;
  char message[4400];
  std::size_t n = placedText(message, line, column, "warning: ", text, name);
  if (sharedStream()) {
    lineOnSharedStream(message, n);
  } else if (err_tty) {
    flushOutput();
    writeErrorBytes(message, n);
  } else {
    intoBlock(err_buf, err_n, flushErrorBlock, 2, message, n);
  }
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
  out_last = outputLast();
  std::size_t done = 0;
  while (done < out_n) {
    long k = writeSome(1, out_buf + done, out_n - done);
    if (k <= 0) outputFailed(k < 0 ? errno : EIO);
    done += static_cast<std::size_t>(k);
  }
  out_n = 0;
  err_mark = 0;
}

void flushBeforeWait() {
  flushOutput();
  if (err_n > 0) flushErrorBlock();
  if (file_n > 0) flushFileBlock();
}

void flushStandardError() {
  if (err_mark > 0) flushOutput();
  if (err_n > 0) flushErrorBlock();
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
  releaseHeld();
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
  if (held_n != 0 && atLineStart()) releaseHeld();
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
  if (trace_fd != 2)
    intoBlock(file_buf, file_n, flushFileBlock, trace_fd, s.data(), s.size());
  else if (sharedStream())
    lineOnSharedStream(s.data(), s.size());  // the walk goes on among its warnings
  else
    intoBlock(err_buf, err_n, flushErrorBlock, 2, s.data(), s.size());
}

char* traceRoom(std::size_t n) {
  if (output_watcher != nullptr && out_n > out_shown) showOutput();
  if (trace_fd != 2) {
    if (kBlock - file_n < n) flushFileBlock();
    return file_buf + file_n;
  }
  if (sharedStream()) return nullptr;
  if (kBlock - err_n < n) flushErrorBlock();
  return err_buf + err_n;
}

void traceEnd(const char* end) {
  if (trace_fd != 2)
    file_n = static_cast<std::size_t>(end - file_buf);
  else
    err_n = static_cast<std::size_t>(end - err_buf);
}

void flushTrace() {
  flushOutput();
  releaseHeld();
  flushOutput();
  if (err_n > 0) flushErrorBlock();
  if (file_n > 0) flushFileBlock();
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

void inputAhead() { releaseHeld(); }

void watchEarlyEnd(int (*watcher)(int status)) { end_watcher = watcher; }

void watchInputWait(void (*watcher)()) { wait_watcher = watcher; }

void endEarly(int status) {
  if (end_watcher != nullptr) {
    int (*watcher)(int) = end_watcher;
    end_watcher = nullptr;  // an end met while the watcher writes is the end
    status = watcher(status);
  }
  // The lines joined to the output go out, and the output before them, as
  // each was written at once; output after the last of them stays unwritten.
  if (err_mark > 0) {
    out_n = err_mark;
    flushOutput();
  }
  if (err_n > 0) flushErrorBlock();
  if (file_n > 0) flushFileBlock();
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
  file_n = 0;
  trace_fd = 2;
  trace_errno = 0;
  end_watcher = nullptr;
  output_watcher = nullptr;
  out_shown = 0;
  message_watcher = nullptr;
  messages_instead = false;
  out_last = '\n';
  err_mark = 0;
  shared = -1;
  err_tty = false;
  out_failed = false;
  held_n = 0;
  wait_watcher = nullptr;
}
