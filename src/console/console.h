// SPDX-License-Identifier: MIT
// Console input and output: buffered standard output, standard input read
// in blocks, and every way a run can end early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int kExitRun = 0;         // the program ran to its end
inline constexpr int kExitWrongStart = 1;  // not exactly one argument
inline constexpr int kExitIO = 2;          // the source or standard output failed
inline constexpr int kExitDivide = 3;      // division by 0, or -32768 / -1
inline constexpr int kExitLimit = 4;       // a name, constant or nesting limit
inline constexpr int kExitWarnings = 5;    // --check found something to warn about

void putText(std::string_view s);
void putNumber(std::int16_t v);                           // signed decimal
void putPiece(const char (&piece)[16], std::size_t len);  // its first len bytes, len <= 16
void flushIfTerminal();  // standard output is unbuffered on a terminal
void flushOutput();      // ends the run with kExitIO if it cannot write

bool readNumber(std::int16_t& v);        // scanf("%d") into the low 16 bits
bool readNumberWarned(std::int16_t& v);  // the same, for a run with warnings
int readByte();                          // the next byte of standard input, -1 at its end

void writeError(std::string_view line);  // one line on standard error
const char* errorText(int err);          // what an errno value means, in the same words everywhere

[[noreturn]] void divideError();
// "PATH:LINE:COLUMN: error: what", the place as editors read it.
[[noreturn]] void limitExceeded(std::uint64_t line, std::uint64_t column, std::string_view what);
void setSourceName(const char* path);  // the source as messages name it
bool inputEnded();                     // standard input has ended

// Warnings: where a program reads differently from how it looks. Each kind
// has a name, shown after the warning and turned off with -Wno-NAME.
enum Warning : std::uint8_t {
  kWarnUnknownChar,
  kWarnAssign,
  kWarnInputName,
  kWarnMissingOperand,
  kWarnStrayParen,
  kWarnGroup,
  kWarnBigNumber,
  kWarnKeywordCase,
  kWarnEarlyEnd,
  kWarnUnreadText,
  kWarnDollar,
  kWarnCtrlZ,
  kWarnUnclosedComment,
  kWarnDivideByZero,  // --check only
  kWarnWrap,          // a run's only, as are the two below
  kWarnNotANumber,
  kWarningKinds
};
extern bool warnings_on;  // -W or --check: the scanner and the grammar look for warnings
extern bool checking;     // --check: the program is read through, not run
bool setWarning(std::string_view name, bool on);  // false if there is no such kind
bool warningWanted(Warning w);
// "PATH:LINE:COLUMN: warning: text [-Wname]", after the output before it
// has gone out; at most one for a place. Where standard error shares the
// stream of standard output, a warning inside an output line waits for its
// end, for the read of input it prompts for, or for the end of the run.
void warnAt(Warning w, std::uint64_t line, std::uint64_t column, std::string_view text);
void outputLineEnded();  // a statement's output line has ended: held warnings go out
bool warnedAt(std::uint64_t line, std::uint64_t column);  // the last warning stands there
int warningsWritten();
// "Divide error", then with -W the place of the "/" as a note.
[[noreturn]] void divideErrorAt(std::uint64_t line, std::uint64_t column, bool by_zero);

// Every early end passes through here, after the output has been delivered.
[[noreturn]] void endRun(int status);

void resetConsole();  // back to the state of a fresh process
