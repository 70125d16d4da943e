// SPDX-License-Identifier: MIT
// Written for reading: one routine for each part of the grammar, one place
// that writes output, one that reads standard input, one way to end early.
#include "plain_interpreter.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "pieces.h"
#include "plain_scanner.h"

namespace {

constexpr std::size_t kMostVariables = 100;
constexpr int kRan = 0, kDivideError = 3, kLimitPassed = 4;

PlainRun run;        // what the run has done so far
PlainScanner scan;   // the symbols of the source
PieceStream input;   // standard input
std::size_t in_pos;  // the next byte of standard input
bool in_ended;       // its end has been read
Value mem[kMostVariables];
Value expr_res;     // the value of the expression last ended by ")"
std::size_t depth;  // "(" open in the current expression
std::size_t depth_bound;
std::jmp_buf run_end;

// ---- output, and the early ends ----

void put(const char* text) { run.out += text; }

// No frame between here and runPlain holds anything that must be destroyed.
[[noreturn]] void endEarly(int status, const char* message) {
  run.err += message;
  run.status = status;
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
void readNumber(Value& v) {
  while (isSpace(peekInput())) readInput();
  bool negative = peekInput() == '-';
  if (peekInput() == '-' || peekInput() == '+') readInput();
  if (!isDigit(peekInput())) return;
  std::uint16_t u = 0;
  while (isDigit(peekInput())) u = static_cast<std::uint16_t>(u * 10 + (readInput() - '0'));
  v = static_cast<Value>(negative ? -u : u);
}

// ---- symbols ----

SYMBOLS symbol() { return scan.symbol; }
std::uint16_t attr() { return scan.attr; }

// The next symbol; a limit that the scanner passes ends the run.
void next() {
  scan.getSymbol();
  if (!scan.limit.empty()) {
    run.err = scan.limit;
    endEarly(kLimitPassed, "\n");
  }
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

// ---- the grammar, each routine executing what it recognises ----

Value Expr();

// Operand = name | number | "(" Expr | ")" | .
Value Operand() {
  Value k = 0;  // no operand stands here: 0, and the symbol stays
  switch (symbol()) {
    case SID:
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
                      "tiny16:program.t16:%llu:%llu: expression nested too deeply "
                      "(limit is %zu)\n",
                      static_cast<unsigned long long>(scan.ch_line),
                      static_cast<unsigned long long>(scan.ch_column), depth_bound);
        endEarly(kLimitPassed, message);
      }
      next();
      k = Expr();
      --depth;
      break;
    case RPAIR:
      k = expr_res;
      next();
      break;
    default:
      break;
  }
  return k;
}

// Mul = Operand { ("*" | "/") Operand }
Value Mul() {
  Value v1 = Operand();
  while (symbol() == SMUL || symbol() == SDIV) {
    SYMBOLS sy = symbol();
    next();
    Value v2 = Operand();
    if (sy == SMUL) {
      v1 = static_cast<Value>(v1 * v2);
    } else {
      if (v2 == 0 || (v1 == -32768 && v2 == -1)) endEarly(kDivideError, "Divide error\r\n");
      v1 = static_cast<Value>(v1 / v2);
    }
  }
  return v1;
}

// Sum = Mul { ("+" | "-") Mul }
Value Sum() {
  Value v1 = Mul();
  while (symbol() == SADD || symbol() == SSUB) {
    SYMBOLS sy = symbol();
    next();
    Value v2 = Mul();
    v1 = static_cast<Value>(sy == SADD ? v1 + v2 : v1 - v2);
  }
  return v1;
}

// Expr = Sum { Sum }
// A further Sum comes only where a ")" ended the one before: the ")" parks
// the value in expr_res and then stands as the first operand of the next.
Value Expr() {
  Value v1 = Sum();
  while (symbol() == RPAIR) {
    expr_res = v1;
    v1 = Sum();
  }
  return v1;
}

// Stat = name any Expr | "input" any | "print" Expr | .
void Stat() {
  switch (symbol()) {
    case SID: {
      std::uint16_t adr = attr();
      next();  // the "=", or whatever stands there
      next();
      mem[adr] = Expr();
      putVariable(adr);
      put("] = ");
      putNumber(mem[adr]);
      put("\n");
      break;
    }
    case SINPUT:
      put("INPUT ");
      next();  // the name, or whatever stands there
      putVariable(attr());
      put("] : ");
      readNumber(mem[attr()]);
      next();
      break;
    case SPRINT:
      put("PRINT ");
      next();
      putNumber(Expr());
      put("\n");
      break;
    default:
      break;
  }
}

// StatSeq = Stat { ";" Stat }
void StatSeq() {
  Stat();
  while (symbol() == SSEMICOLON) {
    next();
    Stat();
  }
}

// Program = StatSeq any
void Program() {
  StatSeq();
  next();
  put("STOP\n");
}

// The run to its end: two empty lines, then the pause reads carriage
// returns and one character more.
void wholeRun() {
  next();
  Program();
  put("\n\n");
  int c;
  do c = readInput();
  while (c == '\r');
  readInput();
  run.status = kRan;
}

}  // namespace

PlainRun runPlain(std::string_view source, unsigned source_cut, std::string_view in,
                  unsigned input_cut, std::size_t nesting_bound) {
  run = {};
  scan = PlainScanner(source, source_cut, noteSourceRead);
  input = PieceStream(in, input_cut);
  in_pos = 0;
  in_ended = false;
  for (Value& v : mem) v = 0;
  expr_res = 0;
  depth = 0;
  depth_bound = nesting_bound;
  if (setjmp(run_end) == 0) wholeRun();
  return run;
}
