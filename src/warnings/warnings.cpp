// SPDX-License-Identifier: MIT
#include "warnings/warnings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "scanner/scanner.h"

namespace {

constexpr SYMBOLS kNoOperator = SEOF;  // in front of the first operand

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
  Place sum_at, mul_at;  // of the operators last passed at this depth
  bool by_zero;          // the divisor of the "/" at mul_at is the number 0
};
Level* levels;            // depth 0 to depth_limit, held from the first run with warnings
std::size_t levels_held;  // how many
std::size_t depth;        // "(" open in the current expression
Group* open_group;        // the innermost group that the usual reading has open
SYMBOLS passing;          // the operator about to be passed, kNoOperator for none
SYMBOLS in_front;         // the operator just in front of the current symbol
Place input_at;           // of the "input" of the statement being read

bool holdLevels(std::size_t depth_limit) {
  if (levels_held > depth_limit) return true;
  std::free(levels);
  levels_held = 0;
  levels = static_cast<Level*>(std::malloc((depth_limit + 1) * sizeof(Level)));
  if (levels == nullptr) return false;
  levels_held = depth_limit + 1;
  return true;
}

void startExpression() {
  depth = 0;
  levels[0].group = {};
  open_group = &levels[0].group;
}

// The operator in front of a "(" is the one it waits on: a "*" or "/" of the
// product it stands in, or else a "+" or "-" of the sum.
void openGroupAt(Group& g, SYMBOLS op) {
  g.at = here();
  g.outer = open_group;
  for (int k = 0; k < 3; ++k) g.waiting[k] = g.last[k] = nullptr;
  g.before = op;
  g.sensitive = op == SDIV   ? kToAny
                : op == SMUL ? kToAllButTimes
                : op == SSUB ? kToPlusMinus
                             : kToNone;
  open_group = &g;
}

// The groups that waited inside g wait on at the level around it, and g
// with them.
void closeGroupAt() {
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
void groupOperator(SYMBOLS op) {
  Group& level = *open_group;
  if (level.waiting[kToAny] != nullptr) groupsTakeIn(level, kToAny, op);
  if (op != SMUL && level.waiting[kToAllButTimes] != nullptr)
    groupsTakeIn(level, kToAllButTimes, op);
  if ((op == SADD || op == SSUB) && level.waiting[kToPlusMinus] != nullptr)
    groupsTakeIn(level, kToPlusMinus, op);
}

// No operand where one is expected. At "=", "input", "print" and "$" the
// statement and the program end, and the warning there says so.
void missingOperand() {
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
void notAssign(std::uint16_t adr) {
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
void notAName() {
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

void notANumber(Place at, std::uint16_t adr, Value v) {
  char var[80], text[200];
  variableText(var, sizeof var, adr);
  std::snprintf(text, sizeof text, "%s; %s keeps its value, %d",
                inputEnded() ? "standard input has ended" : "what was typed is not a number", var,
                v);
  warnAt(kWarnNotANumber, at.line, at.column, text);
}

// The place of an operator about to be passed, for the warning on its result.
Place operatorPlace() {
  Place at = here();
  at.quiet = warnedAt(at.line, at.column) ? 1 : 0;
  groupOperator(symbol);
  return at;
}

// The exact result of an operator, with its operands, if it does not fit.
void wrapped(Place at, SYMBOLS op, Value v1, Value v2, std::int32_t exact) {
  if (exact == static_cast<Value>(exact) || at.quiet != 0 || !warningWanted(kWarnWrap)) return;
  char text[160];
  std::snprintf(text, sizeof text, "%d %c %d is %d, which wraps to %d", v1, kOperatorChar[op], v2,
                exact, static_cast<Value>(exact));
  warnAt(kWarnWrap, at.line, at.column, text);
}

// Read through, a divisor that is the number 0 is all that shows of a divide error.
void divideByZero(Place at) {
  warnAt(kWarnDivideByZero, at.line, at.column,
         "the divisor of this '/' is 0: the run ends here with 'Divide error'");
}

// The sequence ended at the current symbol: at a ".", a "$" or the end of
// the text, or at a symbol that no ";" goes before.
Place end_at;           // where the statements ended
bool by_dollar;         // at a "$" of the text
bool starts_statement;  // at a symbol that begins a statement

void endOfSequence(Place& end) {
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
void endOfProgram(Place end) {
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

}  // namespace

// Each hook is out of line: the grammar's own code stays as small as it is
// without warnings, and what is seldom needed costs a call.

[[gnu::noinline]] void Warnings::scanned() {
  in_front = passing;
  if (passing == SDIV) levels[depth].by_zero = symbol == SCONST && ctab.tab[attr] == 0;
  passing = kNoOperator;
  symbolWarnings();
}

void startStatement() {
  startExpression();
  if (symbol == SINPUT) input_at = here();
}

[[gnu::noinline]] void Warnings::operatorAhead() {
  Level& level = levels[depth];
  if (symbol == SADD || symbol == SSUB)
    level.sum_at = operatorPlace();
  else
    level.mul_at = operatorPlace();
  passing = symbol;
}

void Warnings::wrappedTo(SYMBOLS op, Value v1, Value v2, std::int32_t exact) {
  const Level& level = levels[depth];
  wrapped(op == SMUL ? level.mul_at : level.sum_at, op, v1, v2, exact);
}

[[gnu::noinline]] void Warnings::openGroup() {
  ++depth;
  openGroupAt(levels[depth].group, in_front);
}

void Warnings::groupDone() { --depth; }

[[gnu::noinline]] void Warnings::closeGroup(Value) { closeGroupAt(); }

void Warnings::noOperand() { missingOperand(); }

void Warnings::afterName(std::uint16_t adr) {
  if (symbol != SASSIGN) notAssign(adr);
}

void Warnings::afterInput() {
  if (symbol != SID) notAName();
}

void Warnings::input(std::uint16_t adr, bool read, Value v) {
  if (!read) notANumber(input_at, adr, v);
}

void Warnings::sequenceEnded() { endOfSequence(end_at); }

void Warnings::programEnded() { endOfProgram(end_at); }

void Warnings::divideError(Value, Value v2) {
  const Place& at = levels[depth].mul_at;
  divideErrorAt(at.line, at.column, v2 == 0);
}

void Check::divideError(Value, Value) {
  if (levels[depth].by_zero) divideByZero(levels[depth].mul_at);
}

bool holdWarnings(std::size_t depth_limit) { return holdLevels(depth_limit); }

void resetWarnings() {
  depth = 0;
  passing = in_front = kNoOperator;
  input_at = end_at = {};
  by_dollar = starts_statement = false;
}
