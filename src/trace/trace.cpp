// SPDX-License-Identifier: MIT
#include "trace/trace.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "scanner/places.h"
#include "scanner/scanner.h"
#include "scanner/source.h"

#if !defined(TINY16_VERSION)
#define TINY16_VERSION "1.0"
#endif

namespace {

TraceForm form;
std::uint64_t depth;          // routines entered and not yet left
const char* trace_path = "";  // the trace's own file, if it has one

constexpr std::uint64_t kPlusesShown = 32;  // deeper, the depth is written as a number
constexpr std::size_t kOutputPiece = 1024;  // bytes of output in one event, at most

// One line of the trace, made in place and handed on whole.
template <std::size_t N>
struct LineOf {
  char text[N];
  std::size_t n = 0;

  LineOf& operator<<(std::string_view s) {
    std::size_t k = s.size() < sizeof text - n ? s.size() : sizeof text - n;
    std::memcpy(text + n, s.data(), k);
    n += k;
    return *this;
  }
  LineOf& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // By the output's own digits: offsets have as many as the file's size.
  LineOf& operator<<(std::int64_t v) {
    char digits[24];
    return *this << std::string_view(digits,
                                     static_cast<std::size_t>(putSigned(digits, v) - digits));
  }
  LineOf& operator<<(Value v) { return *this << std::int64_t{v}; }
  LineOf& operator<<(std::uint64_t v) {
    char digits[24];
    return *this << std::string_view(digits,
                                     static_cast<std::size_t>(putCount(digits, v) - digits));
  }
  LineOf& operator<<(std::uint16_t v) { return *this << std::int64_t{v}; }
  LineOf& operator<<(int v) { return *this << std::int64_t{v}; }
  template <std::size_t M>
  LineOf& operator<<(const char (&s)[M]) {
    return *this << std::string_view(s, M - 1);
  }
  LineOf& operator<<(const char* s) { return *this << std::string_view(s); }

  // s as a JSON string, quotes and all: UTF-8 as it is, a control character
  // escaped, and a byte that is no part of a UTF-8 character as the code
  // point of its value.
  LineOf& quoted(std::string_view s) {
    *this << '"';
    for (std::size_t i = 0; i < s.size();) {
      std::size_t j = i;  // printable ASCII goes on as a run
      for (; j < s.size() && s[j] >= 0x20 && s[j] < 0x7f && s[j] != '"' && s[j] != '\\'; ++j) {
      }
      *this << std::string_view(s.data() + i, j - i);
      if (j == s.size()) break;
      auto c = static_cast<unsigned char>(s[j]);
      std::size_t k = c >= 0x80 ? utf8Length(s, j) : 0;
      i = j + (k != 0 ? k : 1);
      if (c == '"' || c == '\\') {
        *this << '\\' << static_cast<char>(c);
      } else if (c == '\n') {
        *this << "\\n";
      } else if (c == '\r') {
        *this << "\\r";
      } else if (c == '\t') {
        *this << "\\t";
      } else if (k != 0) {
        *this << std::string_view(s.data() + j, k);
      } else {
        escaped(c);  // a control character, or a byte of no UTF-8 character
      }
    }
    return *this << '"';
  }

  void escaped(unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    *this << "\\u00" << kHex[c >> 4] << kHex[c & 15];
  }

  // The bytes of the UTF-8 character at s[i], 0 where none begins there.
  static std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t k = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (k == 0 || s.size() - i < k) return 0;
    auto second = static_cast<unsigned char>(s[i + 1]);
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (std::size_t j = 2; j < k; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return 0;
    return k;
  }

  void out() {
    *this << '\n';
    putTrace(std::string_view(text, n));
  }
};
using LongLine = LineOf<std::size_t{32} * 1024>;  // a message or a piece of output, escaped

// A piece of a line from a table, with room to be copied whole.
struct Piece {
  char text[16];
  std::size_t n;
};
template <std::size_t N>
constexpr Piece piece(const char (&s)[N]) {
  static_assert(N <= 16, "a piece holds 15 bytes");
  Piece p{};
  for (std::size_t i = 0; i + 1 < N; ++i) p.text[i] = s[i];
  p.n = N - 1;
  return p;
}

// The line of one event of the walk: none of its pieces is longer than
// kLinePiece but a place, and none of its lines longer than kLineMost, so
// that each piece goes in unchecked, copied by a length known when the code
// is compiled, and as much of it as belongs to the line kept.
constexpr std::size_t kLinePiece = 24;  // a number, a name, a piece from a table
constexpr std::size_t kPlaceRoom = 96;  // a place, as takePlace writes it
constexpr std::size_t kLineMost = 320;
static_assert(sizeof(Piece::text) <= kLinePiece && 20 <= kLinePiece,
              "a piece from a table, or a number's digits, go in unchecked");

// The first piece of an event's line: {"event":"NAME"
struct Head {
  char text[32];
  std::size_t n;
};
template <std::size_t N>
constexpr Head eventHead(const char (&name)[N]) {
  constexpr char kOpen[] = "{\"event\":\"";
  static_assert(sizeof kOpen - 1 + N < 32, "a head holds 31 bytes");
  Head h{};
  for (std::size_t i = 0; i + 1 < sizeof kOpen; ++i) h.text[h.n++] = kOpen[i];
  for (std::size_t i = 0; i + 1 < N; ++i) h.text[h.n++] = name[i];
  h.text[h.n++] = '"';
  return h;
}
struct Pluses {};  // a line of the text form, which begins with the depth

char* plusesAt(char* o);

// A trace line is made where it goes, at the end of the trace's block, but
// on a stream shared with the output; a piece of one is made in its own room.
struct Line {
  char own[kLineMost + kPlaceRoom];
  char* start;
  char* o;

  Line() : start(own), o(own) {}
  explicit Line(const Head& h) : start(room()), o(start) {
    std::memcpy(o, h.text, sizeof h.text);
    o += h.n;
  }
  explicit Line(Pluses) : start(room()), o(plusesAt(start)) {}
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  char* room() {
    char* at = traceRoom(sizeof own);
    return at != nullptr ? at : own;
  }

  template <std::size_t M>
  Line& operator<<(const char (&s)[M]) {
    std::memcpy(o, s, M - 1);
    o += M - 1;
    return *this;
  }
  Line& operator<<(char c) {
    *o++ = c;
    return *this;
  }
  Line& operator<<(const Piece& p) {
    std::memcpy(o, p.text, sizeof p.text);
    o += p.n;
    return *this;
  }
  Line& operator<<(Value v) {
    o = putDigits(o, v);
    return *this;
  }
  Line& operator<<(std::uint64_t u) {
    o = putCount(o, u);
    return *this;
  }
  Line& operator<<(std::uint16_t u) { return *this << std::uint64_t{u}; }
  Line& operator<<(std::int64_t v) {
    *o = '-';
    o += v < 0;
    return *this << (v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
  }
  // A name of tid: at most kNameLength bytes, ended by a zero in its eight.
  Line& name(const char (&n)[kNameLength + 1]) {
    std::uint64_t w;
    std::memcpy(&w, n, sizeof w);
    std::memcpy(o, n, sizeof w);
    // The first zero byte: the lowest byte whose value is below 1.
    std::uint64_t zeros = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u;
    o += std::endian::native == std::endian::little
             ? static_cast<std::size_t>(std::countr_zero(zeros)) / 8
             : std::strlen(n);
    return *this;
  }

  void out() {
    *o++ = '\n';
    if (start == own)
      putTrace(std::string_view(own, static_cast<std::size_t>(o - own)));
    else
      traceEnd(o);
  }
};
static_assert(kNameLength + 1 == 8, "a name is read as one word of eight bytes");

constexpr Piece kRuleNames[] = {piece("Program"), piece("StatSeq"), piece("Stat"),
                                piece("Expr"),    piece("Mul"),     piece("Operand")};
constexpr Piece kSymbolNames[] = {
    piece("SID"),     piece("SCONST"), piece("LPAIR"),  piece("RPAIR"), piece("SASSIGN"),
    piece("SADD"),    piece("SSUB"),   piece("SMUL"),   piece("SDIV"),  piece("SSEMICOLON"),
    piece("SPERIOD"), piece("SEOF"),   piece("SINPUT"), piece("SPRINT")};

bool json() { return form == TraceForm::kJson; }

// A line of the text form begins with the depth, as a shell's trace does.
char* plusesAt(char* o) {
  static constexpr char kPluses[kPlusesShown + 1] = "++++++++++++++++++++++++++++++++";
  std::uint64_t pluses = depth + 1;
  if (pluses <= kPlusesShown) {
    std::memcpy(o, kPluses, kPlusesShown);
    o += pluses;
  } else {
    *o++ = '+';
    o = putCount(o, pluses);
    *o++ = '+';
  }
  *o++ = ' ';
  return o;
}

Line textLine() { return Line(Pluses{}); }

template <std::size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&s)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <Name kName>
Line event() {
  static constexpr Head kHead = eventHead(kName.text);
  return Line(kHead);
}

LongLine longEvent(std::string_view name) {
  LongLine l;
  l << "{\"event\":\"" << name << '"';
  return l;
}

// ---- where each symbol stands ----

struct Place {
  std::uint64_t offset, line, column;
};

Place sym;                 // the current symbol's first byte
std::uint64_t sym_end;     // and the end of its bytes
std::uint64_t before_end;  // the end of the symbol before it
std::uint64_t stat_start;  // the first byte of the statement going on
// Its place as the lines write it, once: ",\"line\":L,\"column\":C,\"offset\":O" or " at L:C".
char sym_place[kPlaceRoom];
std::size_t sym_place_n;
PlaceMemo memo;  // the place last taken

// Each "(" open is a level, and the expression of the statement level 0: the
// first byte of the Expr going on at that level (the one a ")" began, in a
// row of groups), and the last "*" or "/" there, the place of a divide error.
struct Level {
  std::uint64_t expr_start;
  Place mul_at;
};
Level first_levels[64];
Level* levels = first_levels;
std::size_t levels_held = sizeof first_levels / sizeof first_levels[0];
std::size_t level;    // the current one
bool divide_pending;  // a division that ends the run or is passed over, at mul_at
bool group_opened;    // the next Expr is a group's, which stands from its "("

Level& here() { return levels[level]; }

[[noreturn]] void noMemory() {
  writeError("tiny16: no memory for the trace");
  endEarly(kExitIO);
}

// The current symbol's place, worked out and written once, when it is taken.
void takePlace(const Cursor& c) {
  std::uint64_t line, column;
  Span s = spanOf(c);
  placeFrom(memo, s.offset, line, column);
  before_end = sym_end;
  sym = {s.offset, line, column};
  sym_end = s.end;
  Line l;
  if (json())
    l << ",\"line\":" << line << ",\"column\":" << column << ",\"offset\":" << s.offset;
  else
    l << " at " << line << ':' << column;
  sym_place_n = static_cast<std::size_t>(l.o - l.own);
  std::memcpy(sym_place, l.own, sizeof sym_place);
}

void place(Line& l) {
  std::memcpy(l.o, sym_place, sizeof sym_place);
  l.o += sym_place_n;
}

void span(Line& l, std::uint64_t offset, std::uint64_t end) {
  l << ",\"offset\":" << offset << ",\"end\":" << end;
}

void variable(Line& l, std::uint16_t adr) {
  static constexpr char kNone[kNameLength + 1] = "";
  const char(&n)[kNameLength + 1] = adr < tid.n ? tid.tab[adr] : kNone;
  if (json()) l << ",\"name\":\"";
  l.name(n);
  if (json())
    l << "\",\"index\":" << adr;
  else
    l << '[' << adr << ']';
}

int endWatched(int status) { return endTrace(status); }

// The output as it is put, in pieces that no line outgrows.
// A short piece of printable ASCII and line ends, as most output is: its
// event made as the walk's are.
constexpr std::size_t kPlainOutput = 64;
bool plainOutput(std::string_view piece) {
  if (piece.size() > kPlainOutput) return false;
  for (char ch : piece) {
    auto b = static_cast<unsigned char>(ch);
    if ((b < 0x20 && b != '\n') || b >= 0x7f || b == '"' || b == '\\') return false;
  }
  Line l = event<"output">();
  l << ",\"text\":\"";
  for (char ch : piece) {
    if (ch == '\n')
      l << "\\n";
    else
      l << ch;
  }
  (l << "\"}").out();
  return true;
}

void outputPut(std::string_view bytes) {
  while (!bytes.empty()) {
    // No substr: it would bring in the C++ library for the exception it may throw.
    std::string_view piece(bytes.data(), bytes.size() < kOutputPiece ? bytes.size() : kOutputPiece);
    bytes.remove_prefix(piece.size());
    if (plainOutput(piece)) continue;
    LongLine l = longEvent("output");
    l << ",\"text\":";
    l.quoted(piece);
    (l << '}').out();
  }
}

// A message of standard error as an event. A divide error of a run without
// warnings has no place of its own: it is the "/"'s, whose bytes it has too.
void messageMet(const Message& m) {
  bool error = std::string_view(m.severity) == "error";
  LongLine l = longEvent(error ? "error" : "warning");
  if (!error) {
    l << ",\"kind\":";
    l.quoted(m.kind != nullptr ? m.kind : "");
    l << ",\"severity\":\"" << m.severity << '"';
  }
  std::uint64_t line = m.line, column = m.column;
  const Place& div = here().mul_at;
  if (line == 0 && divide_pending) line = div.line, column = div.column;
  bool at_div = error && divide_pending && line == div.line && column == div.column;
  divide_pending = false;
  if (line != 0) l << ",\"line\":" << line << ",\"column\":" << column;
  if (at_div) l << ",\"offset\":" << div.offset << ",\"end\":" << div.offset + 1;
  l << ",\"text\":";
  l.quoted(m.text);
  (l << '}').out();
}

void header(bool check) {
  if (json())
    (longEvent("trace") << ",\"version\":" << kTraceVersion << ",\"mode\":\""
                        << (check ? "check" : "run") << "\",\"tiny16\":\"" TINY16_VERSION "\"}")
        .out();
}

void startWatching(TraceForm f, int fd) {
  form = f;
  depth = 0;
  level = 0;
  divide_pending = group_opened = false;
  sym = {};
  sym_end = before_end = stat_start = 0;
  sym_place_n = 0;
  memo = {};
  traceTo(fd);
  if (json()) {
    watchOutput(outputPut);
    watchMessages(messageMet, fd == 2);
  }
}

}  // namespace

constexpr Piece kSpellings[] = {piece(""),  piece(""),  piece("("),     piece(")"),    piece("="),
                                piece("+"), piece("-"), piece("*"),     piece("/"),    piece(";"),
                                piece("."), piece("$"), piece("input"), piece("print")};

[[gnu::noinline]] void Trace::scanned(const Cursor& c) {
  takePlace(c);
  bool repeated = symbolRepeated(c);
  SYMBOLS symbol = c.symbol;
  std::uint16_t attr = c.attr;
  if (json()) {
    Line l = event<"symbol">();
    l << ",\"symbol\":\"" << kSymbolNames[symbol] << '"';
    if (symbol == SID) variable(l, attr);
    if (symbol == SCONST) l << ",\"index\":" << attr << ",\"value\":" << ctab.tab[attr];
    place(l);
    l << ",\"end\":" << sym_end;
    if (repeated) l << ",\"repeated\":true";
    (l << '}').out();
    return;
  }
  Line l = textLine();
  l << "symbol ";
  if (symbol == SID && attr >= tid.n)
    l << "(a name not entered yet)";
  else if (symbol == SID)
    l.name(tid.tab[attr]);
  else if (symbol == SCONST)
    l << ctab.tab[attr];
  else if (symbol == SEOF && atTextEnd(c))
    l << "(the end of the text)";
  else
    l << kSpellings[symbol];
  if (repeated) l << " again";
  l << ": " << kSymbolNames[symbol];
  if (symbol == SID) l << ", tid[" << attr << ']';
  if (symbol == SCONST) l << ", ctab[" << attr << ']';
  if (repeated) l << ", for the unknown character";
  place(l);
  l.out();
}

[[gnu::noinline]] void Trace::enter(Rule r, const Cursor&) {
  if (r == kStat) stat_start = sym.offset;
  if (r == kExpr && !group_opened) here().expr_start = sym.offset;
  if (r == kExpr) group_opened = false;
  Line l = json() ? event<"enter">() : textLine();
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
    (event<"leave">() << ",\"rule\":\"" << kRuleNames[r] << "\"}").out();
  else
    (textLine() << "leave " << kRuleNames[r]).out();
}

[[gnu::noinline]] void Trace::leave(Rule r, Value v) {
  --depth;
  if (json())
    (event<"leave">() << ",\"rule\":\"" << kRuleNames[r] << "\",\"value\":" << v << '}').out();
  else
    (textLine() << "leave " << kRuleNames[r] << " = " << v).out();
}

// The current symbol is the operator: its place was taken as it was scanned.
[[gnu::noinline]] Trace::Mark Trace::operatorAhead(const Cursor& c) {
  divide_pending = false;
  if (c.symbol == SMUL || c.symbol == SDIV) here().mul_at = sym;
  return {sym.offset, sym.line, sym.column};
}

[[gnu::noinline]] void Trace::operation(SYMBOLS op, const Mark& at, Value v1, Value v2, Value v) {
  std::int32_t a = v1, b = v2;
  std::int32_t exact = op == SADD ? a + b : op == SSUB ? a - b : op == SMUL ? a * b : a / b;
  bool wrapped = exact != v;
  if (json()) {
    Line l = event<"operation">();
    l << ",\"operator\":\"" << *spelling(op) << "\",\"left\":" << v1 << ",\"right\":" << v2
      << ",\"value\":" << v << ",\"line\":" << at.line << ",\"column\":" << at.column
      << ",\"offset\":" << at.offset;
    if (wrapped) l << ",\"wrapped\":true";
    (l << '}').out();
    return;
  }
  Line l = textLine();
  l << v1 << ' ' << *spelling(op) << ' ' << v2 << " = " << std::int64_t{exact};
  if (wrapped) l << ", which wraps to " << v;
  l.out();
}

[[gnu::noinline]] void Trace::openGroup(const Cursor&) {
  std::uint64_t open_at = sym.offset;  // the "(" is current
  if (++level == levels_held) {
    std::size_t more = levels_held * 2;
    auto* grown =
        static_cast<Level*>(levels == first_levels ? std::malloc(more * sizeof(Level))
                                                   : std::realloc(levels, more * sizeof(Level)));
    if (grown == nullptr) noMemory();
    if (levels == first_levels) std::memcpy(grown, first_levels, sizeof first_levels);
    levels = grown;
    levels_held = more;
  }
  here().expr_start = open_at;
  group_opened = true;
}

[[gnu::noinline]] void Trace::groupDone() { --level; }

[[gnu::noinline]] void Trace::closeGroup(const Cursor&, Value v) {
  if (json()) {
    Line l = event<"readback">();
    l << ",\"value\":" << v;
    place(l);
    l << ",\"end\":" << sym_end;
    (l << '}').out();
  } else {
    (textLine() << "')' reads back expr_res = " << v).out();
  }
}

[[gnu::noinline]] void Trace::group(const Cursor&, Value v) {
  if (json()) {
    Line l = event<"group">();
    l << ",\"value\":" << v;
    span(l, here().expr_start, sym_end);
    (l << '}').out();
  } else {
    (textLine() << "')' parks " << v << " in expr_res").out();
  }
}

[[gnu::noinline]] void Trace::assigned(std::uint16_t adr, Value v) {
  Line l = json() ? event<"assign">() : textLine();
  if (!json()) l << "assign ";
  variable(l, adr);
  if (json()) {
    l << ",\"value\":" << v;
    span(l, stat_start, before_end);
    l << '}';
  } else {
    l << " = " << v;
  }
  l.out();
}

[[gnu::noinline]] void Trace::printed(Value v) {
  if (json()) {
    Line l = event<"print">();
    l << ",\"value\":" << v;
    span(l, stat_start, before_end);
    (l << '}').out();
  } else {
    (textLine() << "print " << v).out();
  }
}

[[gnu::noinline]] void Trace::input(std::uint16_t adr, bool read, Value v) {
  Line l = json() ? event<"input">() : textLine();
  if (!json()) l << "input ";
  variable(l, adr);
  if (json()) {
    if (read)
      l << ",\"value\":" << v;
    else
      l << ",\"read\":false";
    span(l, stat_start, sym_end);
    l << '}';
  } else if (read) {
    l << " = " << v;
  } else {
    l << ": no number read, it keeps " << v;
  }
  l.out();
}

[[gnu::noinline]] void Trace::divideError() { divide_pending = true; }

void startTrace(TraceForm f, int fd, bool check) {
  startWatching(f, fd);
  watchEarlyEnd(endWatched);
  header(check);
}

void traceNoSource(TraceForm f, int fd, bool check, const char* message) {
  startWatching(f, fd);
  header(check);
  writeError(message);
  endTrace(kExitIO);
}

void nameTraceFile(const char* path) { trace_path = path; }

int endTrace(int status) {
  watchEarlyEnd(nullptr);
  depth = 0;
  if (json())
    (event<"end">() << ",\"status\":" << std::int64_t{status} << '}').out();
  else
    (textLine() << "end, status " << std::int64_t{status}).out();
  flushTrace();
  watchOutput(nullptr);
  watchMessages(nullptr, false);
  if (int err = traceError(); err != 0) {
    char line[4200];
    Text t(line, sizeof line);
    t << "tiny16: " << std::string_view(trace_path) << ": " << std::string_view(errorText(err));
    writeError(t.view());
    return kExitIO;
  }
  return status;
}
