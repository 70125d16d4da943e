// SPDX-License-Identifier: MIT
#include "warnings/warnings.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "scanner/places.h"
#include "scanner/scanner.h"

namespace {

constexpr SYMBOLS kNoOperator = SEOF;  // in front of the first operand

struct Place {
  std::uint64_t line;
  std::uint64_t column : 63;
  std::uint64_t quiet : 1;  // of an operator: a warning stands there already
};

Cursor cur;  // the current symbol, as scanned() was last given it

PlaceMemo memo;  // the place last asked

Place here() {
  std::uint64_t line, column;
  placeFrom(memo, spanOf(cur).offset, line, column);
  return {line, column & (~std::uint64_t{0} >> 1), 0};
}

// The knock-ons of a mistake already warned of are left out until the next
// statement: in a statement that begins with a keyword in upper case, and
// after an apostrophe inside a word.
bool muted;
bool mute_pending;  // a warning before the statement began mutes it too

void say(Warning w, std::uint64_t line, std::uint64_t column, std::string_view text) {
  if (!muted) warnAt(w, line, column, text);
}

void warnHere(Warning w, std::string_view text) {
  Place at = here();
  say(w, at.line, at.column, text);
}

// A variable as a message names it.
void variableText(char* text, std::size_t size, std::uint16_t adr) {
  Text t(text, size);
  if (adr < tid.n)
    t << "'" << std::string_view(tid.tab[adr]) << "'";
  else
    t << "the nameless variable that the output shows as '[" << adr << "]'";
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
  std::uint64_t closed;  // how many groups were closed before it: the lists keep that order
};

// The bookkeeping of each depth lives apart from the stack, so that a frame
// of Expr stays near the size the nesting bound is reckoned by: the group
// opened there (at depth 0, the whole expression) and the operators waiting
// in the Expr of that depth.
struct Level {
  Group group;
  Place sum_at, mul_at;  // of the operators last passed at this depth
  SYMBOLS sumop, mulop;  // in front of the operand being read, kNoOperator for none
  bool by_zero;          // the divisor of the "/" at mul_at is the number 0
};
// The levels are held in pieces that never move, taken as the depth reached
// grows: piece 0 holds depths 0 to kFirstPiece - 1, piece k > 0 the next
// kFirstPiece << (k - 1). Memory follows the deepest expression met, not the
// deepest there may be.
constexpr std::size_t kFirstPiece = 256;
constexpr int kPieces = 48;
Level* pieces[kPieces];
Level* here_level;            // that of the current depth
std::size_t depth;            // "(" open in the current expression
Group* open_group;            // the innermost group that the usual reading has open
std::uint64_t groups_closed;  // in this run
bool divisor_next;            // the symbol about to be made current follows a "/"
Place input_at;               // of the "input" of the statement being read
bool given[kNames];           // the variable has been assigned or input to, or warned of
Cursor prev;                  // the symbol before the current one
bool number_period;           // the current "." is the character that ended the number before
bool checking;                // the walk is the check's
bool lost;                    // -W ran out of memory for deeper levels: no more warnings

// The level of depth d, its piece taken if need be; null without the memory.
// The first piece is the program's own, so that a check runs wherever the
// run does, whatever memory is left beside the stack.
Level first_piece[kFirstPiece];

Level* levelAt(std::size_t d) {
  int k = d < kFirstPiece ? 0 : static_cast<int>(std::bit_width(d / kFirstPiece));
  std::size_t first = k == 0 ? 0 : kFirstPiece << (k - 1);
  if (k == 0) pieces[0] = first_piece;
  if (pieces[k] == nullptr) {
    std::size_t n = k == 0 ? kFirstPiece : first;
    pieces[k] = static_cast<Level*>(std::malloc(n * sizeof(Level)));
    if (pieces[k] == nullptr) return nullptr;
  }
  return pieces[k] + (d - first);
}

void startExpression() {
  depth = 0;
  here_level = pieces[0];
  // The whole expression's group is never closed: only its lists need
  // emptying, and a store each is cheaper than clearing the whole.
  Group& whole = here_level->group;
  for (int k = 0; k < 3; ++k) whole.waiting[k] = whole.last[k] = nullptr;
  open_group = &whole;
}

void openGroupAt(Group& g, SYMBOLS sumop, SYMBOLS mulop) {
  g.outer = open_group;
  for (int k = 0; k < 3; ++k) g.waiting[k] = g.last[k] = nullptr;
  g.before = mulop != kNoOperator ? mulop : sumop;
  g.sensitive = mulop == SDIV   ? kToAny
                : mulop == SMUL ? kToAllButTimes
                : sumop == SSUB ? kToPlusMinus
                                : kToNone;
  // Only a group that waits on a list is ever warned of, at its "(".
  g.at = g.sensitive != kToNone ? here() : Place{};
  open_group = &g;
}

// The groups that waited inside g wait on at the level around it, and g
// with them.
void closeGroupAt() {
  if (open_group == &pieces[0]->group) {
    warnHere(kWarnStrayParen,
             "this ')' has no '(' open; it stands for the value of the group last ended by ')'");
    return;
  }
  Group* g = open_group;
  Group* around = g->outer;
  open_group = around;
  for (int k = 0; k < 3; ++k) {
    if (g->waiting[k] == nullptr) continue;
    if (around->waiting[k] == nullptr)
      around->waiting[k] = g->waiting[k];
    else
      around->last[k]->outer = g->waiting[k];
    around->last[k] = g->last[k];
  }
  if (g->sensitive != kToNone) {
    g->closed = groups_closed++;
    g->outer = nullptr;
    if (around->waiting[g->sensitive] == nullptr)
      around->waiting[g->sensitive] = g;
    else
      around->last[g->sensitive]->outer = g;
    around->last[g->sensitive] = g;
  }
}

// The groups of the lists that op takes in warn in the order they closed.
void groupsTakeIn(Group& at_level, const bool (&takes)[3], SYMBOLS op) {
  for (;;) {
    int first = -1;
    for (int k = 0; k < 3; ++k)
      if (takes[k] && at_level.waiting[k] != nullptr &&
          (first < 0 || at_level.waiting[k]->closed < at_level.waiting[first]->closed))
        first = k;
    if (first < 0) return;
    Group* g = at_level.waiting[first];
    at_level.waiting[first] = g->outer;
    if (g->outer == nullptr) at_level.last[first] = nullptr;
    char text[256];
    Text t(text, sizeof text);
    t << "the '" << *spelling(op) << "' after this group is done inside it, before the '"
      << *spelling(g->before)
      << "' in front of it; to do it after, put the group in a variable first";
    say(kWarnGroup, g->at.line, g->at.column, t.view());
  }
}

// An operator at the level of open_group, about to be passed.
void groupOperator(SYMBOLS op) {
  Group& at_level = *open_group;
  bool takes[3] = {at_level.waiting[kToAny] != nullptr,
                   op != SMUL && at_level.waiting[kToAllButTimes] != nullptr,
                   (op == SADD || op == SSUB) && at_level.waiting[kToPlusMinus] != nullptr};
  if (takes[0] || takes[1] || takes[2]) groupsTakeIn(at_level, takes, op);
}

// No operand where one is expected. At "=", "input", "print" and "$" the
// statement and the program end, and the warning there says so.
void missingOperand() {
  if (cur.symbol == SASSIGN || cur.symbol == SINPUT || cur.symbol == SPRINT || dollarSymbol(cur))
    return;
  char sy[64], text[512];
  symbolText(cur, sy, sizeof sy);
  Text t(text, sizeof text);
  if (cur.symbol == SEOF) {
    t << "the text ends where an operand belongs; it counts as 0";
  } else {
    t << "an operand is missing before " << std::string_view(sy) << "; it counts as 0";
    if (cur.symbol == SMUL && here_level->mulop == SMUL)
      t << " (there is no '**': a power is a product, as in a * a)";
    else if (cur.symbol == SDIV && here_level->mulop == SDIV)
      t << " ('//' begins no comment: a comment stands between apostrophes)";
    else if (cur.symbol == SSUB || cur.symbol == SADD)
      t << " (there is no sign of a number)";
  }
  warnHere(kWarnMissingOperand, t.view());
}

// The symbol after the name of an assignment is passed over, whatever it is.
void notAssign(std::uint16_t adr) {
  char sy[64], var[80], text[512];
  symbolText(cur, sy, sizeof sy);
  variableText(var, sizeof var, adr);
  Text t(text, sizeof text);
  if (dollarSymbol(cur)) {
    t << "this '$' is passed over as the '=' of the assignment to " << std::string_view(var)
      << ", and the text goes on after it";
    warnHere(kWarnDollar, t.view());
    return;
  }
  if (cur.symbol == SEOF)
    t << "the text ends where the '=' of the assignment to " << std::string_view(var) << " belongs";
  else
    t << std::string_view(sy) << " is passed over as the '=' of the assignment to "
      << std::string_view(var);
  warnHere(kWarnAssign, t.view());
}

// The symbol after "input" is passed over; the input goes to the variable of attr.
void notAName() {
  char sy[64], var[80], text[512];
  symbolText(cur, sy, sizeof sy);
  variableText(var, sizeof var, cur.attr);
  Text t(text, sizeof text);
  if (dollarSymbol(cur)) {
    t << "this '$' is passed over as the name of the input, which reads into "
      << std::string_view(var) << "; the text goes on after it";
    warnHere(kWarnDollar, t.view());
    return;
  }
  if (cur.symbol == SEOF)
    t << "the text ends after 'input'; it reads into " << std::string_view(var);
  else
    t << std::string_view(sy) << " is not a name; this input reads into " << std::string_view(var);
  warnHere(kWarnInputName, t.view());
}

void notANumber(Place at, std::uint16_t adr, Value v) {
  char var[80], text[512];
  variableText(var, sizeof var, adr);
  Text t(text, sizeof text);
  if (inputEnded())
    t << "standard input has ended";
  else
    t << "what was typed is not a number";
  t << "; " << std::string_view(var) << " keeps its value, " << v;
  say(kWarnNotANumber, at.line, at.column, t.view());
}

// Names that differ by case alone, or, three letters long or more, by one
// letter added, dropped or changed.
bool similar(const char* a, const char* b) {
  std::size_t i = 0, m = std::strlen(a), n = std::strlen(b);
  bool cased = m == n;
  for (std::size_t k = 0; cased && k < m; ++k) cased = (a[k] | 0x20) == (b[k] | 0x20);
  if (cased) return true;
  while (i < m && i < n && a[i] == b[i]) ++i;
  const char* ra = a + i + (m >= n ? 1 : 0);
  const char* rb = b + i + (n >= m ? 1 : 0);
  return m >= 3 && n >= 3 && (m == n || m + 1 == n || n + 1 == m) && std::strcmp(ra, rb) == 0;
}

// A name of tid as a message shows it: kNameLength bytes at most.
std::string_view nameText(const char* name) {
  const void* zero = std::memchr(name, 0, kNameLength);
  return {name, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - name)
                                : kNameLength};
}

// A name read as an operand before anything was assigned or input to it.
void unsetName() {
  const char* name = tid.tab[cur.attr];
  const char* like = nullptr;
  for (std::uint16_t k = 0; k < tid.n && like == nullptr; ++k)
    if (k != cur.attr && given[k] && similar(name, tid.tab[k])) like = tid.tab[k];
  char text[512];
  Text t(text, sizeof text);
  t << "'" << nameText(name) << "' has no value yet, so it reads as 0; ";
  if (like != nullptr)
    t << "did you mean '" << nameText(like) << "'?";
  else
    t << "assign or input it first";
  given[cur.attr] = true;
  warnHere(kWarnUnset, t.view());
}

void inputBeyond(std::uint16_t adr, const char* digits, Value v) {
  char var[80], text[512];
  variableText(var, sizeof var, adr);
  Text t(text, sizeof text);
  t << "the number typed, " << std::string_view(digits) << ", is past -32768 to 32767; "
    << std::string_view(var) << " gets its low 16 bits, " << v;
  say(kWarnInputWrap, input_at.line, input_at.column, t.view());
}

// An operator about to be passed, and its place where placed says that is
// read: for the warning on its result, or on a divisor that is the number 0.
void passOperator(SYMBOLS op, bool placed) {
  Place at{};
  if (placed) {
    at = here();
    at.quiet = warnedAt(at.line, at.column) ? 1 : 0;
  }
  groupOperator(op);
  if (op == SADD || op == SSUB) {
    here_level->sum_at = at;
    here_level->sumop = op;
    here_level->mulop = kNoOperator;
  } else {
    here_level->mul_at = at;
    here_level->mulop = op;
    divisor_next = op == SDIV;
  }
}

// The exact result of an operator, with its operands, if it does not fit.
void wrapped(Place at, SYMBOLS op, Value v1, Value v2, std::int32_t exact) {
  if (exact == static_cast<Value>(exact) || at.quiet != 0 || !warningWanted(kWarnWrap)) return;
  char text[128];  // "V1 OP V2 is EXACT, which wraps to V"
  char* o = putSigned(text, v1);
  *o++ = ' ';
  *o++ = *spelling(op);
  *o++ = ' ';
  o = putSigned(o, v2);
  o = putFixed(o, " is ");
  o = putSigned(o, exact);
  o = putFixed(o, ", which wraps to ");
  o = putSigned(o, static_cast<Value>(exact));
  say(kWarnWrap, at.line, at.column, std::string_view(text, static_cast<std::size_t>(o - text)));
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

bool fraction_next;  // the statements ended at a "." that a number's digits stand before
bool comment_end;    // at a "$" inside a comment, warned of already

void endOfSequence(Place& end) {
  end = here();
  by_dollar = dollarSymbol(cur);
  starts_statement = cur.symbol == SID || cur.symbol == SINPUT || cur.symbol == SPRINT;
  fraction_next = cur.symbol == SPERIOD && number_period;
  comment_end = by_dollar && dollarEndedComment(cur);
  if (comment_end) {
    // The comment after it, opened by the apostrophe meant to close this
    // one, is a knock-on of the same mistake.
    hushUnclosedComment();
    say(kWarnDollar, end.line, end.column,
        "the program ends at this '$', though it stands in a comment; write 'dollars' "
        "instead");
    return;
  }
  if (cur.symbol == SPERIOD || cur.symbol == SEOF) return;
  char sy[64], before[64], text[512];
  symbolText(cur, sy, sizeof sy);
  symbolText(prev, before, sizeof before);
  const char* name = cur.symbol == SID && cur.attr < tid.n ? tid.tab[cur.attr] : "";
  bool after_number = prev.symbol == SCONST && cur.symbol == SID;
  Text t(text, sizeof text);
  t << "the program ends at " << std::string_view(sy);
  if (after_number && nameEndsNumber(cur))
    t << ": a number is digits alone, so " << std::string_view(before)
      << " ends before it; write the number out";
  else if (after_number && (std::strcmp(name, "x") == 0 || std::strcmp(name, "X") == 0))
    t << ": 'x' is no operator; multiply with '*'";
  else if (after_number && std::strcmp(name, "mod") == 0)
    t << ": there is no 'mod'; a - a / b * b is the remainder";
  else if (std::uint64_t line, column; starts_statement && endBefore(cur, line, column))
    t << ", as no ';' stands before it; expected ';' after " << std::string_view(before)
      << " at line " << line << ", column " << column;
  else if (starts_statement)
    t << ", as no ';' stands before it; expected ';' after " << std::string_view(before);
  else
    t << ": only a ';' goes on from the statement before";
  say(kWarnEarlyEnd, end.line, end.column, t.view());
}

// The symbol after the program's end has been read: what the text holds after it.
void endOfProgram(Place end) {
  if (comment_end) return;
  if (fraction_next && cur.symbol == SCONST) {
    Place at = here();
    if (at.line == end.line && at.column == end.column + 1) {
      say(kWarnFraction, end.line, end.column,
          "the program ends at this '.': numbers have no fractions; use whole numbers, as in "
          "314 / 100");
      return;
    }
  }
  if (by_dollar && (cur.symbol != SEOF || dollarSymbol(cur)))
    say(kWarnDollar, end.line, end.column,
        "the program ends at this '$', as at a '.'; the text after it never runs");
  std::uint64_t line, column;
  if (starts_statement || !unreadStatement(cur, line, column)) return;
  char text[512];
  Text t(text, sizeof text);
  t << "the program ends before this, at line " << end.line << ", column " << end.column
    << "; this and the text after it never run";
  say(kWarnUnreadText, line, column, t.view());
}

}  // namespace

// Each hook is out of line: the grammar's own code stays as small as it is
// without warnings, and what is seldom needed costs a call.

namespace {

[[gnu::noinline]] void scannedSlowly(const Cursor& c) {
  number_period = c.symbol == SPERIOD && cur.symbol == SCONST && periodEndsNumber(c);
  prev = cur;
  cur = c;
  symbolWarnings(c);
  if (apostropheWarned()) muted = mute_pending = true;
}

}  // namespace

// Most symbols give the scanner nothing to look at, which is told without a
// call, so that they need no registers saved.
[[gnu::noinline]] void Warnings::scanned(const Cursor& c) {
  if (divisor_next) {
    here_level->by_zero = c.symbol == SCONST && ctab.tab[c.attr] == 0;
    divisor_next = false;
  }
  if (c.symbol == SPERIOD || !symbolQuiet(c)) return scannedSlowly(c);
  number_period = false;
  prev = cur;
  cur = c;
}

[[gnu::noinline]] void Warnings::enter(Rule r, const Cursor& c) {
  if (lost) return;
  if (r == kOperand) {
    if (c.symbol == SID && c.attr < tid.n && !given[c.attr]) unsetName();
  } else if (r == kExpr) {
    here_level->sumop = here_level->mulop = kNoOperator;
  } else if (r == kStat) {
    muted = mute_pending;
    mute_pending = false;
    startExpression();
    if (c.symbol == SINPUT) input_at = here();
  }
}

[[gnu::noinline]] NoMark Warnings::operatorAhead(const Cursor& c) {
  if (!lost) passOperator(c.symbol, true);
  return {};
}

// The check does no operation, so only a "/" needs its place, for a
// divisor that is the number 0, and only where one may follow.
[[gnu::noinline]] NoMark Check::operatorAhead(const Cursor& c) {
  if (!lost) passOperator(c.symbol, c.symbol == SDIV && zeroMayFollow(c));
  return {};
}

[[gnu::noinline]] void Warnings::operation(SYMBOLS op, const Mark&, Value v1, Value v2, Value) {
  if (lost) return;
  std::int32_t a = v1, b = v2;
  if (op == SADD) wrapped(here_level->sum_at, op, v1, v2, a + b);
  if (op == SSUB) wrapped(here_level->sum_at, op, v1, v2, a - b);
  if (op == SMUL) wrapped(here_level->mul_at, op, v1, v2, a * b);
}

// Without the memory for a deeper level the check cannot go on, and ends
// as it ends without memory at its start; a run goes on without warnings.
[[gnu::noinline]] void Warnings::openGroup(const Cursor&) {
  if (lost) return;
  Level* deeper = levelAt(depth + 1);
  if (deeper == nullptr) {
    noMemory(!checking);
    return;
  }
  const Level& outer = *here_level;
  ++depth;
  here_level = deeper;
  openGroupAt(here_level->group, outer.sumop, outer.mulop);
}

[[gnu::noinline]] void Warnings::groupDone() {
  if (lost) return;
  here_level = levelAt(--depth);
}

[[gnu::noinline]] void Warnings::closeGroup(const Cursor&, Value) {
  if (!lost) closeGroupAt();
}

[[gnu::noinline]] void Warnings::noOperand(const Cursor&) { missingOperand(); }

[[gnu::noinline]] void Warnings::afterName(const Cursor& c, std::uint16_t adr) {
  if (adr < tid.n && keywordInCase(tid.tab[adr]) != nullptr) muted = true;
  if (c.symbol != SASSIGN) notAssign(adr);
}

[[gnu::noinline]] void Warnings::afterInput(const Cursor& c) {
  if (c.symbol != SID) notAName();
  if (c.attr < kNames) given[c.attr] = true;
}

// Warnings held on a stream shared with the output go out at its line's end.
[[gnu::noinline]] void Warnings::assigned(std::uint16_t adr, Value) {
  given[adr] = true;
  outputLineEnded();
}

[[gnu::noinline]] void Warnings::input(std::uint16_t adr, bool read, Value v) {
  if (!read)
    notANumber(input_at, adr, v);
  else if (const char* digits = typedBeyond(); digits != nullptr)
    inputBeyond(adr, digits, v);
}

[[gnu::noinline]] void Warnings::sequenceEnded(const Cursor&) { endOfSequence(end_at); }

[[gnu::noinline]] void Warnings::programEnded(const Cursor&) { endOfProgram(end_at); }

[[gnu::noinline]] void Warnings::divideError(const Cursor&, Value, Value v2) {
  if (lost) ::divideError();
  divideErrorAt(here_level->mul_at.line, here_level->mul_at.column, v2 == 0);
}

[[gnu::noinline]] void Check::divideError(const Cursor&, Value, Value) {
  if (here_level->by_zero) divideByZero(here_level->mul_at);
}

bool holdWarnings(bool check) {
  checking = check;
  memo = {};
  return levelAt(0) != nullptr;
}

void noMemory(bool run) {
  if (!run) {
    writeError("tiny16: no memory for the check");
    endEarly(kExitIO);
  }
  writeError("tiny16: no memory for the warnings; running without them");
  static constexpr bool kNoneOff[kWarningKinds] = {};
  startWarnings(false, kNoneOff);
  warnScanning(false);
  lost = true;
}

void resetWarnings() {
  memo = {};
  depth = 0;
  here_level = pieces[0];
  divisor_next = false;
  input_at = end_at = {};
  by_dollar = starts_statement = false;
  lost = false;
  groups_closed = 0;
  for (bool& g : given) g = false;
  cur = prev = startCursor();
  number_period = fraction_next = comment_end = false;
  muted = mute_pending = false;
}
