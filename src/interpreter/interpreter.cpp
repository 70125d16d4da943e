// SPDX-License-Identifier: MIT
#include "interpreter/interpreter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/platform.h"

Value mem[kVariables];
Value expr_res;

namespace {

// Stack bytes that one open "(" may take, with room to spare: an optimised
// build takes 48, one frame of Expr. AddressSanitizer makes frames larger.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINY16_LARGE_FRAMES
#endif
#endif
// Below the deepest Expr: room for the scanner, the output and the end of a run.
#if defined(__SANITIZE_ADDRESS__) || defined(TINY16_LARGE_FRAMES)
constexpr std::size_t kStackPerLevel = 1024;
constexpr std::size_t kStackSpare = std::size_t{256} * 1024;
#else
constexpr std::size_t kStackPerLevel = 256;
constexpr std::size_t kStackSpare = std::size_t{64} * 1024;
#endif

std::size_t depth;           // "(" open in the current expression
std::size_t depth_limit;     // set by boundDepth
std::size_t depth_peak;      // deepest since the stack was last trimmed
std::uintptr_t stack_low;    // lowest usable address of the stack
std::uintptr_t stack_floor;  // no frame of Expr goes below this

Value wrap(std::uint32_t v) { return static_cast<Value>(v); }

// "name[index" of a variable, with which its assignment line and its prompt
// begin; kept once the name at that index is entered, as it never changes after.
struct Label {
  char text[16];
  std::size_t len;  // 0: not made yet
};
Label labels[kVariables];

void putVariable(std::uint16_t adr) {
  Label& label = labels[adr];
  if (label.len == 0) {
    Label made{};
    std::size_t n = strnlen(tid.tab[adr], kNameLength + 1);
    std::memcpy(made.text, tid.tab[adr], n);
    made.text[n++] = '[';
    if (adr >= 10) made.text[n++] = static_cast<char>('0' + adr / 10);
    made.text[n++] = static_cast<char>('0' + adr % 10);
    made.len = n;
    if (adr >= tid.n) {  // the name of this index is still to come
      putPiece(made.text, made.len);
      return;
    }
    label = made;
  }
  putPiece(label.text, label.len);
}

[[noreturn]] void tooDeep() {
  char line[80];
  std::snprintf(line, sizeof line, "expression nested too deeply (limit is %zu)", depth_limit);
  limitAtSymbol(line);
}

// Pages that a deep expression left behind go back to the system once it has ended.
void trimStack() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here - stack_low > kStackSpare) releaseStack(stack_low, here - kStackSpare);
  depth_peak = 0;
}

Value Expr();

// Operand and Mul are inlined into Expr, so that an open "(" costs one frame.
#define GRAMMAR_INLINE [[gnu::always_inline]] inline

// Operand = name | number | "(" Expr | ")"
GRAMMAR_INLINE Value Operand() {
  Value k = 0;  // no operand: 0, and the symbol stays current
  switch (symbol) {
    case SID:
      k = mem[attr];
      getSymbol();
      break;
    case SCONST:
      k = ctab.tab[attr];
      getSymbol();
      break;
    case LPAIR:
      // The "(" opens an expression that runs on past its ")" to the end of
      // the enclosing one; no ")" is looked for here. The bound is checked
      // while the "(" is current, so that the message can point at it.
      if (++depth > depth_limit ||
          reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor)
        tooDeep();
      if (depth > depth_peak) depth_peak = depth;
      getSymbol();
      k = Expr();
      --depth;
      break;
    case RPAIR:
      k = expr_res;
      getSymbol();
      break;
    default:
      break;
  }
  return k;
}

// Mul = Operand { ("*" | "/") Operand }
GRAMMAR_INLINE Value Mul() {
  Value v1 = Operand();
  for (;;) {
    if (symbol == SMUL) {
      getSymbol();
      Value v2 = Operand();
      v1 = wrap(static_cast<std::uint32_t>(v1) * static_cast<std::uint32_t>(v2));
    } else if (symbol == SDIV) {
      getSymbol();
      Value v2 = Operand();
      if (v2 == 0 || (v1 == INT16_MIN && v2 == -1)) divideError();
      v1 = static_cast<Value>(v1 / v2);
    } else {
      return v1;
    }
  }
}

// Expr = Sum { Sum }, Sum = Mul { ("+" | "-") Mul }
// A further Sum comes only where a ")" ended the one before: the ")" parks
// the value in expr_res and then stands as the first operand of the next.
Value Expr() {
  for (;;) {
    Value v1 = Mul();
    for (;;) {
      if (symbol == SADD) {
        getSymbol();
        Value v2 = Mul();
        v1 = wrap(static_cast<std::uint32_t>(v1) + static_cast<std::uint32_t>(v2));
      } else if (symbol == SSUB) {
        getSymbol();
        Value v2 = Mul();
        v1 = wrap(static_cast<std::uint32_t>(v1) - static_cast<std::uint32_t>(v2));
      } else {
        break;
      }
    }
    if (symbol != RPAIR) return v1;
    expr_res = v1;
  }
}

// Stat = name any Expr | "input" any | "print" Expr | empty
// The symbol after a name or after "input" is passed over unexamined.
void Stat() {
  switch (symbol) {
    case SID: {
      std::uint16_t adr = attr;
      getSymbol();
      getSymbol();
      mem[adr] = Expr();
      putVariable(adr);
      putText("] = ");
      putNumber(mem[adr]);
      putText("\n");
      break;
    }
    case SINPUT:
      putText("INPUT ");
      getSymbol();
      putVariable(attr);
      putText("] : ");
      readNumber(mem[attr]);
      getSymbol();
      break;
    case SPRINT:
      putText("PRINT ");
      flushIfTerminal();
      getSymbol();
      putNumber(Expr());
      putText("\n");
      break;
    default:
      return;
  }
  flushIfTerminal();
  if (depth_peak > kMaxDepth / 64) trimStack();
}

// StatSeq = Stat { ";" Stat }
void StatSeq() {
  Stat();
  while (symbol == SSEMICOLON) {
    getSymbol();
    Stat();
  }
}

}  // namespace

// Program = StatSeq any
void Program() {
  StatSeq();
  getSymbol();
  putText("STOP\n");
}

void boundDepth(std::uintptr_t low, std::size_t size) {
  stack_low = low;
  std::size_t usable = size > kStackSpare ? size - kStackSpare : 0;
  depth_limit = usable / kStackPerLevel < kMaxDepth ? usable / kStackPerLevel : kMaxDepth;
  stack_floor = low + kStackSpare;
}

std::size_t deepestStack() { return kMaxDepth * kStackPerLevel + kStackSpare; }

void resetInterpreter() {
  for (Value& v : mem) v = 0;
  for (Label& label : labels) label = {};
  expr_res = 0;
  depth = 0;
  depth_peak = 0;
}
