// SPDX-License-Identifier: MIT
#include "trace/trace.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "scanner/scanner.h"
#include "scanner/source.h"

namespace {

TraceForm form;
std::uint64_t depth;  // routines entered and not yet left
char sym_place[64];   // ",\"line\":L,\"column\":C" or " at L:C" of the current symbol
std::size_t sym_place_n;

constexpr std::string_view kRuleNames[] = {"Program", "StatSeq", "Stat", "Expr", "Mul", "Operand"};
constexpr std::string_view kSymbolNames[] = {"SID",     "SCONST", "LPAIR",  "RPAIR", "SASSIGN",
                                             "SADD",    "SSUB",   "SMUL",   "SDIV",  "SSEMICOLON",
                                             "SPERIOD", "SEOF",   "SINPUT", "SPRINT"};
constexpr std::uint64_t kPlusesShown = 32;  // deeper, the depth is written as a number

// One line of the trace, made in place and handed to standard error whole.
struct Line {
  char text[256];
  std::size_t n = 0;

  Line& operator<<(std::string_view s) {
    std::size_t k = s.size() < sizeof text - n ? s.size() : sizeof text - n;
    std::memcpy(text + n, s.data(), k);
    n += k;
    return *this;
  }
  Line& operator<<(char c) { return *this << std::string_view(&c, 1); }
  Line& operator<<(std::int64_t v) {
    char digits[24];
    std::size_t k = sizeof digits;
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do digits[--k] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    if (v < 0) digits[--k] = '-';
    return *this << std::string_view(digits + k, sizeof digits - k);
  }
  Line& operator<<(Value v) { return *this << std::int64_t{v}; }
  Line& operator<<(std::uint64_t v) { return *this << static_cast<std::int64_t>(v); }
  Line& operator<<(std::uint16_t v) { return *this << std::int64_t{v}; }
  Line& operator<<(int v) { return *this << std::int64_t{v}; }
  template <std::size_t N>
  Line& operator<<(const char (&s)[N]) {
    return *this << std::string_view(s, N - 1);
  }
  Line& operator<<(const char* s) { return *this << std::string_view(s); }

  void out() {
    *this << '\n';
    putError(std::string_view(text, n));
  }
};

bool json() { return form == TraceForm::kJson; }

// A line of the text form begins with the depth, as a shell's trace does.
Line textLine() {
  Line l;
  std::uint64_t pluses = depth + 1;
  if (pluses <= kPlusesShown) {
    char plus[kPlusesShown];
    std::memset(plus, '+', sizeof plus);
    l << std::string_view(plus, static_cast<std::size_t>(pluses));
  } else {
    l << '+' << pluses << '+';
  }
  l << ' ';
  return l;
}

Line event(std::string_view name) {
  Line l;
  l << "{\"event\":\"" << name << '"';
  return l;
}

const char* nameOf(std::uint16_t adr) { return adr < tid.n ? tid.tab[adr] : ""; }

// The current symbol's place, worked out and written once, when it is taken.
void takePlace(Cursor c) {
  std::uint64_t line, column;
  symbolPlace(c, line, column);
  Line l;
  if (json())
    l << ",\"line\":" << line << ",\"column\":" << column;
  else
    l << " at " << line << ':' << column;
  std::memcpy(sym_place, l.text, l.n);
  sym_place_n = l.n;
}

void place(Line& l) { l << std::string_view(sym_place, sym_place_n); }

void variable(Line& l, std::uint16_t adr) {
  if (json())
    l << ",\"name\":\"" << nameOf(adr) << "\",\"index\":" << adr;
  else
    l << nameOf(adr) << '[' << adr << ']';
}

void endWatched(int status) { endTrace(status); }

}  // namespace

[[gnu::noinline]] void Trace::scanned(const Cursor& c) {
  takePlace(c);
  bool repeated = symbolRepeated(c);
  SYMBOLS symbol = c.symbol;
  std::uint16_t attr = c.attr;
  if (json()) {
    Line l = event("symbol");
    l << ",\"symbol\":\"" << kSymbolNames[symbol] << '"';
    if (symbol == SID) variable(l, attr);
    if (symbol == SCONST) l << ",\"index\":" << attr << ",\"value\":" << ctab.tab[attr];
    place(l);
    if (repeated) l << ",\"repeated\":true";
    (l << '}').out();
    return;
  }
  Line l = textLine();
  l << "symbol ";
  if (symbol == SID && attr >= tid.n)
    l << "(a name not entered yet)";
  else if (symbol == SID)
    l << nameOf(attr);
  else if (symbol == SCONST)
    l << ctab.tab[attr];
  else if (symbol == SEOF && atTextEnd(c))
    l << "(the end of the text)";
  else
    l << spelling(symbol);
  if (repeated) l << " again";
  l << ": " << kSymbolNames[symbol];
  if (symbol == SID) l << ", tid[" << attr << ']';
  if (symbol == SCONST) l << ", ctab[" << attr << ']';
  if (repeated) l << ", for the unknown character";
  place(l);
  l.out();
}

[[gnu::noinline]] void Trace::enter(Rule r, const Cursor&) {
  Line l = json() ? event("enter") : textLine();
  if (json())
    l << ",\"rule\":\"" << kRuleNames[r] << '"';
  else
    l << "enter " << kRuleNames[r];
  place(l);
  if (json()) l << '}';
  l.out();
  ++depth;
}

[[gnu::noinline]] void Trace::leave(Rule r) {
  --depth;
  if (json())
    (event("leave") << ",\"rule\":\"" << kRuleNames[r] << "\"}").out();
  else
    (textLine() << "leave " << kRuleNames[r]).out();
}

[[gnu::noinline]] void Trace::leave(Rule r, Value v) {
  --depth;
  if (json())
    (event("leave") << ",\"rule\":\"" << kRuleNames[r] << "\",\"value\":" << v << '}').out();
  else
    (textLine() << "leave " << kRuleNames[r] << " = " << v).out();
}

[[gnu::noinline]] Trace::Mark Trace::operatorAhead(const Cursor& c) {
  Mark at{spanOf(c).offset, 0, 0};
  symbolPlace(c, at.line, at.column);
  return at;
}

[[gnu::noinline]] void Trace::operation(SYMBOLS op, const Mark&, Value v1, Value v2, Value v) {
  std::int32_t a = v1, b = v2;
  std::int32_t exact = op == SADD ? a + b : op == SSUB ? a - b : op == SMUL ? a * b : a / b;
  bool wrapped = exact != v;
  if (json()) {
    Line l = event("operation");
    l << ",\"operator\":\"" << *spelling(op) << "\",\"left\":" << v1 << ",\"right\":" << v2
      << ",\"value\":" << v;
    if (wrapped) l << ",\"wrapped\":true";
    (l << '}').out();
    return;
  }
  Line l = textLine();
  l << v1 << ' ' << *spelling(op) << ' ' << v2 << " = " << std::int64_t{exact};
  if (wrapped) l << ", which wraps to " << v;
  l.out();
}

[[gnu::noinline]] void Trace::closeGroup(const Cursor&, Value v) {
  if (!json()) (textLine() << "')' reads back expr_res = " << v).out();
}

[[gnu::noinline]] void Trace::group(const Cursor&, Value v) {
  if (json())
    (event("group") << ",\"value\":" << v << '}').out();
  else
    (textLine() << "')' parks " << v << " in expr_res").out();
}

[[gnu::noinline]] void Trace::assigned(std::uint16_t adr, Value v) {
  Line l = json() ? event("assign") : textLine();
  if (!json()) l << "assign ";
  variable(l, adr);
  if (json())
    l << ",\"value\":" << v << '}';
  else
    l << " = " << v;
  l.out();
}

[[gnu::noinline]] void Trace::printed(Value v) {
  if (json())
    (event("print") << ",\"value\":" << v << '}').out();
  else
    (textLine() << "print " << v).out();
}

[[gnu::noinline]] void Trace::input(std::uint16_t adr, bool read, Value v) {
  Line l = json() ? event("input") : textLine();
  if (!json()) l << "input ";
  variable(l, adr);
  if (json()) {
    if (read)
      l << ",\"value\":" << v << '}';
    else
      l << ",\"read\":false}";
  } else if (read) {
    l << " = " << v;
  } else {
    l << ": no number read, it keeps " << v;
  }
  l.out();
}

void startTrace(TraceForm f) {
  form = f;
  depth = 0;
  watchEarlyEnd(endWatched);
  if (json()) (event("trace") << ",\"version\":1}").out();
}

void endTrace(int status) {
  watchEarlyEnd(nullptr);
  depth = 0;
  if (json())
    (event("end") << ",\"status\":" << status << '}').out();
  else
    (textLine() << "end, status " << status).out();
  flushErrors();
}
