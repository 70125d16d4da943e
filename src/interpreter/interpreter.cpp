// SPDX-License-Identifier: MIT
#include "interpreter/interpreter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "observer/observer.h"
#include "platform/platform.h"
#include "trace/trace.h"
#include "warnings/warnings.h"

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

// The label at o, with 16 bytes of room; returns its end.
[[gnu::noinline]] char* labelMade(char* o, std::uint16_t adr) {
  Label made{};
  std::size_t n = strnlen(tid.tab[adr], kNameLength + 1);
  std::memcpy(made.text, tid.tab[adr], n);
  made.text[n++] = '[';
  if (adr >= 10) made.text[n++] = static_cast<char>('0' + adr / 10);
  made.text[n++] = static_cast<char>('0' + adr % 10);
  made.len = n;
  if (adr < tid.n) labels[adr] = made;  // else the name of this index is still to come
  std::memcpy(o, made.text, sizeof made.text);
  return o + made.len;
}

[[gnu::always_inline]] inline char* putLabel(char* o, std::uint16_t adr) {
  const Label& label = labels[adr];
  if (label.len == 0) return labelMade(o, adr);
  std::memcpy(o, label.text, sizeof label.text);
  return o + label.len;
}

void putVariable(std::uint16_t adr) { lineEnd(putLabel(lineRoom(), adr)); }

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

// ---- the grammar, watched by O ----

// Operand and Mul are inlined into Expr, so that an open "(" costs one frame.
#define GRAMMAR_INLINE [[gnu::always_inline]] inline

// Where the walk of O holds the scanner's state: the plain run's walk in
// locals, every other in the globals, where the observers read it. Inside a
// group the plain run reads names and numbers by a call: inline there, they
// would make each open "(" a larger frame than the bound reserves for it.
template <typename O>
struct StateOf {
  using type = StateInGlobals;
  using InGroup = StateInGlobals;
};
template <>
struct StateOf<Plain> {
  using type = StateInLocals;
  using InGroup = StateInGroup;
};

template <typename O, typename S>
GRAMMAR_INLINE void next(S& s) {
  if constexpr (O::kSeesSymbols) {
    nextSymbol();
    O::scanned();
  } else {
    getSymbol(s);
  }
}

template <typename O>
Value Group();

// Operand = name | number | "(" Expr | ")"
template <typename O, typename S>
GRAMMAR_INLINE Value Operand(S& s) {
  O::enter(kOperand);
  Value k = 0;  // no operand: 0, and the symbol stays current
  switch (s.symbol) {
    case SID:
      k = mem[s.attr];
      next<O>(s);
      break;
    case SCONST:
      k = ctab.tab[s.attr];
      next<O>(s);
      break;
    case LPAIR:
      // The "(" opens an expression that runs on past its ")" to the end of
      // the enclosing one; no ")" is looked for here. The bound is checked
      // while the "(" is current, so that the message can point at it.
      if (++depth > depth_limit ||
          reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor) {
        s.handBack();
        tooDeep();
      }
      if (depth > depth_peak) depth_peak = depth;
      O::openGroup();
      next<O>(s);
      s.handBack();
      k = Group<O>();
      s.takeUp();
      O::groupDone();
      --depth;
      break;
    case RPAIR:
      O::closeGroup(expr_res);
      k = expr_res;
      next<O>(s);
      break;
    default:
      O::noOperand();
      break;
  }
  O::leave(kOperand, k);
  return k;
}

// Mul = Operand { ("*" | "/") Operand }
template <typename O, typename S>
GRAMMAR_INLINE Value Mul(S& s) {
  O::enter(kMul);
  Value v1 = Operand<O>(s);
  for (;;) {
    if (s.symbol == SMUL) {
      O::operatorAhead();
      next<O>(s);
      Value v2 = Operand<O>(s);
      Value v = wrap(static_cast<std::uint32_t>(v1) * static_cast<std::uint32_t>(v2));
      O::operation(SMUL, v1, v2, v);
      v1 = v;
    } else if (s.symbol == SDIV) {
      O::operatorAhead();
      next<O>(s);
      Value v2 = Operand<O>(s);
      if (v2 == 0 || (v1 == INT16_MIN && v2 == -1)) {
        s.handBack();
        O::divideError(v1, v2);  // a run ends here; the check goes on with 0
        v1 = 0;
        continue;
      }
      Value v = static_cast<Value>(v1 / v2);
      O::operation(SDIV, v1, v2, v);
      v1 = v;
    } else {
      O::leave(kMul, v1);
      return v1;
    }
  }
}

// Expr = Mul { ("+" | "-") Mul } [")" Expr]
// A ")" after the sum parks its value in expr_res and then stands as the
// first operand of the next Expr, which goes on with what follows. That Expr
// is the next round of the loop, so that groups in a row take no stack.
template <typename O, typename S>
GRAMMAR_INLINE Value Expr(S& s) {
  O::enter(kExpr);
  [[maybe_unused]] std::size_t rounds = 0;  // the Exprs begun by a ")"
  Value v1;
  for (;;) {
    v1 = Mul<O>(s);
    for (;;) {
      if (s.symbol == SADD) {
        O::operatorAhead();
        next<O>(s);
        Value v2 = Mul<O>(s);
        Value v = wrap(static_cast<std::uint32_t>(v1) + static_cast<std::uint32_t>(v2));
        O::operation(SADD, v1, v2, v);
        v1 = v;
      } else if (s.symbol == SSUB) {
        O::operatorAhead();
        next<O>(s);
        Value v2 = Mul<O>(s);
        Value v = wrap(static_cast<std::uint32_t>(v1) - static_cast<std::uint32_t>(v2));
        O::operation(SSUB, v1, v2, v);
        v1 = v;
      } else {
        break;
      }
    }
    if (s.symbol != RPAIR) break;
    expr_res = v1;
    O::group(v1);
    O::enter(kExpr);
    if constexpr (O::kSeesSymbols) ++rounds;
  }
  if constexpr (O::kSeesSymbols)
    for (; rounds > 0; --rounds) O::leave(kExpr, v1);
  O::leave(kExpr, v1);
  return v1;
}

// The Expr that a "(" begins, in a frame of its own: the one frame that each
// open "(" takes.
template <typename O>
[[gnu::noinline]] Value Group() {
  typename StateOf<O>::InGroup s;
  Value v = Expr<O>(s);
  s.handBack();
  return v;
}

// Stat = name any Expr | "input" any | "print" Expr | empty
// The symbol after a name or after "input" is passed over unexamined.
template <typename O>
GRAMMAR_INLINE void endStat() {
  if constexpr (O::kRuns) flushIfTerminal();
  if (depth_peak > kMaxDepth / 64) trimStack();
  O::leave(kStat);
}

template <typename O, typename S>
GRAMMAR_INLINE void Stat(S& s) {
  O::enter(kStat);
  SYMBOLS sy = s.symbol;
  std::uint16_t adr = 0;
  switch (sy) {
    case SID:
      adr = s.attr;
      next<O>(s);
      O::afterName(adr);
      next<O>(s);
      break;
    case SPRINT:
      if constexpr (O::kRuns) {
        putText("PRINT ");
        flushIfTerminal();
      }
      next<O>(s);
      break;
    case SINPUT: {
      if constexpr (O::kRuns) putText("INPUT ");
      next<O>(s);
      O::afterInput();
      bool read = false;
      if constexpr (O::kRuns) {
        putVariable(s.attr);
        putText("] : ");
        s.handBack();  // the read may wait, and the source may be read from then
        read = O::readNumber(mem[s.attr]);
        s.takeUp();
      }
      O::input(s.attr, read, mem[s.attr]);
      next<O>(s);
      return endStat<O>();
    }
    default:
      O::leave(kStat);
      return;
  }
  // The assignment's Expr and the print's are one, inlined here.
  Value v = Expr<O>(s);
  if (sy == SID) {
    mem[adr] = v;
    if constexpr (O::kRuns) {
      static constexpr char kIs[] = {']', ' ', '=', ' '};
      char* o = putLabel(lineRoom(), adr);
      std::memcpy(o, kIs, sizeof kIs);
      o = putDigits(o + sizeof kIs, v);
      *o = '\n';
      lineEnd(o + 1);
    }
    O::assigned(adr, v);
  } else {
    if constexpr (O::kRuns) {
      char* o = putDigits(lineRoom(), v);
      *o = '\n';
      lineEnd(o + 1);
    }
    O::printed(v);
  }
  endStat<O>();
}

// StatSeq = Stat { ";" Stat }
template <typename O>
void StatSeq() {
  O::enter(kStatSeq);
  typename StateOf<O>::type s;
  for (;;) {
    Stat<O>(s);
    if (s.symbol != SSEMICOLON) break;
    next<O>(s);
  }
  s.handBack();
  O::leave(kStatSeq);
}

// Program = StatSeq any
template <typename O>
void Program() {
  O::enter(kProgram);
  StatSeq<O>();
  O::sequenceEnded();
  StateInGlobals s;
  next<O>(s);
  O::programEnded();
  if constexpr (O::kRuns) putText("STOP\n");
  O::leave(kProgram);
}

// The trace watches beside the others: its lines come first at each hook.
template <typename B>
struct Traced : B {
  static constexpr bool kSeesSymbols = true;

  static void scanned() {
    Trace::scanned();
    B::scanned();
  }
  static void enter(Rule r) {
    Trace::enter(r);
    B::enter(r);
  }
  static void leave(Rule r) {
    Trace::leave(r);
    B::leave(r);
  }
  static void leave(Rule r, Value v) {
    Trace::leave(r, v);
    B::leave(r, v);
  }
  static void operatorAhead() {
    Trace::operatorAhead();
    B::operatorAhead();
  }
  static void operation(SYMBOLS op, Value v1, Value v2, Value v) {
    Trace::operation(op, v1, v2, v);
    B::operation(op, v1, v2, v);
  }
  static void openGroup() {
    Trace::openGroup();
    B::openGroup();
  }
  static void groupDone() {
    Trace::groupDone();
    B::groupDone();
  }
  static void closeGroup(Value v) {
    Trace::closeGroup(v);
    B::closeGroup(v);
  }
  static void group(Value v) {
    Trace::group(v);
    B::group(v);
  }
  static void assigned(std::uint16_t adr, Value v) {
    Trace::assigned(adr, v);
    B::assigned(adr, v);
  }
  static void printed(Value v) {
    Trace::printed(v);
    B::printed(v);
  }
  static bool readNumber(Value& v) {
    inputAhead();
    return B::readNumber(v);
  }
  static void input(std::uint16_t adr, bool read, Value v) {
    Trace::input(adr, read, v);
    B::input(adr, read, v);
  }
  static void divideError(Value v1, Value v2) {
    Trace::divideError();
    B::divideError(v1, v2);
  }
};

template <typename O>
void walk() {
  StateInGlobals s;
  next<O>(s);
  Program<O>();
}

}  // namespace

// The first symbol, then the program, watched as the run asks. Without the
// memory for the warnings' bookkeeping a run with -W still runs, as it would
// without them; a check, which must not run the program, ends there. The
// bookkeeping grows with the nesting reached, and may run short there too.
void interpret(const Watching& w) {
  bool warned = w.warnings || w.check;
  if (warned && !holdWarnings(w.check)) {
    noMemory(!w.check);
    warned = false;
  }
  if (w.trace) {
    if (w.check)
      walk<Traced<Check>>();
    else if (warned)
      walk<Traced<Warnings>>();
    else
      walk<Traced<Plain>>();
  } else if (w.check) {
    walk<Check>();
  } else if (warned) {
    walk<Warnings>();
  } else {
    walk<Plain>();
  }
}

void Program() { Program<Plain>(); }

void boundDepth(std::uintptr_t low, std::size_t size) {
  stack_low = low;
  std::size_t usable = size > kStackSpare ? size - kStackSpare : 0;
  depth_limit = usable / kStackPerLevel < kMaxDepth ? usable / kStackPerLevel : kMaxDepth;
  stack_floor = low + kStackSpare;
}

std::size_t deepestStack() { return kMaxDepth * kStackPerLevel + kStackSpare; }

void resetInterpreter() {
  resetWarnings();
  for (Value& v : mem) v = 0;
  for (Label& label : labels) label = {};
  expr_res = 0;
  depth = 0;
  depth_peak = 0;
}
