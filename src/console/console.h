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

void putText(std::string_view s);
void putNumber(std::int16_t v);                           // signed decimal
void putPiece(const char (&piece)[16], std::size_t len);  // its first len bytes, len <= 16
void flushIfTerminal();  // standard output is unbuffered on a terminal
void flushOutput();      // ends the run with kExitIO if it cannot write

bool readNumber(std::int16_t& v);  // scanf("%d") into the low 16 bits
int readByte();                    // the next byte of standard input, -1 at its end

void writeError(std::string_view line);  // one line on standard error
const char* errorText(int err);          // what an errno value means, in the same words everywhere

[[noreturn]] void divideError();
// "tiny16:PATH:LINE:COLUMN: what", the place as editors read it.
[[noreturn]] void limitExceeded(std::uint64_t line, std::uint64_t column, std::string_view what);
void setSourceName(const char* path);  // the source as messages name it

// Every early end passes through here, after the output has been delivered.
[[noreturn]] void endRun(int status);

void resetConsole();  // back to the state of a fresh process
