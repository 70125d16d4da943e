// SPDX-License-Identifier: MIT
#include "scanner/scanner.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "scanner/lanes.h"
#include "scanner/source.h"

SYMBOLS symbol;
std::uint16_t attr;
IDTABLE tid;
CONSTTABLE ctab;
KEYWORD kwtab[kKeywords];
int p_srcfile;

namespace {

// The characters of the language, written once: the byte table below and
// the lane comparisons that measure names and numbers and skip blanks are
// all made from these.
constexpr unsigned char kDigitLow = '0', kDigitCount = 10;
constexpr unsigned char kLetterLow = 'a', kLetterCount = 26;  // upper case: kCaseBit lower
constexpr unsigned char kCaseBit = 0x20;
constexpr unsigned char kApostrophe = '\'';
constexpr std::string_view kSingles = "=;.$()+-*/";
enum CharClass : std::uint8_t { kOther, kBlank, kDigit, kLetter, kQuote, kSingle, kControl };

constexpr bool inRange(unsigned c, unsigned low, unsigned n) { return c - low < n; }

constexpr std::array<CharClass, 256> kClass = [] {
  std::array<CharClass, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    if (inRange(c, kDigitLow, kDigitCount)) t[c] = kDigit;
    if (inRange(c, kLetterLow, kLetterCount) || inRange(c, kLetterLow - kCaseBit, kLetterCount))
      t[c] = kLetter;
  }
  t[kSpace] = kBlank;
  t[kApostrophe] = kQuote;
  for (char c : kSingles) t[static_cast<unsigned char>(c)] = kSingle;
  return t;
}();

// The lanes find letters by folding upper case onto lower: nothing else may land there.
static_assert([] {
  for (unsigned c = 0; c < 256; ++c)
    if (inRange(c | kCaseBit, kLetterLow, kLetterCount) != (kClass[c] == kLetter)) return false;
  return true;
}());

constexpr std::array<SYMBOLS, 256> kSingleSymbol = [] {
  std::array<SYMBOLS, 256> t{};
  t['('] = LPAIR;
  t[')'] = RPAIR;
  t['='] = SASSIGN;
  t['+'] = SADD;
  t['-'] = SSUB;
  t['*'] = SMUL;
  t['/'] = SDIV;
  t[';'] = SSEMICOLON;
  t['.'] = SPERIOD;
  t['$'] = SEOF;
  return t;
}();

constexpr std::array<bool, 256> kLetterOrDigit = [] {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) t[c] = kClass[c] == kLetter || kClass[c] == kDigit;
  return t;
}();

// The classes of the bytes in the block: carriage return and line feed are
// blanks there, and any other byte up to Ctrl-Z (the zero after the block
// among them) needs getCHARF's care.
constexpr std::array<CharClass, 256> kRawClass = [] {
  std::array<CharClass, 256> t = kClass;
  for (std::size_t c = 0; c <= kCtrlZ; ++c) t[c] = kControl;
  t[kLF] = t[kCR] = kBlank;
  return t;
}();

// The blanks that skipSpace's lanes look for are exactly the blanks of the block.
static_assert([] {
  for (unsigned c = 0; c < 256; ++c)
    if ((c == kSpace || c == kLF || c == kCR) != (kRawClass[c] == kBlank)) return false;
  return true;
}());

bool isLetterOrDigit(unsigned char c) { return kLetterOrDigit[c]; }
bool isDigit(unsigned char c) { return kClass[c] == kDigit; }

constexpr std::size_t kShown = 32;  // characters of an offending name or number in a message

unsigned char ch;         // the current character
std::uint16_t geton = 1;  // 1: fetch a new character first; 0: ch is not classified yet

// A name as its 8-byte table entry read as one number, so that comparing
// names is comparing numbers.
using NameKey = std::uint64_t;

NameKey keyOf(const char* entry) {
  NameKey k;
  std::memcpy(&k, entry, sizeof k);
  return k;
}

// The first len (1 to 8) bytes of p as a key, the rest zero.
NameKey keyOfPrefix(const unsigned char* p, std::size_t len) {
  NameKey k;
  std::memcpy(&k, p, sizeof k);
  unsigned drop = 8 * static_cast<unsigned>(sizeof k - len);
  if constexpr (std::endian::native == std::endian::little) return k << drop >> drop;
  return k >> drop << drop;
}

void storeName(char* entry, NameKey k) { std::memcpy(entry, &k, sizeof k); }

struct NameSlot {
  NameKey key;
  std::uint8_t index;  // 1 + index in tid; 0 is free
};
NameSlot name_slot[256];           // hashed by the name
std::uint8_t const_slot[1 << 16];  // 1 + index in ctab, by the Value; 0 is absent

// A limit passed at this place in the block, or, for null, at the name or
// number being scanned, which began in a block left behind since.
[[noreturn]] void limitAt(const unsigned char* at, const char* what) {
  std::uint64_t line, column;
  placeOf(at, line, column);
  limitExceeded(line, column, what);
}

// Keeps the character that ended a name or number for the next symbol; a
// blank would only be passed over there, so it is passed over now.
void hold(unsigned char c) {
  ch = c;
  geton = c == kSpace ? 1 : 0;
}

// Blanks, line ends and comments, as many as follow each other, sixteen bytes
// of the block at a time. Apostrophes toggle between comment and not, so the
// parity of the apostrophes before a lane tells whether it is in a comment;
// the walk stops at the first lane that is neither blank nor apostrophe
// outside a comment, or a "$" or Ctrl-Z inside one. Such a "$" ends the
// comment and stays in ch, to be read as the end symbol, and so does the end
// of the text.
[[gnu::noinline]] void skipSpace(bool in_comment) {
  const unsigned char* p = src_p;
  unsigned inside = in_comment ? 1 : 0;  // in a comment before p
  for (;; p += 16) {
    if (p >= src_end) {
      if (!fillSource()) {
        src_p = src_end;
        if (inside) ch = kDollar, geton = 0;
        return;
      }
      p = src_p;
    }
    std::ptrdiff_t left = src_end - p;
    unsigned valid = left >= 16 ? 0xffffu : (1u << left) - 1;  // the lanes within the block
    lanes::Lanes v = lanes::load(p);
    unsigned quotes = lanes::equal(v, kApostrophe) & valid;
    unsigned ends = lanes::equal(v, kDollar, kCtrlZ);
    unsigned blanks = lanes::equal(v, kSpace, kLF, kCR);
    unsigned parity = lanes::prefixParity(quotes);
    unsigned before = (0u - inside) ^ parity ^ quotes;  // in a comment just before each lane
    unsigned stops = ((before & ends) | (~before & ~blanks & ~quotes)) & valid;
    if (stops != 0) {
      auto k = static_cast<unsigned>(std::countr_zero(stops));
      const unsigned char* at = p + k;
      if (before >> k & 1) {
        if (*at == kCtrlZ)
          endText();
        else
          src_p = at + 1;
        ch = kDollar;
        geton = 0;
        return;
      }
      src_p = at;
      return;
    }
    inside ^= parity >> 15;
  }
}

// c is the eighth character.
[[noreturn]] void nameTooLong(NameKey id, unsigned char c) {
  char shown[kShown + 4];
  storeName(shown, id);
  std::size_t len = kNameLength;
  while (isLetterOrDigit(c) && len < kShown) {
    shown[len++] = static_cast<char>(c);
    c = getCHARF();
  }
  if (isLetterOrDigit(c)) {
    std::memcpy(shown + len, "...", 3);
    len += 3;
  }
  shown[len] = '\0';
  char line[128];
  std::snprintf(line, sizeof line, "name too long: %s (at most %zu characters)", shown,
                kNameLength);
  limitAt(sym_first, line);
}

[[noreturn]] void tooMany(const char* what, const char* item) {
  char line[128];
  std::snprintf(line, sizeof line, "too many %s: %s (limit is 100)", what, item);
  limitAt(sym_first, line);
}

// The index of a name in tid, entered there if new. No keyword is ever
// entered, so a name found is no keyword.
std::uint16_t enterName(NameKey id, unsigned h) {
  if (tid.n == kNames) {
    char shown[kNameLength + 1];
    storeName(shown, id);
    tooMany("names", shown);
  }
  std::uint16_t k = tid.n++;
  storeName(tid.tab[k], id);
  name_slot[h] = {id, static_cast<std::uint8_t>(k + 1)};
  return k;
}

// The number of letters or digits (digits alone) from the start of v, 16 if
// there are more; the zero after the block ends every run.
unsigned runOfDigits(lanes::Lanes v) {
  return static_cast<unsigned>(std::countr_zero(~lanes::inRange(v, kDigitLow, kDigitCount)));
}

unsigned runOfLettersOrDigits(lanes::Lanes v) {
  unsigned run = lanes::inRange(lanes::orEach(v, kCaseBit), kLetterLow, kLetterCount) |
                 lanes::inRange(v, kDigitLow, kDigitCount);
  return static_cast<unsigned>(std::countr_zero(~run));
}

// The value of the 1 to 8 decimal digits at p, combined pairwise: digit
// pairs, then groups of four, then eight.
std::uint32_t digitsValue(const unsigned char* p, unsigned len) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::little) {
    x = (x & 0x0F0F0F0F0F0F0F0Fu) << (8 * (8 - len));
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFu;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>(x * 10000 + (x >> 32));
  }
  std::uint32_t v = 0;
  for (unsigned i = 0; i < len; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// A name that is too long, or may go on past a carriage return or the end of
// the block: one character at a time from its first letter c. c gets the
// character after it.
[[gnu::noinline]] NameKey nameSlowly(unsigned char& c) {
  char name[kNameLength + 1] = {};
  std::size_t len = 0;
  do {
    if (len == kNameLength) nameTooLong(keyOf(name), c);
    name[len++] = static_cast<char>(c);
    c = getCHARF();
  } while (isLetterOrDigit(c));
  return keyOf(name);
}

// A name or keyword, from its first letter c at first in the buffer; the
// character after it stays in ch.
[[gnu::noinline]] void scanName(const unsigned char* first, unsigned char c) {
  sym_first = first;
  unsigned len = runOfLettersOrDigits(lanes::load(first));
  const unsigned char* p = first + len;
  NameKey id;
  if (len <= kNameLength && p != src_end && *p != kCR) {
    src_p = p;
    id = keyOfPrefix(first, len);
    c = getCHARF();
  } else {
    id = nameSlowly(c);
  }
  hold(c);
  unsigned h = static_cast<unsigned>((id * 0x9E3779B97F4A7C15u) >> 56);
  for (; name_slot[h].index != 0; h = (h + 1) & 0xffu) {
    if (name_slot[h].key == id) {
      symbol = SID;
      attr = static_cast<std::uint16_t>(name_slot[h].index - 1);
      return;
    }
  }
  for (const KEYWORD& kw : kwtab) {
    if (id == keyOf(kw.kwstring)) {
      symbol = kw.symvalue;
      return;
    }
  }
  symbol = SID;
  attr = enterName(id, h);
}

[[noreturn]] void tooManyConstants(const unsigned char* digits, std::size_t len) {
  char shown[kShown + 4];
  std::size_t k = len < kShown ? len : kShown;
  std::memcpy(shown, digits, k);
  if (len > kShown) std::memcpy(shown + k, "...", 3), k += 3;
  shown[k] = '\0';
  tooMany("constants", shown);
}

// A number, from its first digit c at first in the buffer; the character
// after it stays in ch. Only the low 16 bits of its value count.
[[gnu::noinline]] void scanNumber(const unsigned char* first, unsigned char c) {
  sym_first = first;
  std::size_t len = runOfDigits(lanes::load(first));
  const unsigned char* p = first + len;
  const unsigned char* text = first;
  unsigned char digits[kShown];
  std::uint32_t cval;
  if (len <= 8 && p != src_end && *p != kCR) {
    cval = digitsValue(first, static_cast<unsigned>(len));
    src_p = p;
    c = getCHARF();
  } else {
    // Long, or it may go on past a carriage return or the end of the block:
    // one digit at a time, the digits kept apart from the buffer.
    cval = 0;
    len = 0;
    do {
      if (len < kShown) digits[len] = c;
      ++len;
      cval = cval * 10 + (c - '0');
    } while (isDigit(c = getCHARF()));
    text = digits;
  }
  hold(c);
  symbol = SCONST;
  auto v = static_cast<std::uint16_t>(cval);
  if (const_slot[v] == 0) {
    if (ctab.n == kConstants) tooManyConstants(text, len);
    ctab.tab[ctab.n] = static_cast<Value>(v);
    const_slot[v] = static_cast<std::uint8_t>(++ctab.n);
  }
  attr = static_cast<std::uint16_t>(const_slot[v] - 1);
}

// Kept apart from getSymbol, whose usual path then needs no registers saved.
[[gnu::noinline]] void symbolAfterSpace(bool in_comment) {
  skipSpace(in_comment);
  getSymbol();
}

}  // namespace

// An unrecognised character delivers the previous symbol once more.
void getSymbol() {
  unsigned char c;
  CharClass k;
  if (geton == 0) {
    c = ch;  // the character that ended a name or number
    k = kClass[c];
  } else {
    const unsigned char* p = src_p;
    while ((k = kRawClass[*p]) == kBlank) ++p;
    src_p = p;
    c = getCHARF();
    if (k == kControl) k = kClass[c];
  }
  geton = 1;
  switch (k) {
    case kSingle:
      symbol = kSingleSymbol[c];
      return;
    case kDigit:
      return scanNumber(src_p - 1, c);
    case kLetter:
      return scanName(src_p - 1, c);
    case kQuote:
      return symbolAfterSpace(true);
    case kBlank:
      return symbolAfterSpace(false);
    case kOther:
    case kControl:
      return;
  }
}

void limitAtSymbol(const char* what) { limitAt(src_p - 1, what); }

void resetScanner() {
  for (std::size_t k = 0; k < ctab.n; ++k) const_slot[static_cast<std::uint16_t>(ctab.tab[k])] = 0;
  for (NameSlot& slot : name_slot) slot = {};
  symbol = SID;
  attr = 0;
  tid = {};
  ctab = {};
  for (KEYWORD& kw : kwtab) kw = {};
  resetSource();
  ch = 0;
  geton = 1;
}
