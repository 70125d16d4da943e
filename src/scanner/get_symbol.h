// SPDX-License-Identifier: MIT
// getSymbol's usual path, inline where the grammar takes each symbol: the
// blanks before it, a single character, or a name or number that is in its
// table already and ends inside the block. Everything else, and whatever
// needs care, goes to scanSlowly, which scans it from the start.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scanner/lanes.h"
#include "scanner/scanner.h"
#include "scanner/source.h"

namespace scanning {

// The characters of the language, written once: the byte table below and
// the lane comparisons that measure names and numbers and skip blanks are
// all made from these.
inline constexpr unsigned char kDigitLow = '0', kDigitCount = 10;
inline constexpr unsigned char kLetterLow = 'a', kLetterCount = 26;  // upper case: kCaseBit lower
inline constexpr unsigned char kCaseBit = 0x20;
inline constexpr unsigned char kApostrophe = '\'';
inline constexpr std::string_view kSingles = "=;.$()+-*/";
enum CharClass : std::uint8_t { kOther, kBlank, kDigit, kLetter, kQuote, kSingle, kControl };

constexpr bool inRange(unsigned c, unsigned low, unsigned n) { return c - low < n; }

inline constexpr std::array<CharClass, 256> kClass = [] {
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

inline constexpr std::array<SYMBOLS, 256> kSingleSymbol = [] {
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

// The classes of the bytes in the block: carriage return and line feed are
// blanks there, and any other byte up to Ctrl-Z (the zero after the block
// among them) needs getCHARF's care.
inline constexpr std::array<CharClass, 256> kRawClass = [] {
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

// Each byte of the block as getSymbol first sees it, in one table: a single
// character's symbol, or kFirstClass plus its class in the block.
inline constexpr unsigned kFirstClass = 16;
inline constexpr std::array<std::uint8_t, 256> kRawKind = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c)
    t[c] = static_cast<std::uint8_t>(kRawClass[c] == kSingle ? unsigned{kSingleSymbol[c]}
                                                             : kFirstClass + kRawClass[c]);
  return t;
}();
static_assert(SEOF < kFirstClass);

// A name as its 8-byte table entry read as one number, so that comparing
// names is comparing numbers.
using NameKey = std::uint64_t;

// The first len (1 to 8) bytes of p as a key, the rest zero.
inline constexpr std::array<NameKey, 9> kPrefixMask = [] {
  std::array<NameKey, 9> t{};
  for (unsigned len = 1; len <= 8; ++len) {
    unsigned drop = 8 * (8 - len);
    t[len] = std::endian::native == std::endian::little ? ~NameKey{0} >> drop : ~NameKey{0} << drop;
  }
  return t;
}();

struct NameSlot {
  NameKey key;
  std::uint8_t index;  // 1 + index in tid; 0 is free
};

// What getSymbol's usual path reads, in one block, so that one register
// reaches all of it in an executable placed anywhere in memory, and the
// walk with it the values of the numbers and the variables. It starts as
// zeros, taking no room in the executable; resetScanner, before every run,
// copies the two tables in.
struct UsualPath {
  std::array<std::uint8_t, 256> raw_kind;  // kRawKind
  std::array<NameKey, 9> prefix_mask;      // kPrefixMask
  NameSlot name_slot[1024];                // hashed by the name
  std::uint8_t const_slot[1 << 16];        // 1 + index in ctab, by the Value; 0 is absent
  Value const_value[kConstants];           // ctab.tab, for the walk
  Value* variables;                        // mem, for the walk
};
extern UsualPath usual;

// A name's table entry, 8 bytes zero-padded, as its key.
inline NameKey keyOf(const char* entry) {
  NameKey k;
  std::memcpy(&k, entry, sizeof k);
  return k;
}

inline NameKey keyOfPrefix(const unsigned char* p, std::size_t len) {
  NameKey k;
  std::memcpy(&k, p, sizeof k);
  return k & usual.prefix_mask[len];
}

// The keyword that id is, or null.
[[gnu::always_inline]] inline const KEYWORD* keywordOf(NameKey id) {
  for (const KEYWORD& kw : kwtab)
    if (id == keyOf(kw.kwstring)) return &kw;
  return nullptr;
}

// The name just scanned, which ends at c.p: its symbol and attr.
[[gnu::noinline]] Cursor lookUpName(Cursor c, NameKey id);

inline unsigned nameHash(NameKey id) {
  return static_cast<unsigned>((id * 0x9E3779B97F4A7C15u) >> 54);
}

// The number of letters or digits (digits alone) from the start of v, 16 if
// there are more; the zero after the block ends every run.
[[gnu::always_inline]] inline unsigned runOfDigits(lanes::Lanes v) {
  return static_cast<unsigned>(std::countr_zero(~lanes::inRange(v, kDigitLow, kDigitCount)));
}

[[gnu::always_inline]] inline unsigned runOfLettersOrDigits(lanes::Lanes v) {
  unsigned run = lanes::inRange(lanes::orEach(v, kCaseBit), kLetterLow, kLetterCount) |
                 lanes::inRange(v, kDigitLow, kDigitCount);
  return static_cast<unsigned>(std::countr_zero(~run));
}

// The value of the 1 to 8 decimal digits at p, combined pairwise: digit
// pairs, then groups of four, then eight.
[[gnu::always_inline]] inline std::uint32_t digitsValue(const unsigned char* p, unsigned len) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  // The usual number, one digit, from the same load: its byte read alone
  // would be kept from the blanks before it, one more move for each blank.
  if (len == 1)
    return static_cast<std::uint32_t>(std::endian::native == std::endian::little ? x : x >> 56) &
           0x0F;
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

// A name or number ends here without care: the byte after it is neither a
// carriage return, which it would go on past, nor one that getCHARF reads the
// slow way (the end of the block among them). A line feed is a blank.
[[gnu::always_inline]] inline bool endsPlainly(const unsigned char* p) {
  return *p > kCtrlZ || *p == kLF;
}

}  // namespace scanning

// What the usual path leaves, scanned from p, the first byte after the
// blanks, with the symbol before and its attr. They are handed over apart, so
// that the usual path never puts them together.
Cursor scanSlowly(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr);
// getSymbol out of line, from the same pieces.
Cursor scanCalled(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr);

// The blanks before the next symbol passed over, p left at its first byte:
// what that byte is, in the block.
[[gnu::always_inline]] inline unsigned kindAfterBlanks(const unsigned char*& p) {
  using namespace scanning;
  unsigned k = usual.raw_kind[*p];
  while (k == kFirstClass + kBlank) k = usual.raw_kind[*++p];
  return k;
}

// The next symbol; an unrecognised character delivers the previous one once more.
[[gnu::always_inline]] inline Cursor getSymbol(Cursor c) {
  using namespace scanning;
  const unsigned char* p = c.p;
  unsigned k = kindAfterBlanks(p);
  if (k < kFirstClass) return {p + 1, static_cast<SYMBOLS>(k), c.attr};
  if (k == kFirstClass + kLetter) {
    unsigned len = runOfLettersOrDigits(lanes::load(p));
    if (len <= kNameLength && endsPlainly(p + len)) {
      NameKey id = keyOfPrefix(p, len);
      unsigned h = nameHash(id);
      const NameSlot& slot = usual.name_slot[h];
      if (slot.key == id) return {p + len, SID, static_cast<std::uint16_t>(slot.index - 1)};
      if (const KEYWORD* kw = keywordOf(id)) return {p + len, kw->symvalue, c.attr};
      // A name whose own slot another had taken is in the next one, mostly.
      const NameSlot& next = usual.name_slot[(h + 1) % std::size(usual.name_slot)];
      if (next.key == id) return {p + len, SID, static_cast<std::uint16_t>(next.index - 1)};
      // A new name, or one further on.
      return lookUpName({p + len, SID, c.attr}, id);
    }
  } else if (k == kFirstClass + kDigit) {
    // The usual number is one digit, as the byte after it tells.
    unsigned len = usual.raw_kind[p[1]] != kFirstClass + kDigit ? 1 : runOfDigits(lanes::load(p));
    if (len <= 8 && endsPlainly(p + len)) {
      auto v = static_cast<std::uint16_t>(digitsValue(p, len));
      if (usual.const_slot[v] != 0)
        return {p + len, SCONST, static_cast<std::uint16_t>(usual.const_slot[v] - 1)};
    }
  }
  return scanSlowly(p, c.symbol, c.attr);
}

// The same where a frame must stay small: blanks and single characters
// inline, names and numbers, which take the most registers, by a call.
[[gnu::always_inline]] inline Cursor getSymbolShort(Cursor c) {
  using namespace scanning;
  const unsigned char* p = c.p;
  unsigned k = kindAfterBlanks(p);
  if (k < kFirstClass) return {p + 1, static_cast<SYMBOLS>(k), c.attr};
  return scanCalled(p, c.symbol, c.attr);
}
