// SPDX-License-Identifier: MIT
// Interpretation: recognises the program by recursive descent and executes
// each statement as soon as it is recognised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/scanner.h"

inline constexpr std::size_t kVariables = 100;
inline constexpr std::size_t kMaxDepth = 1 << 20;  // "(" open at once in one expression

extern Value mem[kVariables];  // the variables, by name index
extern Value expr_res;         // the value of the expression last ended by ")"

void Program(Cursor c);  // the whole program, with its first symbol current in c, unwatched

// What watches the walk: warnings (-W), the check, the trace, or none.
struct Watching {
  bool warnings;
  bool check;
  bool trace;
};
void interpret(const Watching& w);  // the first symbol made current, then Program, watched

// Stack bytes that one open "(" may take, with room to spare: an optimised
// build takes 48 on x86-64 for the plain run, one frame of Expr, and a few
// hundred where something watches the walk; AddressSanitizer makes frames
// larger, most of all where the cursor is handed to the hooks. Below the
// deepest Expr, kStackSpare is kept for the scanner, the output and the end
// of a run.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINY16_LARGE_FRAMES
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TINY16_LARGE_FRAMES)
inline constexpr std::size_t kStackPerLevel = 2048;
inline constexpr std::size_t kStackSpare = std::size_t{256} * 1024;
#elif defined(__i386__)
// With its few registers, 32-bit x86 keeps the cursors of a group's frame
// in memory: about 650 bytes an open "(".
inline constexpr std::size_t kStackPerLevel = 1024;
inline constexpr std::size_t kStackSpare = std::size_t{64} * 1024;
#elif defined(__EMSCRIPTEN__)
// In WebAssembly a cursor handed to a hook or a scan is a copy in memory,
// and a watched walk's frame holds many: about 1.2 KiB an open "(".
inline constexpr std::size_t kStackPerLevel = 2048;
inline constexpr std::size_t kStackSpare = std::size_t{64} * 1024;
#else
inline constexpr std::size_t kStackPerLevel = 256;
inline constexpr std::size_t kStackSpare = std::size_t{64} * 1024;
#endif
// A stack reserved for a walk that something watches holds kMaxDepth levels
// of this size, as its frames are larger.
inline constexpr std::size_t kWatchedStackPerLevel = 4 * kStackPerLevel;

// The stack Program runs on: its lowest usable address and its size. The
// nesting bound is what fits in it, at most kMaxDepth: the same for every
// walk on the same stack, and where a watched walk's frames take more than
// the reckoning, the stack below it ends the walk at the bound that struck.
void boundDepth(std::uintptr_t low, std::size_t size);
std::size_t deepestStack(const Watching& w);  // the stack on which the bound is kMaxDepth
void resetInterpreter();                      // back to the state of a fresh process
