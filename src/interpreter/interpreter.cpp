// SPDX-License-Identifier: MIT
#include "interpreter/interpreter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "console/console.h"
#include "console/text.h"
#include "observer/observer.h"
#include "platform/platform.h"
#include "trace/trace.h"
#include "warnings/warnings.h"

Value mem[kVariables];
Value expr_res;

namespace {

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

// The bound of nesting struck at the "(" of c: the count, or the stack
// below it, whichever came first.
[[noreturn]] void tooDeep(Cursor c) {
  char line[80];
  std::size_t limit = depth > depth_limit ? depth_limit : depth - 1;
  Text t(line, sizeof line);
  t << "expression nested too deeply (limit is " << limit << ")";
  limitAtSymbol(c, line);
}

// Pages that a deep expression left behind go back to the system once it has ended.
void trimStack() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here - stack_low > kStackSpare) releaseStack(stack_low, here - kStackSpare);
  depth_peak = 0;
}

// ---- the grammar, watched by O ----
//
// Each routine takes the cursor where its first symbol is current, and
// leaves it where the symbol after what it recognised is. Operand and Mul
// are inlined into Expr, and Expr into Stat and into Group, so that the
// cursor stays in registers and an open "(" costs one frame; what is out of
// line takes the cursor as a value and gives it back.

#define GRAMMAR_INLINE [[gnu::always_inline]] inline

// Inside a group the plain run reads names and numbers by a call, and a
// watched walk that scans inline calls the scanner: inline there, they would
// make each open "(" a larger frame than the bound reserves for it. The group
// that a statement's expression opens is the exception, as there is one such
// frame at a time.
enum Frame : std::uint8_t { kStatement, kFirstGroup, kInGroup };

template <typename O, Frame F>
GRAMMAR_INLINE void next(Cursor& c) {
  if constexpr (O::kSeesSymbols) {
    if constexpr (O::kScansInline && F != kInGroup)
      c = getSymbol(c);
    else
      c = nextSymbol(c);
    O::scanned(c);
  } else if constexpr (F == kInGroup) {
    c = getSymbolShort(c);
  } else {
    c = getSymbol(c);
  }
}

// What the Expr of a "(" hands back: its value, and the cursor after it.
template <typename O>
struct Grouped {
  Cursor c;
  Value v;
  Cursor cursor() const { return c; }
};
// The plain run's comes back in two registers.
template <>
struct Grouped<Plain> {
  const unsigned char* p;
  SYMBOLS symbol;
  std::uint16_t attr;
  Value v;
  Cursor cursor() const { return {p, symbol, attr}; }
};

template <typename O>
Grouped<O> Group(Cursor c);

template <Frame F>
Grouped<Plain> plainGroup(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr);

// Operand = name | number | "(" Expr | ")"
template <typename O, Frame F>
GRAMMAR_INLINE Value Operand(Cursor& c) {
  O::enter(kOperand, c);
  Value k = 0;  // no operand: 0, and the symbol stays current
  switch (c.symbol) {
    case SID:
      k = scanning::usual.variables[c.attr];  // mem[c.attr], where the walk reaches it
      next<O, F>(c);
      break;
    case SCONST:
      k = scanning::usual.const_value[c.attr];  // ctab.tab[c.attr], where the walk reaches it
      next<O, F>(c);
      break;
    case LPAIR: {
      // The "(" opens an expression that runs on past its ")" to the end of
      // the enclosing one; no ")" is looked for here. The bound is checked
      // while the "(" is current, so that the message can point at it.
      if (++depth > depth_limit ||
          reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor)
        tooDeep(c);
      if (depth > depth_peak) depth_peak = depth;
      O::openGroup(c);
      next<O, F>(c);
      Grouped<O> g;
      constexpr Frame kInner = F == kStatement ? kFirstGroup : kInGroup;
      if constexpr (std::is_same_v<O, Plain>)
        g = plainGroup<kInner>(c.p, c.symbol, c.attr);
      else
        g = Group<O>(c);
      c = g.cursor();
      k = g.v;
      O::groupDone();
      --depth;
      // Once the outermost group of a statement has closed, not at each
      // statement's end, which most statements reach with no group at all.
      if constexpr (F == kStatement)
        if (depth_peak > kMaxDepth / 64) trimStack();
      break;
    }
    case RPAIR:
      O::closeGroup(c, expr_res);
      k = expr_res;
      next<O, F>(c);
      break;
    default:
      O::noOperand(c);
      break;
  }
  O::leave(kOperand, k);
  return k;
}

// Mul = Operand { ("*" | "/") Operand }
template <typename O, Frame F>
GRAMMAR_INLINE Value Mul(Cursor& c) {
  O::enter(kMul, c);
  Value v1 = Operand<O, F>(c);
  typename O::Mark at;  // one for both operators, so that a frame holds one
  for (;;) {
    if (c.symbol == SMUL) {
      at = O::operatorAhead(c);
      next<O, F>(c);
      Value v2 = Operand<O, F>(c);
      Value v = wrap(static_cast<std::uint32_t>(v1) * static_cast<std::uint32_t>(v2));
      O::operation(SMUL, at, v1, v2, v);
      v1 = v;
    } else if (c.symbol == SDIV) {
      at = O::operatorAhead(c);
      next<O, F>(c);
      Value v2 = Operand<O, F>(c);
      if (v2 == 0 || (v1 == INT16_MIN && v2 == -1)) {
        O::divideError(c, v1, v2);  // a run ends here; the check goes on with 0
        v1 = 0;
        continue;
      }
      Value v = static_cast<Value>(v1 / v2);
      O::operation(SDIV, at, v1, v2, v);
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
template <typename O, Frame F>
GRAMMAR_INLINE Value Expr(Cursor& c) {
  O::enter(kExpr, c);
  [[maybe_unused]] std::size_t rounds = 0;  // the Exprs begun by a ")"
  Value v1;
  typename O::Mark at;
  for (;;) {
    v1 = Mul<O, F>(c);
    for (;;) {
      if (c.symbol == SADD) {
        at = O::operatorAhead(c);
        next<O, F>(c);
        Value v2 = Mul<O, F>(c);
        Value v = wrap(static_cast<std::uint32_t>(v1) + static_cast<std::uint32_t>(v2));
        O::operation(SADD, at, v1, v2, v);
        v1 = v;
      } else if (c.symbol == SSUB) {
        at = O::operatorAhead(c);
        next<O, F>(c);
        Value v2 = Mul<O, F>(c);
        Value v = wrap(static_cast<std::uint32_t>(v1) - static_cast<std::uint32_t>(v2));
        O::operation(SSUB, at, v1, v2, v);
        v1 = v;
      } else {
        break;
      }
    }
    if (c.symbol != RPAIR) break;
    expr_res = v1;
    O::group(c, v1);
    O::enter(kExpr, c);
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
[[gnu::noinline]] Grouped<O> Group(Cursor c) {
  Value v = Expr<O, kInGroup>(c);
  return {c, v};
}

// The plain run's, with the cursor handed over in the pieces the walk reads.
template <Frame F>
[[gnu::noinline]] Grouped<Plain> plainGroup(const unsigned char* p, SYMBOLS symbol,
                                            std::uint16_t attr) {
  Cursor c{p, symbol, attr};
  Value v = Expr<Plain, F>(c);
  return {c.p, c.symbol, c.attr, v};
}

// Stat = name any Expr | "input" any | "print" Expr | empty
// The symbol after a name or after "input" is passed over unexamined.
template <typename O>
GRAMMAR_INLINE void endStat() {
  if constexpr (O::kRuns) flushIfTerminal();
  O::leave(kStat);
}

template <typename O>
GRAMMAR_INLINE void Stat(Cursor& c) {
  O::enter(kStat, c);
  SYMBOLS sy = c.symbol;
  std::uint16_t adr = 0;
  switch (sy) {
    case SID:
      adr = c.attr;
      next<O, kStatement>(c);
      O::afterName(c, adr);
      next<O, kStatement>(c);
      break;
    case SPRINT:
      if constexpr (O::kRuns) {
        putText("PRINT ");
        flushIfTerminal();
      }
      next<O, kStatement>(c);
      break;
    case SINPUT: {
      if constexpr (O::kRuns) putText("INPUT ");
      next<O, kStatement>(c);
      O::afterInput(c);
      bool read = false;
      if constexpr (O::kRuns) {
        putVariable(c.attr);
        putText("] : ");
        read = O::readNumber(mem[c.attr]);
      }
      O::input(c.attr, read, mem[c.attr]);
      next<O, kStatement>(c);
      return endStat<O>();
    }
    default:
      O::leave(kStat);
      return;
  }
  // The assignment's Expr and the print's are one, inlined here.
  Value v = Expr<O, kStatement>(c);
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
Cursor StatSeq(Cursor c) {
  O::enter(kStatSeq, c);
  for (;;) {
    Stat<O>(c);
    if (c.symbol != SSEMICOLON) break;
    next<O, kStatement>(c);
  }
  O::leave(kStatSeq);
  return c;
}

// Program = StatSeq any
template <typename O>
void Program(Cursor c) {
  O::enter(kProgram, c);
  c = StatSeq<O>(c);
  O::sequenceEnded(c);
  next<O, kStatement>(c);
  O::programEnded(c);
  if constexpr (O::kRuns) putText("STOP\n");
  O::leave(kProgram);
}

// The trace watches beside the others: its lines come first at each hook.
template <typename B>
struct Traced : B {
  static constexpr bool kSeesSymbols = true;
  static constexpr bool kScansInline = false;  // the scanner called
  using Mark = Trace::Mark;
  static_assert(std::is_same_v<typename B::Mark, NoMark>);

  static void scanned(const Cursor& c) {
    Trace::scanned(c);
    B::scanned(c);
  }
  static void enter(Rule r, const Cursor& c) {
    Trace::enter(r, c);
    B::enter(r, c);
  }
  static void leave(Rule r) {
    Trace::leave(r);
    B::leave(r);
  }
  static void leave(Rule r, Value v) {
    Trace::leave(r, v);
    B::leave(r, v);
  }
  static Mark operatorAhead(const Cursor& c) {
    Mark at = Trace::operatorAhead(c);
    B::operatorAhead(c);
    return at;
  }
  static void operation(SYMBOLS op, const Mark& at, Value v1, Value v2, Value v) {
    Trace::operation(op, at, v1, v2, v);
    B::operation(op, NoMark{}, v1, v2, v);
  }
  static void openGroup(const Cursor& c) {
    Trace::openGroup(c);
    B::openGroup(c);
  }
  static void groupDone() {
    Trace::groupDone();
    B::groupDone();
  }
  static void closeGroup(const Cursor& c, Value v) {
    Trace::closeGroup(c, v);
    B::closeGroup(c, v);
  }
  static void group(const Cursor& c, Value v) {
    Trace::group(c, v);
    B::group(c, v);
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
  static void divideError(const Cursor& c, Value v1, Value v2) {
    Trace::divideError();
    B::divideError(c, v1, v2);
  }
};

template <typename O>
void walk() {
  Cursor c = startCursor();
  next<O, kStatement>(c);
  Program<O>(c);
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

void Program(Cursor c) { Program<Plain>(c); }

void boundDepth(std::uintptr_t low, std::size_t size) {
  stack_low = low;
  std::size_t usable = size > kStackSpare ? size - kStackSpare : 0;
  depth_limit = usable / kStackPerLevel < kMaxDepth ? usable / kStackPerLevel : kMaxDepth;
  stack_floor = low + kStackSpare;
}

// On a 32-bit machine the stack for a watched walk would pass half the
// address space, which is then what is asked for first.
std::size_t deepestStack(const Watching& w) {
  bool watched = w.warnings || w.check || w.trace;
  std::size_t per = watched ? kWatchedStackPerLevel : kStackPerLevel;
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max() / 2;
  return per > (kMost - kStackSpare) / kMaxDepth ? kMost : kMaxDepth * per + kStackSpare;
}

void resetInterpreter() {
  scanning::usual.variables = mem;
  resetWarnings();
  for (Value& v : mem) v = 0;
  for (Label& label : labels) label = {};
  expr_res = 0;
  depth = 0;
  depth_peak = 0;
}
