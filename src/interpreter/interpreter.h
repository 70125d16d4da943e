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

// The stack Program runs on: its lowest usable address and its size. The
// nesting bound is what fits in it, at most kMaxDepth.
void boundDepth(std::uintptr_t low, std::size_t size);
std::size_t deepestStack();  // the stack size at which the bound is kMaxDepth
void resetInterpreter();     // back to the state of a fresh process
