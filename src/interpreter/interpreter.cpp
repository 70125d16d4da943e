// SPDX-License-Identifier: MIT
#include "interpreter/interpreter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The grammar is read in one of three ways: run as ever, run with warnings
// (-W), or read through without being run (--check). The run without them
// is the code it always was; the other two add the warnings' bookkeeping.
enum Mode { kRun, kWarn, kCheck };

constexpr SYMBOLS kNoOperator = SEOF;  // in front of the first operand

template <Mode M>
void next() {
  if constexpr (M == kRun)
    getSymbol();
  else
    nextSymbol();
}

// ---- warnings of the grammar ----

struct Place {
  std::uint64_t line;
  std::uint64_t column : 63;
  std::uint64_t quiet : 1;  // of an operator: a warning stands there already
};

Place here() {
  std::uint64_t line, column;
  symbolPlace(line, column);
  return {line, column & (~std::uint64_t{0} >> 1), 0};
}

void warnHere(Warning w, const char* text) {
  Place at = here();
  warnAt(w, at.line, at.column, text);
}

// A variable as a message names it.
void variableText(char* text, std::size_t size, std::uint16_t adr) {
  if (adr < tid.n)
    std::snprintf(text, size, "'%s'", tid.tab[adr]);
  else
    std::snprintf(text, size, "the variable of index %u, unnamed as yet", adr);
}

// The usual reading pairs each ")" with the last "(" still open, and does
// what follows the ")" after the group. Here everything after it up to the
// end of the whole expression is evaluated inside the group, under the
// operator in front of its "(". That reads the same where that operator
// would have waited anyway: never after a "+" or at the start, after a "-"
// for "*" and "/", after a "*" for "*". A closed group waits, on a list of
// what it is sensitive to, for the operators that follow it at its level;
// when that level closes too, at the level around it, and so on out.
enum Sensitive : std::uint8_t { kToAny, kToAllButTimes, kToPlusMinus, kToNone };

struct Group {
  Place at;           // its "("
  Group* outer;       // while it is open, the group open around it, or the whole
                      // expression; once closed, the next on the list it waits on
  Group* waiting[3];  // closed groups waiting at its level, by what they are sensitive to
  Group* last[3];     // the last of each list
  SYMBOLS before;     // the operator in front of its "("
  Sensitive sensitive;
};

// The bookkeeping of each depth lives apart from the stack, so that a frame
// of Expr stays near the size the nesting bound is reckoned by: the group
// opened there (at depth 0, the whole expression) and the operators waiting
// in the Expr of that depth.
struct Level {
  Group group;
  Place sum_at, mul_at;
};
Level* levels;            // depth 0 to depth_limit, held from the first run with warnings
std::size_t levels_held;  // how many
Group* open_group;        // the innermost group that the usual reading has open

// False if the memory cannot be had; the warnings then go without it.
bool holdLevels() {
  if (levels_held > depth_limit) return true;
  std::free(levels);
  levels_held = 0;
  levels = static_cast<Level*>(std::malloc((depth_limit + 1) * sizeof(Level)));
  if (levels == nullptr) return false;
  levels_held = depth_limit + 1;
  return true;
}

void startExpression() {
  levels[0].group = {};
  open_group = &levels[0].group;
}

[[gnu::noinline]] void openGroup(Group& g, SYMBOLS sumop, SYMBOLS mulop) {
  g.at = here();
  g.outer = open_group;
  for (int k = 0; k < 3; ++k) g.waiting[k] = g.last[k] = nullptr;
  g.before = mulop != kNoOperator ? mulop : sumop;
  g.sensitive = mulop == SDIV   ? kToAny
                : mulop == SMUL ? kToAllButTimes
                : sumop == SSUB ? kToPlusMinus
                                : kToNone;
  open_group = &g;
}

// The groups that waited inside g wait on at the level around it, and g
// with them.
[[gnu::noinline]] void closeGroup() {
  if (open_group == &levels[0].group) {
    warnHere(kWarnStrayParen,
             "this ')' has no '(' open; it stands for the value of the group last ended by ')'");
    return;
  }
  Group* g = open_group;
  Group* level = g->outer;
  open_group = level;
  for (int k = 0; k < 3; ++k) {
    if (g->waiting[k] == nullptr) continue;
    if (level->waiting[k] == nullptr)
      level->waiting[k] = g->waiting[k];
    else
      level->last[k]->outer = g->waiting[k];
    level->last[k] = g->last[k];
  }
  if (g->sensitive != kToNone) {
    g->outer = level->waiting[g->sensitive];
    level->waiting[g->sensitive] = g;
    if (level->last[g->sensitive] == nullptr) level->last[g->sensitive] = g;
  }
}

constexpr char kOperatorChar[] = {0, 0, 0, 0, 0, '+', '-', '*', '/'};

void groupsTakeIn(Group& level, Sensitive k, SYMBOLS op) {
  for (Group* g = level.waiting[k]; g != nullptr; g = g->outer) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the rest of the expression goes inside this group: the '%c' after its ')' is "
                  "done before the '%c' in front of its '('",
                  kOperatorChar[op], kOperatorChar[g->before]);
    warnAt(kWarnGroup, g->at.line, g->at.column, text);
  }
  level.waiting[k] = level.last[k] = nullptr;
}

// An operator at the level of open_group, about to be passed.
[[gnu::noinline]] void groupOperator(SYMBOLS op) {
  Group& level = *open_group;
  if (level.waiting[kToAny] != nullptr) groupsTakeIn(level, kToAny, op);
  if (op != SMUL && level.waiting[kToAllButTimes] != nullptr)
    groupsTakeIn(level, kToAllButTimes, op);
  if ((op == SADD || op == SSUB) && level.waiting[kToPlusMinus] != nullptr)
    groupsTakeIn(level, kToPlusMinus, op);
}

// No operand where one is expected. At "=", "input", "print" and "$" the
// statement and the program end, and the warning there says so.
[[gnu::noinline]] void missingOperand() {
  if (symbol == SASSIGN || symbol == SINPUT || symbol == SPRINT || dollarSymbol()) return;
  char sy[64], text[160];
  symbolText(sy, sizeof sy);
  if (symbol == SEOF)
    std::snprintf(text, sizeof text, "the text ends where an operand belongs; it counts as 0");
  else if (symbol == SSUB || symbol == SADD)
    std::snprintf(text, sizeof text,
                  "an operand is missing before %s; it counts as 0 (there is no sign of a number)",
                  sy);
  else
    std::snprintf(text, sizeof text, "an operand is missing before %s; it counts as 0", sy);
  warnHere(kWarnMissingOperand, text);
}

// The symbol after the name of an assignment is passed over, whatever it is.
[[gnu::noinline]] void notAssign(std::uint16_t adr) {
  char sy[64], var[80], text[240];
  symbolText(sy, sizeof sy);
  variableText(var, sizeof var, adr);
  if (dollarSymbol()) {
    std::snprintf(text, sizeof text,
                  "this '$' is passed over as the '=' of the assignment to %s, and the text goes "
                  "on after it",
                  var);
    warnHere(kWarnDollar, text);
    return;
  }
  if (symbol == SEOF)
    std::snprintf(text, sizeof text, "the text ends where the '=' of the assignment to %s belongs",
                  var);
  else
    std::snprintf(text, sizeof text, "%s is passed over as the '=' of the assignment to %s", sy,
                  var);
  warnHere(kWarnAssign, text);
}

// The symbol after "input" is passed over; the input goes to the variable of attr.
[[gnu::noinline]] void notAName() {
  char sy[64], var[80], text[240];
  symbolText(sy, sizeof sy);
  variableText(var, sizeof var, attr);
  if (dollarSymbol()) {
    std::snprintf(text, sizeof text,
                  "this '$' is passed over as the name of the input, which reads into %s; the "
                  "text goes on after it",
                  var);
    warnHere(kWarnDollar, text);
    return;
  }
  if (symbol == SEOF)
    std::snprintf(text, sizeof text, "the text ends after 'input'; it reads into %s", var);
  else
    std::snprintf(text, sizeof text, "%s is not a name; this input reads into %s", sy, var);
  warnHere(kWarnInputName, text);
}

[[gnu::noinline]] void notANumber(Place at, std::uint16_t adr) {
  char var[80], text[200];
  variableText(var, sizeof var, adr);
  std::snprintf(text, sizeof text, "%s; %s keeps its value, %d",
                inputEnded() ? "standard input has ended" : "what was typed is not a number", var,
                mem[adr]);
  warnAt(kWarnNotANumber, at.line, at.column, text);
}

// The place of an operator about to be passed, for the warning on its result.
[[gnu::noinline]] Place operatorPlace() {
  Place at = here();
  at.quiet = warnedAt(at.line, at.column) ? 1 : 0;
  groupOperator(symbol);
  return at;
}

// The exact result of an operator, with its operands, if it does not fit.
[[gnu::noinline]] void wrapped(Place at, SYMBOLS op, Value v1, Value v2, std::int32_t exact) {
  if (exact == static_cast<Value>(exact) || at.quiet != 0 || !warningWanted(kWarnWrap)) return;
  char text[160];
  std::snprintf(text, sizeof text, "%d %c %d is %d, which wraps to %d", v1, kOperatorChar[op], v2,
                exact, static_cast<Value>(exact));
  warnAt(kWarnWrap, at.line, at.column, text);
}

// Read through, a divisor that is the number 0 is all that shows of a divide error.
[[gnu::noinline]] void divideByZero(Place at) {
  warnAt(kWarnDivideByZero, at.line, at.column,
         "the divisor of this '/' is 0: the run ends here with 'Divide error'");
}

// ---- the grammar ----

template <Mode M>
Value Expr();

// Operand and Mul are inlined into Expr, so that an open "(" costs one frame.
#define GRAMMAR_INLINE [[gnu::always_inline]] inline

// Operand = name | number | "(" Expr | ")"
// sumop and mulop are the operators in front of it, for the warnings.
template <Mode M>
GRAMMAR_INLINE Value Operand([[maybe_unused]] SYMBOLS sumop, [[maybe_unused]] SYMBOLS mulop) {
  Value k = 0;  // no operand: 0, and the symbol stays current
  switch (symbol) {
    case SID:
      k = mem[attr];
      next<M>();
      break;
    case SCONST:
      k = ctab.tab[attr];
      next<M>();
      break;
    case LPAIR:
      // The "(" opens an expression that runs on past its ")" to the end of
      // the enclosing one; no ")" is looked for here. The bound is checked
      // while the "(" is current, so that the message can point at it.
      if (++depth > depth_limit ||
          reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor)
        tooDeep();
      if (depth > depth_peak) depth_peak = depth;
      if constexpr (M != kRun) openGroup(levels[depth].group, sumop, mulop);
      next<M>();
      k = Expr<M>();
      --depth;
      break;
    case RPAIR:
      if constexpr (M != kRun) closeGroup();
      k = expr_res;
      next<M>();
      break;
    default:
      if constexpr (M != kRun) missingOperand();
      break;
  }
  return k;
}

// Mul = Operand { ("*" | "/") Operand }
template <Mode M>
GRAMMAR_INLINE Value Mul(SYMBOLS sumop) {
  Value v1 = Operand<M>(sumop, kNoOperator);
  for (;;) {
    if (symbol == SMUL) {
      if constexpr (M != kRun) levels[depth].mul_at = operatorPlace();
      next<M>();
      Value v2 = Operand<M>(sumop, SMUL);
      if constexpr (M == kWarn)
        wrapped(levels[depth].mul_at, SMUL, v1, v2, std::int32_t{v1} * std::int32_t{v2});
      v1 = wrap(static_cast<std::uint32_t>(v1) * static_cast<std::uint32_t>(v2));
    } else if (symbol == SDIV) {
      if constexpr (M != kRun) levels[depth].mul_at = operatorPlace();
      next<M>();
      [[maybe_unused]] bool by_zero = symbol == SCONST && ctab.tab[attr] == 0;
      Value v2 = Operand<M>(sumop, SDIV);
      if (v2 == 0 || (v1 == INT16_MIN && v2 == -1)) {
        if constexpr (M == kRun) {
          divideError();
        } else if constexpr (M == kWarn) {
          divideErrorAt(levels[depth].mul_at.line, levels[depth].mul_at.column, v2 == 0);
        } else {
          if (by_zero) divideByZero(levels[depth].mul_at);
          v1 = 0;
          continue;
        }
      }
      v1 = static_cast<Value>(v1 / v2);
    } else {
      return v1;
    }
  }
}

// Expr = Sum { Sum }, Sum = Mul { ("+" | "-") Mul }
// A further Sum comes only where a ")" ended the one before: the ")" parks
// the value in expr_res and then stands as the first operand of the next.
template <Mode M>
Value Expr() {
  for (;;) {
    Value v1 = Mul<M>(kNoOperator);
    for (;;) {
      if (symbol == SADD) {
        if constexpr (M != kRun) levels[depth].sum_at = operatorPlace();
        next<M>();
        Value v2 = Mul<M>(SADD);
        if constexpr (M == kWarn)
          wrapped(levels[depth].sum_at, SADD, v1, v2, std::int32_t{v1} + std::int32_t{v2});
        v1 = wrap(static_cast<std::uint32_t>(v1) + static_cast<std::uint32_t>(v2));
      } else if (symbol == SSUB) {
        if constexpr (M != kRun) levels[depth].sum_at = operatorPlace();
        next<M>();
        Value v2 = Mul<M>(SSUB);
        if constexpr (M == kWarn)
          wrapped(levels[depth].sum_at, SSUB, v1, v2, std::int32_t{v1} - std::int32_t{v2});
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
template <Mode M>
void Stat() {
  constexpr bool kOut = M != kCheck;  // read through, nothing is written and nothing read
  switch (symbol) {
    case SID: {
      std::uint16_t adr = attr;
      next<M>();
      if constexpr (M != kRun)
        if (symbol != SASSIGN) notAssign(adr);
      next<M>();
      if constexpr (M != kRun) startExpression();
      mem[adr] = Expr<M>();
      if constexpr (kOut) {
        putVariable(adr);
        putText("] = ");
        putNumber(mem[adr]);
        putText("\n");
      }
      break;
    }
    case SINPUT: {
      [[maybe_unused]] Place at{};
      if constexpr (M != kRun) at = here();
      if constexpr (kOut) putText("INPUT ");
      next<M>();
      if constexpr (M != kRun)
        if (symbol != SID) notAName();
      if constexpr (kOut) {
        putVariable(attr);
        putText("] : ");
        if constexpr (M == kRun)
          readNumber(mem[attr]);
        else if (!readNumberWarned(mem[attr]))
          notANumber(at, attr);
      }
      next<M>();
      break;
    }
    case SPRINT: {
      if constexpr (kOut) {
        putText("PRINT ");
        flushIfTerminal();
      }
      next<M>();
      if constexpr (M != kRun) startExpression();
      Value v = Expr<M>();
      if constexpr (kOut) {
        putNumber(v);
        putText("\n");
      }
      break;
    }
    default:
      return;
  }
  if constexpr (kOut) flushIfTerminal();
  if constexpr (M == kWarn) outputLineEnded();
  if (depth_peak > kMaxDepth / 64) trimStack();
}

// StatSeq = Stat { ";" Stat }
template <Mode M>
void StatSeq() {
  Stat<M>();
  while (symbol == SSEMICOLON) {
    next<M>();
    Stat<M>();
  }
}

// The sequence ended at the current symbol: at a ".", a "$" or the end of
// the text, or at a symbol that no ";" goes before.
[[gnu::noinline]] void sequenceEnded(Place& end, bool& by_dollar, bool& starts_statement) {
  end = here();
  by_dollar = dollarSymbol();
  starts_statement = symbol == SID || symbol == SINPUT || symbol == SPRINT;
  if (symbol == SPERIOD || symbol == SEOF) return;
  char sy[64], text[240];
  symbolText(sy, sizeof sy);
  std::snprintf(text, sizeof text,
                "the program ends at %s: the statement before ends there, and only a ';' goes "
                "on to another%s",
                sy, starts_statement ? "; a ';' may be missing before it" : "");
  warnAt(kWarnEarlyEnd, end.line, end.column, text);
}

// The symbol after the program's end has been read: what the text holds after it.
[[gnu::noinline]] void programEnded(Place end, bool by_dollar, bool starts_statement) {
  if (by_dollar && (symbol != SEOF || dollarSymbol()))
    warnAt(kWarnDollar, end.line, end.column,
           "this '$' ends the program before the end of the text, as a '.' would");
  std::uint64_t line, column;
  if (starts_statement || !unreadStatement(line, column)) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "the program has ended before this, at line %llu, column %llu; this and the text "
                "after it never run",
                static_cast<unsigned long long>(end.line),
                static_cast<unsigned long long>(end.column));
  warnAt(kWarnUnreadText, line, column, text);
}

// Program = StatSeq any
template <Mode M>
void ProgramAs() {
  StatSeq<M>();
  [[maybe_unused]] Place end{};
  [[maybe_unused]] bool by_dollar = false, starts_statement = false;
  if constexpr (M != kRun) sequenceEnded(end, by_dollar, starts_statement);
  next<M>();
  if constexpr (M != kRun) programEnded(end, by_dollar, starts_statement);
  if constexpr (M != kCheck) putText("STOP\n");
}

}  // namespace

// Without the memory for the warnings' bookkeeping a run with -W still
// runs, as it would without them; a check, which must not run the program,
// ends there.
void Program() {
  if (warnings_on && !holdLevels()) {
    if (checking) {
      writeError("tiny16: no memory for the check");
      endRun(kExitIO);
    }
    writeError("tiny16: no memory for the warnings; running without them");
    warnings_on = false;
  }
  if (checking)
    ProgramAs<kCheck>();
  else if (warnings_on)
    ProgramAs<kWarn>();
  else
    ProgramAs<kRun>();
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
