// SPDX-License-Identifier: MIT
// Console input and output: buffered standard output, standard input read
// in blocks, and every way a run can end early.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "warnings/warning_kinds.h"

inline constexpr int kExitRun = 0;         // the program ran to its end
inline constexpr int kExitWrongStart = 1;  // not exactly one argument
inline constexpr int kExitIO = 2;          // the source or standard output failed
inline constexpr int kExitDivide = 3;      // division by 0, or -32768 / -1
inline constexpr int kExitLimit = 4;       // a name, constant or nesting limit
inline constexpr int kExitWarnings = 5;    // --check found something to warn about

// Standard output waits in out_buf; a short text goes in where it is written.
inline constexpr std::size_t kOutBlock = std::size_t{64} * 1024;
inline constexpr std::size_t kOutPiece = 16;  // room kept for any one piece but a long text
extern char out_buf[kOutBlock];
extern std::size_t out_n;  // bytes waiting in out_buf
void putTextSlowly(std::string_view s);
[[gnu::always_inline]] inline void putText(std::string_view s) {
  if (s.size() <= kOutPiece && out_n <= kOutBlock - kOutPiece) {
    std::memcpy(out_buf + out_n, s.data(), s.size());
    out_n += s.size();
    return;
  }
  putTextSlowly(s);
}

// A statement's line goes in whole, with one room check: lineRoom gives the
// place for up to kOutLine bytes, lineEnd takes the end of what was put there.
inline constexpr std::size_t kOutLine = 32;
void flushOutput();  // ends the run with kExitIO if it cannot write
// Everything put so far goes out before a read that may wait: the output,
// and the lines of standard error and of the trace that wait in blocks.
void flushBeforeWait();
[[gnu::always_inline]] inline char* lineRoom() {
  if (out_n > kOutBlock - kOutLine) flushOutput();
  return out_buf + out_n;
}
inline void lineEnd(const char* end) { out_n = static_cast<std::size_t>(end - out_buf); }

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of n < 100 as they stand in memory.
inline std::uint64_t pairOf(unsigned n) {
  std::uint16_t pair;
  std::memcpy(&pair, kPairs + std::size_t{2} * n, 2);
  return pair;
}

// The three digits of n < 1000 in the low three bytes, as they stand in memory.
inline constexpr std::array<std::uint32_t, 1000> kTriples = [] {
  std::array<std::uint32_t, 1000> t{};
  for (unsigned n = 0; n < 1000; ++n) {
    unsigned d[3] = {'0' + n / 100, '0' + n / 10 % 10, '0' + n % 10};
    for (unsigned i = 0; i < 3; ++i)
      t[n] |= d[i] << 8 * (std::endian::native == std::endian::little ? i : 3 - i);
  }
  return t;
}();

// v in signed decimal at o, with 8 bytes of room after the sign; returns its end.
[[gnu::always_inline]] inline char* putDigits(char* o, std::int16_t v) {
  unsigned u = static_cast<unsigned>(v < 0 ? -v : v);  // at most 32768
  *o = '-';  // kept only before a negative number: a sign is too random to branch on
  o += v < 0;
  // Five digits, the thousands as a pair and the rest as a triple, then as
  // many of them as the number has. They are put together in a register:
  // built in memory and read back whole, they would wait on their own stores.
  // u / 1000 by multiplying, exact for u up to 32768: a divide instruction
  // would hold up the statements after it.
  unsigned thousands = (u * 33555) >> 25;
  unsigned rest = u - 1000 * thousands;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t five = pairOf(thousands) | std::uint64_t{kTriples[rest]} << 16;
    // The leading zeros are the low bytes that hold '0', all but the last.
    auto zeros = static_cast<unsigned>(
                     std::countr_zero((five ^ 0x3030303030u) | std::uint64_t{1} << 4 * 8)) /
                 8;
    five >>= 8 * zeros;
    std::memcpy(o, &five, sizeof five);
    return o + 5 - zeros;
  } else {
    std::size_t len = 1u + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000);
    std::uint64_t five = pairOf(thousands) << 24 | kTriples[rest] >> 8;
    for (std::size_t i = 0; i < len; ++i) o[i] = static_cast<char>(five >> 8 * (len - 1 - i));
    return o + len;
  }
}

// u in decimal at o, with 20 bytes of room; returns its end. For counts of
// bytes, lines and columns: up to eight digits from four pairs put together
// in a register, as putDigits does; more, two at a time from the last.
inline char* putCount(char* o, std::uint64_t u) {
  if (u < 100) {  // a column, mostly
    std::memcpy(o, kPairs + 2 * u + (u < 10), 2);
    return o + 1 + (u >= 10);
  }
  if (std::endian::native == std::endian::little && u < 100000000) {
    auto v = static_cast<std::uint32_t>(u);
    std::uint32_t high = v / 10000, low = v % 10000;
    std::uint64_t eight = pairOf(high / 100) | pairOf(high % 100) << 16 | pairOf(low / 100) << 32 |
                          pairOf(low % 100) << 48;
    // The leading zeros are the low bytes that hold '0', all but the last.
    auto zeros = static_cast<unsigned>(
                     std::countr_zero((eight ^ 0x3030303030303030u) | std::uint64_t{1} << 56)) /
                 8;
    eight >>= 8 * zeros;
    std::memcpy(o, &eight, sizeof eight);
    return o + 8 - zeros;
  }
  static constexpr std::uint64_t kTens[] = {1u,
                                            10u,
                                            100u,
                                            1000u,
                                            10000u,
                                            100000u,
                                            1000000u,
                                            10000000u,
                                            100000000u,
                                            1000000000u,
                                            10000000000u,
                                            100000000000u,
                                            1000000000000u,
                                            10000000000000u,
                                            100000000000000u,
                                            1000000000000000u,
                                            10000000000000000u,
                                            100000000000000000u,
                                            1000000000000000000u,
                                            10000000000000000000u};
  auto guess = static_cast<unsigned>(std::bit_width(u | 1) * 1233) >> 12;  // ~log10
  char* end = o + guess + ((u | 1) >= kTens[guess]);
  char* p = end;
  for (; u >= 100; u /= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (u % 100), 2);
  }
  if (u >= 10)
    std::memcpy(p - 2, kPairs + 2 * u, 2);
  else
    p[-1] = static_cast<char>('0' + u);
  return end;
}

extern bool out_tty;  // standard output is a terminal, where it goes out unbuffered
[[gnu::always_inline]] inline void flushIfTerminal() {
  if (out_tty) flushOutput();
}

bool readNumber(std::int16_t& v);        // scanf("%d") into the low 16 bits
bool readNumberWarned(std::int16_t& v);  // the same, for a run with warnings
// The number that readNumberWarned read as it was typed, if it lies past
// -32768 to 32767; else null.
const char* typedBeyond();
int readByte();  // the next byte of standard input, -1 at its end

void writeError(std::string_view line);  // one line on standard error
const char* errorText(int err);          // what an errno value means, in the same words everywhere

[[noreturn]] void divideError();
// "PATH:LINE:COLUMN: error: what", the place as editors read it.
[[noreturn]] void limitExceeded(std::uint64_t line, std::uint64_t column, std::string_view what);
void setSourceName(const char* path);  // the source as messages name it
bool inputEnded();                     // standard input has ended

// Warnings: where a program reads differently from how it looks. They are
// written only when asked for, each kind unless it is turned off.
void startWarnings(bool on, const bool (&off)[kWarningKinds]);
bool warningWanted(Warning w);
// "PATH:LINE:COLUMN: warning: text [-Wname]", after the output before it
// has gone out; at most one for a place. Where standard error shares the
// stream of standard output, the warning joins the output's block, and one
// inside an output line waits for its end, for the read of input it prompts
// for, or for the end of the run. Apart, it waits in standard error's block.
void warnAt(Warning w, std::uint64_t line, std::uint64_t column, std::string_view text);
void flushStandardError();  // the program has ended: the lines that wait go out
void outputLineEnded();     // a statement's output line has ended: held warnings go out
bool warnedAt(std::uint64_t line, std::uint64_t column);  // the last warning stands there
std::uint64_t warningsWritten();
// "Divide error", then the place of the "/" as a note.
[[noreturn]] void divideErrorAt(std::uint64_t line, std::uint64_t column, bool by_zero);

// The trace's lines, for lines that come by the million: to standard error
// or to a file of the trace's own, in blocks, each block after the output
// before it. Where standard error is the trace's and one stream with
// standard output, each line joins the output's block, but a line that
// would stand inside an output line waits for its end, as a warning does.
// Other lines of standard error wait for these.
void traceTo(int fd);  // 2, standard error, unless a file is named
void putTrace(std::string_view line);
// A line made in place at the end of the block: room for up to n bytes, or
// null where it goes through putTrace, on a stream shared with the output.
// The output not yet told goes first; traceEnd takes the end of the line.
char* traceRoom(std::size_t n);
void traceEnd(const char* end);
void flushTrace();  // the output, the lines held and the block go out
int traceError();   // errno of a failed write of the trace's file, 0 if none
// The output as it is put, told to the trace's watcher before each of its
// lines and before the output goes out: each byte once, in order.
void watchOutput(void (*watcher)(std::string_view bytes));
// The messages of standard error (warnings, notes, limits, a divide error,
// a failed file), told to the trace's watcher as they are met; with
// instead, the watcher's event stands in place of the message's line.
struct Message {
  const char* severity;  // "warning", "note" or "error"
  const char* kind;      // the NAME of -WNAME, null for none
  std::uint64_t line;    // 0: no place
  std::uint64_t column;
  std::string_view text;
};
void watchMessages(void (*watcher)(const Message& m), bool instead);
// Held lines go out before a read of standard input, which the prompt's
// line waits on.
void inputAhead();
// Called once with the status of an early end, before anything else of it;
// the status it returns is the run's.
void watchEarlyEnd(int (*watcher)(int status));
// Called once before the first read of standard input, which may wait.
void watchInputWait(void (*watcher)());

// Every early end passes through endEarly, after the output has been
// delivered; endRun is how the process then ends.
[[noreturn]] void endEarly(int status);
[[noreturn]] void endRun(int status);

void resetConsole();  // back to the state of a fresh process
