// SPDX-License-Identifier: MIT
// Written for reading: one routine for each part of the grammar, one place
// that writes output, one that reads standard input, one way to end early.
#include "plain_interpreter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pieces.h"
#include "plain_scanner.h"
#include "warnings/warning_kinds.h"

namespace {

constexpr std::size_t kMostVariables = 100;
constexpr int kRan = 0, kDivideError = 3, kLimitPassed = 4;

PlainRun run;        // what the run has done so far
PlainScanner scan;   // the symbols of the source
PieceStream input;   // standard input
std::size_t in_pos;  // the next byte of standard input
bool in_ended;       // its end has been read
Value mem[kMostVariables];
bool given[kMostVariables];  // assigned or input to, or warned of as read without
Value expr_res;              // the value of the expression last ended by ")"
std::size_t depth;           // "(" open in the current expression
std::size_t depth_bound;
std::jmp_buf run_end;

// ---- warnings: none where the last one stands ----

bool warnings_on;
std::uint64_t last_line, last_column;  // of the last warning, 0 before any

// What only a run sees, and a Ctrl-Z's warning, are not counted as the last.
void warnAlways(std::uint64_t line, std::uint64_t column, const char* kind,
                const std::string& text) {
  if (!warnings_on) return;
  std::size_t k = 0;
  while (k < kWarningKinds && std::string_view(kind) != kWarningTable[k].name) ++k;
  if (k == kWarningKinds || takesPlace(k)) {
    if (line == last_line && column == last_column) return;
    last_line = line;
    last_column = column;
  }
  run.warnings.push_back(std::to_string(line) + ":" + std::to_string(column) + " " + kind);
  run.warned_after.push_back(run.out.size());
  run.texts.push_back(text);
}

// In a statement that begins with a keyword in upper case, what follows from
// that is not warned of, up to the next statement; the scanner's warnings are.
bool muted;
bool mute_pending;  // a warning before the statement began mutes it too

void warn(std::uint64_t line, std::uint64_t column, const char* kind,
          const std::string& text = "") {
  if (!muted) warnAlways(line, column, kind, text);
}

bool keywordInCase(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower != name && (lower == "input" || lower == "print");
}

void warnAtSymbol(const char* kind, const std::string& text = "");

// The usual reading pairs each ")" with the last "(" open; where what follows
// it, up to the end of the expression, would have waited for the operator
// before its "(", the group warns.
struct OpenGroup {
  std::uint64_t line, column;
  char before;  // the operator in front of the "(", 0 for none
  // The groups closed inside it, with the operator in front of each.
  std::vector<OpenGroup> closed;
};
std::vector<OpenGroup> groups;  // groups[0]: the whole expression

void startExpression() {
  groups.clear();
  groups.push_back({});
}

// Does the operator op, after a group, go inside it where the usual reading
// would not? After "/" any operator does, after "*" all but "*", after "-"
// "+" and "-"; after "+" and at the start none.
bool takesIn(char before, char op) {
  if (before == '/') return true;
  if (before == '*') return op != '*';
  if (before == '-') return op == '+' || op == '-';
  return false;
}

void operatorAtLevel(char op) {
  if (!warnings_on) return;
  std::vector<OpenGroup>& closed = groups.back().closed;
  std::vector<OpenGroup> kept;
  for (const OpenGroup& g : closed) {
    if (takesIn(g.before, op))
      warn(g.line, g.column, "group",
           std::string("the '") + op + "' after this group is done inside it, before the '" +
               g.before + "' in front of it; to do it after, put the group in a variable first");
    else
      kept.push_back(g);
  }
  closed = kept;
}

// ---- the trace, as --trace=json writes it: one object a line ----

bool tracing;
std::size_t out_shown;  // bytes of the output that an output event has carried

std::string json(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (c == '\n') {
      q += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned char>(c));
      q += e;
    } else {
      q += c;
    }
  }
  return q + "\"";
}
std::string number(long long v) { return std::to_string(v); }

// The output written since the last event goes first, in pieces of 1024 bytes.
void showOutput() {
  for (; out_shown < run.out.size();
       out_shown += std::min<std::size_t>(1024, run.out.size() - out_shown))
    run.err += "{\"event\":\"output\",\"text\":" + json(run.out.substr(out_shown, 1024)) + "}\n";
}

// The fields of an event are made only for a trace.
template <typename Fields>
void event(Fields fields) {
  if (!tracing) return;
  showOutput();
  run.err += "{\"event\":" + fields() + "}\n";
}

std::string spanFields(std::size_t offset, std::size_t end) {
  return ",\"offset\":" + number(static_cast<long long>(offset)) +
         ",\"end\":" + number(static_cast<long long>(end));
}

const char* const kRuleNames[] = {"Program", "StatSeq", "Stat", "Expr", "Mul", "Operand"};
enum PlainRule { kProgram, kStatSeq, kStat, kExpr, kMul, kOperand };

// ---- output, and the early ends ----

void put(const char* text) { run.out += text; }

// The jump skips every frame between here and runPlain, and no destructor
// runs: none of them may hold what must be freed, such as a std::string,
// when it calls what may end the run (next, Operand, Mul and the routines
// that call them). Strings are kept in routines that return first. With the
// trace, the message is an event.
[[noreturn]] void endEarly(int status, const char* message) {
  if (!tracing) run.err += message;
  run.status = status;
  event([&] { return json("end") + ",\"status\":" + number(status); });
  std::longjmp(run_end, 1);
}

// ---- reading: every read is noted with the output written before it ----

void noteSourceRead(std::size_t got) { run.reads.push_back({false, run.out.size(), got}); }

// The next byte of standard input without taking it, -1 at its end.
int peekInput() {
  if (in_pos == input.delivered && !in_ended) {
    std::size_t got = input.take();
    run.reads.push_back({true, run.out.size(), got});
    in_ended = got == 0;
  }
  return in_pos == input.delivered ? -1 : static_cast<unsigned char>(input.text[in_pos]);
}

int readInput() {
  int c = peekInput();
  if (c >= 0) ++in_pos;
  return c;
}

bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A number as scanf("%d") reads one: white space passed over, a sign, the
// digits, of which the low 16 bits count. Without a digit the variable keeps
// its value and the character that stopped the read stays for the next.
// beyond: the number lies outside -32768 to 32767.
// typed: the sign and at most 20 characters of it, then "..." if more.
bool readNumber(Value& v, bool& beyond, std::string& typed) {
  while (isSpace(peekInput())) readInput();
  bool negative = peekInput() == '-';
  if (peekInput() == '-' || peekInput() == '+') readInput();
  if (!isDigit(peekInput())) return false;
  std::uint16_t u = 0;
  std::uint64_t exact = 0;  // up to 40000, past which it is beyond anyway
  typed = negative ? "-" : "";
  bool cut = false;
  while (isDigit(peekInput())) {
    int d = readInput() - '0';
    if (typed.size() < 20)
      typed += static_cast<char>('0' + d);
    else
      cut = true;
    u = static_cast<std::uint16_t>(u * 10 + d);
    exact = exact * 10 + static_cast<std::uint64_t>(d);
    if (exact > 40000) exact = 40000;
  }
  beyond = exact > (negative ? 32768u : 32767u);
#if TINY16_PLAIN_FAULT == 6  // a number typed past 16 bits saturates
  if (beyond) u = negative ? 32768u : 32767u;
#endif
  if (cut) typed += "...";
  v = static_cast<Value>(negative ? -u : u);
  return true;
}

// ---- symbols ----

SYMBOLS symbol() { return scan.symbol; }
std::uint16_t attr() { return scan.attr; }

std::string variableFields(std::uint16_t adr) {
  return ",\"name\":" + json(adr < scan.names.size() ? scan.names[adr] : "") +
         ",\"index\":" + number(adr);
}

std::string placeFields() {
  return ",\"line\":" + number(static_cast<long long>(scan.sym_line)) +
         ",\"column\":" + number(static_cast<long long>(scan.sym_column));
}

std::size_t before_end;  // the end of the symbol before the current one
constexpr std::size_t kNoGroup = ~std::size_t{0};
std::size_t group_from = kNoGroup;  // the "(" of the group whose Expr comes next
std::size_t stat_start;             // the first byte of the statement going on

// A divide error has the bytes of its "/" too.
constexpr std::size_t kNoSpan = ~std::size_t{0};
[[gnu::noinline]] void errorEvent(std::uint64_t line, std::uint64_t column, const std::string& text,
                                  std::size_t offset = kNoSpan, std::size_t end = kNoSpan) {
  event([&] {
    return json("error") + ",\"line\":" + number(static_cast<long long>(line)) +
           ",\"column\":" + number(static_cast<long long>(column)) +
           (offset == kNoSpan ? "" : spanFields(offset, end)) + ",\"text\":" + json(text);
  });
}

// Kept out of the grammar routines, so that each "(" costs the stack it did.
[[gnu::noinline]] void enter(PlainRule r) {
  event([&] {
    return json("enter") + ",\"rule\":" + json(kRuleNames[r]) + placeFields() +
           ",\"offset\":" + number(static_cast<long long>(scan.sym_offset));
  });
}
[[gnu::noinline]] void leave(PlainRule r) {
  event([&] { return json("leave") + ",\"rule\":" + json(kRuleNames[r]); });
}
[[gnu::noinline]] Value leave(PlainRule r, Value v) {
  event([&] {
    return json("leave") + ",\"rule\":" + json(kRuleNames[r]) + ",\"value\":" + number(v);
  });
  return v;
}

// An operator about to be passed: its place, for a result that wraps, unless
// a warning stands there already.
struct OperatorAt {
  std::uint64_t line, column;
  bool quiet;
  std::size_t offset;
};

[[gnu::noinline]] void divideErrorEvent(const OperatorAt& at) {
  errorEvent(at.line, at.column, "Divide error", at.offset, at.offset + 1);
}

// The value of v1 op v2 in 16 bits, from the exact one.
[[gnu::noinline]] Value operation(const OperatorAt& at, char op, Value v1, Value v2, int exact) {
  auto v = static_cast<Value>(exact);
  event([&] {
    return json("operation") + ",\"operator\":" + json(std::string(1, op)) +
           ",\"left\":" + number(v1) + ",\"right\":" + number(v2) + ",\"value\":" + number(v) +
           ",\"line\":" + number(static_cast<long long>(at.line)) +
           ",\"column\":" + number(static_cast<long long>(at.column)) +
           ",\"offset\":" + number(static_cast<long long>(at.offset)) +
           (exact != v ? ",\"wrapped\":true" : "");
  });
  return v;
}

const char* const kSymbolNames[] = {"SID",     "SCONST", "LPAIR",  "RPAIR", "SASSIGN",
                                    "SADD",    "SSUB",   "SMUL",   "SDIV",  "SSEMICOLON",
                                    "SPERIOD", "SEOF",   "SINPUT", "SPRINT"};

// The next symbol; a limit that the scanner passes ends the run.
void next() {
  before_end = scan.sym_end;
  scan.getSymbol();
  if (scan.apostrophe_seen) {
    scan.apostrophe_seen = false;
    muted = mute_pending = true;
  }
  if (!scan.limit.empty()) {
    if (tracing) errorEvent(scan.limit_line, scan.limit_column, scan.limit);
    run.err += tracing ? "" : scan.limit;
    endEarly(kLimitPassed, "\n");
  }
  if (!tracing) return;
  event([&] {
    std::string fields = json("symbol") + ",\"symbol\":" + json(kSymbolNames[symbol()]);
    if (symbol() == SID) fields += variableFields(attr());
    if (symbol() == SCONST)
      fields += ",\"index\":" + number(attr()) + ",\"value\":" + number(scan.constants[attr()]);
    fields += placeFields() + spanFields(scan.sym_offset, scan.sym_end);
    if (scan.sym_repeated) fields += ",\"repeated\":true";
    return fields;
  });
}

// "name[index", with which an assignment line and a prompt begin; the name
// of an index that no name has yet is empty.
void putVariable(std::uint16_t adr) {
  char text[32];
  const char* name = adr < scan.names.size() ? scan.names[adr].c_str() : "";
  std::snprintf(text, sizeof text, "%s[%d", name, adr);
  put(text);
}

void putNumber(Value v) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", v);
  put(text);
}

void warnAtSymbol(const char* kind, const std::string& text) {
  warn(scan.sym_line, scan.sym_column, kind, text);
}

void warnFromScanner(std::uint64_t line, std::uint64_t column, const char* kind,
                     const std::string& text) {
  warnAlways(line, column, kind, text);
}

// ---- the words of the warnings ----

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A variable as a warning names it: by its name, or as the output shows it.
std::string variableText(std::uint16_t adr) {
  if (adr < scan.names.size()) return quoted(scan.names[adr]);
  return "the nameless variable that the output shows as '[" + std::to_string(adr) + "]'";
}

// The current symbol as a warning names it.
std::string symbolText() {
  static constexpr const char* kSpelt[] = {"",  "",  "(", ")", "=", "+",     "-",
                                           "*", "/", ";", ".", "$", "input", "print"};
  switch (symbol()) {
    case SID:
      return attr() < scan.names.size()
                 ? quoted(scan.names[attr()])
                 : "a nameless variable, '[" + std::to_string(attr()) + "]' in the output";
    case SCONST:
      return quoted(std::to_string(scan.constants[attr()]));
    case SEOF:
      return scan.sym_dollar ? "'$'" : "the end of the text";
    default:
      return quoted(kSpelt[symbol()]);
  }
}

// Names that differ by case alone, or, three letters long or more, by one
// letter added, dropped or changed.
bool similar(const std::string& a, const std::string& b) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c | 0x20);
    return s;
  };
  if (lower(a) == lower(b)) return true;
  if (a.size() < 3 || b.size() < 3) return false;
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return a.substr(i + 1) == b.substr(i + 1);
  if (a.size() + 1 == b.size()) return a.substr(i) == b.substr(i + 1);
  if (b.size() + 1 == a.size()) return a.substr(i + 1) == b.substr(i);
  return false;
}

std::string unsetText(std::uint16_t adr) {
  const std::string& name = scan.names[adr];
  for (std::size_t k = 0; k < scan.names.size(); ++k)
    if (k != adr && given[k] && similar(name, scan.names[k]))
      return quoted(name) + " has no value yet, so it reads as 0; did you mean " +
             quoted(scan.names[k]) + "?";
  return quoted(name) + " has no value yet, so it reads as 0; assign or input it first";
}

// No operand where one is expected; mulop is the operator before it, if
// "*" or "/".
std::string missingText(char mulop) {
  std::string sy = symbolText();
  if (symbol() == SEOF) return "the text ends where an operand belongs; it counts as 0";
  if (symbol() == SMUL && mulop == '*')
    return "an operand is missing before " + sy +
           "; it counts as 0 (there is no '**': a power is a product, as in a * a)";
  if (symbol() == SDIV && mulop == '/')
    return "an operand is missing before " + sy +
           "; it counts as 0 ('//' begins no comment: a comment stands between apostrophes)";
  if (symbol() == SSUB || symbol() == SADD)
    return "an operand is missing before " + sy + "; it counts as 0 (there is no sign of a number)";
  return "an operand is missing before " + sy + "; it counts as 0";
}

// ---- the grammar, each routine executing what it recognises ----

// The trace's events of Operand and Mul, kept out of them, so that each "("
// costs the stack it did.
[[gnu::noinline]] void nestingError(const char* message) {
  errorEvent(scan.ch_line, scan.ch_column, std::string(message, std::strlen(message) - 1));
}

[[gnu::noinline]] void readBack(Value k) {
  event([&] {
    return json("readback") + ",\"value\":" + number(k) + placeFields() +
           spanFields(scan.sym_offset, scan.sym_end);
  });
}

Value Expr();

// Operand = name | number | "(" Expr | ")" | .
// sumop and mulop: the operators in front of it, for the warnings.
Value Operand(char sumop, char mulop) {
  enter(kOperand);
  Value k = 0;  // no operand stands here: 0, and the symbol stays
  switch (symbol()) {
    case SID:
      // A name read before anything was assigned or input to it.
      if (warnings_on && attr() < scan.names.size() && !given[attr()]) {
        warnAtSymbol("unset", unsetText(attr()));
        given[attr()] = true;
      }
      k = mem[attr()];
      next();
      break;
    case SCONST:
      k = scan.constants[attr()];
      next();
      break;
    case LPAIR:
      // Past the bound, the message names the "(", or the unknown character
      // that delivered it once more: the last character read.
      if (++depth > depth_bound) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "program.t16:%llu:%llu: error: expression nested too deeply "
                      "(limit is %zu)\n",
                      static_cast<unsigned long long>(scan.ch_line),
                      static_cast<unsigned long long>(scan.ch_column), depth_bound);
        if (tracing) nestingError(message);
        endEarly(kLimitPassed, message);
      }
      if (warnings_on)
        groups.push_back({scan.sym_line, scan.sym_column, mulop != 0 ? mulop : sumop, {}});
      group_from = scan.sym_offset;
      next();
      k = Expr();
      --depth;
      break;
    case RPAIR:
      if (warnings_on) {
        if (groups.size() == 1) {
          warnAtSymbol("stray-paren",
                       "this ')' has no '(' open; it stands for the value of the group last "
                       "ended by ')'");
        } else {
          // What waited inside it waits on around it, and so does it.
          OpenGroup g = groups.back();
          groups.pop_back();
          std::vector<OpenGroup>& around = groups.back().closed;
          around.insert(around.end(), g.closed.begin(), g.closed.end());
          if (g.before == '/' || g.before == '*' || g.before == '-') {
            g.closed.clear();
            around.push_back(g);
          }
        }
      }
      k = expr_res;
      readBack(k);
      next();
      break;
    default:
      // At "=", "input", "print" and "$" the program ends, and says so there.
      if (symbol() != SASSIGN && symbol() != SINPUT && symbol() != SPRINT && !scan.sym_dollar)
        warnAtSymbol("missing-operand", missingText(mulop));
      break;
  }
  return leave(kOperand, k);
}

OperatorAt operatorAt(char op) {
  OperatorAt at{scan.sym_line, scan.sym_column, false, scan.sym_offset};
  at.quiet = at.line == last_line && at.column == last_column;
  operatorAtLevel(op);
  return at;
}

void checkWrap(const OperatorAt& at, Value v1, char op, Value v2, int exact) {
  if (!at.quiet && (exact < -32768 || exact > 32767))
    warn(at.line, at.column, "wrap",
         std::to_string(v1) + " " + op + " " + std::to_string(v2) + " is " + std::to_string(exact) +
             ", which wraps to " + std::to_string(static_cast<Value>(exact)));
}

// Mul = Operand { ("*" | "/") Operand }
Value Mul(char sumop) {
  enter(kMul);
  Value v1 = Operand(sumop, 0);
  while (symbol() == SMUL || symbol() == SDIV) {
    SYMBOLS sy = symbol();
    OperatorAt at = operatorAt(sy == SMUL ? '*' : '/');
    next();
    Value v2 = Operand(sumop, sy == SMUL ? '*' : '/');
    if (sy == SMUL) {
      checkWrap(at, v1, '*', v2, v1 * v2);
      v1 = operation(at, '*', v1, v2, v1 * v2);
    } else {
      if (v2 == 0 || (v1 == -32768 && v2 == -1)) {
        if (warnings_on) {
          run.warnings.push_back(std::to_string(at.line) + ":" + std::to_string(at.column) +
                                 " note");
          run.warned_after.push_back(run.out.size());
          run.texts.push_back(v2 == 0 ? "the divisor of this '/' is 0"
                                      : "-32768 / -1 is 32768, which has no 16-bit value");
        }
        if (tracing) divideErrorEvent(at);
        endEarly(kDivideError, "Divide error\r\n");
      }
#if TINY16_PLAIN_FAULT == 5  // a quotient rounded down, not toward zero
      if ((v1 % v2 != 0) && ((v1 < 0) != (v2 < 0))) v1 = static_cast<Value>(v1 - v2);
#endif
      v1 = operation(at, '/', v1, v2, v1 / v2);
    }
  }
  return leave(kMul, v1);
}

// Sum = Mul { ("+" | "-") Mul }
Value Sum() {
  Value v1 = Mul(0);
  while (symbol() == SADD || symbol() == SSUB) {
    SYMBOLS sy = symbol();
    OperatorAt at = operatorAt(sy == SADD ? '+' : '-');
    next();
    Value v2 = Mul(sy == SADD ? '+' : '-');
    checkWrap(at, v1, sy == SADD ? '+' : '-', v2, sy == SADD ? v1 + v2 : v1 - v2);
    v1 = operation(at, sy == SADD ? '+' : '-', v1, v2, sy == SADD ? v1 + v2 : v1 - v2);
  }
  return v1;
}

[[gnu::noinline]] void parked(Value v, std::size_t start) {
  event(
      [&] { return json("group") + ",\"value\":" + number(v) + spanFields(start, scan.sym_end); });
}

// Expr = Sum [")" Expr]
// A ")" after the sum parks its value in expr_res and then stands as the
// first operand of a fresh Expr. Such Exprs are taken in a loop here, as
// groups in a row would nest too deeply for the stack, and each is left as
// it would be had it been called.
Value Expr() {
  enter(kExpr);
  // A group stands from its "(", an Expr that a ")" begins from that ")".
  std::size_t start = group_from != kNoGroup ? group_from : scan.sym_offset;
  group_from = kNoGroup;
  Value v1 = Sum();
  std::size_t fresh = 0;
  while (symbol() == RPAIR) {
#if TINY16_PLAIN_FAULT != 1  // the group's value never parked
    expr_res = v1;
#endif
    parked(v1, start);
    start = scan.sym_offset;
    enter(kExpr);
    ++fresh;
    v1 = Sum();
  }
  for (; fresh > 0; --fresh) leave(kExpr, v1);
  return leave(kExpr, v1);
}

// The number an input reads into the variable at adr; line and column: the
// place of its "input". What is typed is kept here, and freed before the
// next symbol, which may end the run.
void inputNumber(std::uint16_t adr, std::uint64_t line, std::uint64_t column) {
  bool beyond = false;
  std::string typed;
  bool read = readNumber(mem[adr], beyond, typed);
  if (!read)
    warn(line, column, "not-a-number",
         std::string(peekInput() < 0 ? "standard input has ended"
                                     : "what was typed is not a number") +
             "; " + variableText(adr) + " keeps its value, " + std::to_string(mem[adr]));
  else if (beyond)
    warn(line, column, "input-wrap",
         "the number typed, " + typed + ", is past -32768 to 32767; " + variableText(adr) +
             " gets its low 16 bits, " + std::to_string(mem[adr]));
  event([&] {
    return json("input") + variableFields(adr) +
           (read ? ",\"value\":" + number(mem[adr]) : std::string(",\"read\":false")) +
           spanFields(stat_start, scan.sym_end);
  });
}

// Stat = name any Expr | "input" any | "print" Expr | .
void Stat() {
  enter(kStat);
  stat_start = scan.sym_offset;
  muted = mute_pending;
  mute_pending = false;
  switch (symbol()) {
    case SID: {
      std::uint16_t adr = attr();
      next();  // the "=", or whatever stands there
      if (adr < scan.names.size() && keywordInCase(scan.names[adr])) muted = true;
      if (symbol() == SASSIGN)
        ;
      else if (scan.sym_dollar)
        warnAtSymbol("dollar", "this '$' is passed over as the '=' of the assignment to " +
                                   variableText(adr) + ", and the text goes on after it");
      else if (symbol() == SEOF)
        warnAtSymbol("assign", "the text ends where the '=' of the assignment to " +
                                   variableText(adr) + " belongs");
      else
        warnAtSymbol("assign", symbolText() + " is passed over as the '=' of the assignment to " +
                                   variableText(adr));
      next();
      if (warnings_on) startExpression();
      mem[adr] = Expr();
      given[adr] = true;
      putVariable(adr);
      put("] = ");
      putNumber(mem[adr]);
      put("\n");
      event([&] {
        return json("assign") + variableFields(adr) + ",\"value\":" + number(mem[adr]) +
               spanFields(stat_start, before_end);
      });
      break;
    }
    case SINPUT: {
      std::uint64_t line = scan.sym_line, column = scan.sym_column;
      put("INPUT ");
      next();  // the name, or whatever stands there
      if (symbol() == SID)
        ;
      else if (scan.sym_dollar)
        warnAtSymbol("dollar",
                     "this '$' is passed over as the name of the input, which reads "
                     "into " +
                         variableText(attr()) + "; the text goes on after it");
      else if (symbol() == SEOF)
        warnAtSymbol("input-name",
                     "the text ends after 'input'; it reads into " + variableText(attr()));
      else
        warnAtSymbol("input-name", symbolText() + " is not a name; this input reads into " +
                                       variableText(attr()));
      given[attr()] = true;
      putVariable(attr());
      put("] : ");
      inputNumber(attr(), line, column);
      next();
      break;
    }
    case SPRINT:
      put("PRINT ");
      next();
      if (warnings_on) startExpression();
      {
        Value v = Expr();
        putNumber(v);
        put("\n");
        event([&] {
          return json("print") + ",\"value\":" + number(v) + spanFields(stat_start, before_end);
        });
      }
      break;
    default:
      break;
  }
  leave(kStat);
}

// StatSeq = Stat { ";" Stat }
void StatSeq() {
  enter(kStatSeq);
  Stat();
  while (symbol() == SSEMICOLON) {
    next();
    Stat();
  }
  leave(kStatSeq);
}

// The first letter outside a comment from where the scanner stands, up to
// the end of the text or a Ctrl-Z, in a file's text.
bool letterAfter(std::uint64_t& line, std::uint64_t& column) {
  if (scan.ended || !scan.look_ahead) return false;
  std::string_view text = scan.text.text;
  bool inside = false;
  for (std::size_t i = scan.geton ? scan.pos : scan.ch_pos; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1a) return false;
    if (inside) {
      inside = c != '\'' && c != '$';
    } else if (c == '\'') {
      inside = true;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      scan.placeAt(i, line, column);
      return true;
    }
  }
  return false;
}

// Program = StatSeq any
void Program() {
  enter(kProgram);
  StatSeq();
  std::uint64_t end_line = scan.sym_line, end_column = scan.sym_column;
  bool by_dollar = scan.sym_dollar;
  bool starts = symbol() == SID || symbol() == SINPUT || symbol() == SPRINT;
  bool number_period = symbol() == SPERIOD && scan.number_period;
  // A "$" in a comment ends the program, and the comment that the apostrophe
  // meant to close it opens is its knock-on.
  bool in_comment = by_dollar && scan.comment_dollar;
  if (in_comment) {
    warnAtSymbol("dollar",
                 "the program ends at this '$', though it stands in a comment; write 'dollars' "
                 "instead");
    scan.hush_unclosed = true;
  }
  if (symbol() != SPERIOD && symbol() != SEOF && !in_comment) warnAtSymbol("early-end");
  next();
  if (in_comment) {
    put("STOP\n");
    leave(kProgram);
    return;
  }
  // A "." between digits: a number with a fraction, as the person meant it.
  if (number_period && symbol() == SCONST && scan.sym_line == end_line &&
      scan.sym_column == end_column + 1) {
    warn(end_line, end_column, "fraction",
         "the program ends at this '.': numbers have no fractions; use whole numbers, as in "
         "314 / 100");
    put("STOP\n");
    leave(kProgram);
    return;
  }
  if (by_dollar && (symbol() != SEOF || scan.sym_dollar))
    warn(end_line, end_column, "dollar",
         "the program ends at this '$', as at a '.'; the text after it never runs");
  const std::string unread = "the program ends before this, at line " + std::to_string(end_line) +
                             ", column " + std::to_string(end_column) +
                             "; this and the text after it never run";
  std::uint64_t line, column;
  if (!starts) {
    if (symbol() == SID || symbol() == SINPUT || symbol() == SPRINT)
      warnAtSymbol("unread-text", unread);
    else if (letterAfter(line, column))
      warn(line, column, "unread-text", unread);
  }
  put("STOP\n");
  leave(kProgram);
}

// The run to its end: two empty lines, then the pause reads carriage
// returns and one character more.
void wholeRun() {
  event([&] {
    return json("trace") + ",\"version\":2,\"mode\":\"run\",\"tiny16\":\"" TINY16_VERSION "\"";
  });
  next();
  Program();
  put("\n\n");
  int c;
  do c = readInput();
  while (c == '\r');
  readInput();
  run.status = kRan;
  event([&] { return json("end") + ",\"status\":" + number(kRan); });
}

}  // namespace

PlainRun runPlain(std::string_view source, unsigned source_cut, std::string_view in,
                  unsigned input_cut, std::size_t nesting_bound, bool warnings, bool look_ahead,
                  bool trace) {
  run = {};
  tracing = trace;
  out_shown = 0;
  before_end = stat_start = 0;
  group_from = kNoGroup;
  scan = PlainScanner(source, source_cut, noteSourceRead);
  warnings_on = warnings;
  last_line = last_column = 0;
  if (warnings) scan.warn = warnFromScanner;
  scan.look_ahead = look_ahead;
  startExpression();
  input = PieceStream(in, input_cut);
  in_pos = 0;
  in_ended = false;
  for (Value& v : mem) v = 0;
  for (bool& g : given) g = false;
  muted = mute_pending = false;
  expr_res = 0;
  depth = 0;
  depth_bound = nesting_bound;
  if (setjmp(run_end) == 0) wholeRun();
  return run;
}
