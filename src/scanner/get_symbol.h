// SPDX-License-Identifier: MIT
// getSymbol's usual path, inline where the grammar takes each symbol: the
// blanks before it, a single character, or a name or number that is in its
// table already and ends inside the block. Everything else, and whatever
// needs care, goes to getSymbolSlow, which scans it from the start.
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
// reaches all of it in an executable placed anywhere in memory. It starts as
// zeros, taking no room in the executable; resetScanner, before every run,
// copies the two tables in.
struct UsualPath {
  std::array<std::uint8_t, 256> raw_kind;  // kRawKind
  std::array<NameKey, 9> prefix_mask;      // kPrefixMask
  NameSlot name_slot[1024];                // hashed by the name
  std::uint8_t const_slot[1 << 16];        // 1 + index in ctab, by the Value; 0 is absent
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
inline const KEYWORD* keywordOf(NameKey id) {
  for (const KEYWORD& kw : kwtab)
    if (id == keyOf(kw.kwstring)) return &kw;
  return nullptr;
}

[[gnu::noinline]] void lookUpName(NameKey id);  // the name just scanned: symbol and attr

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

void getSymbolSlow();

// Where the scanner's state stands between two symbols: the cursor, the
// current symbol and its attr. It is in the globals, but for the plain run's
// walk, which holds a copy of it in locals (registers, once inlined) and
// hands it back before anything out of line that may read or move it.
struct StateInGlobals {
  static constexpr bool kMarksFirst = true;  // sym_first is kept for messages and warnings
  static constexpr bool kWordsInline = true;
  const unsigned char*& p = src_p;
  SYMBOLS& symbol = ::symbol;
  std::uint16_t& attr = ::attr;
  void handBack() {}
  void takeUp() {}
};

struct StateInLocals {
  // Only a new name, which may pass a limit, has its start kept: the plain
  // run places no other symbol.
  static constexpr bool kMarksFirst = false;
  // Names and numbers are read here, or, where a frame must stay small, by a call.
  static constexpr bool kWordsInline = true;
  const unsigned char* p = src_p;
  SYMBOLS symbol = ::symbol;
  std::uint16_t attr = ::attr;
  [[gnu::always_inline]] void handBack() const {
    src_p = p;
    ::symbol = symbol;
    ::attr = attr;
  }
  [[gnu::always_inline]] void takeUp() {
    p = src_p;
    symbol = ::symbol;
    attr = ::attr;
  }
};

// The same inside a group, where each open "(" takes a frame: names and
// numbers, which take the most registers, are read by a call.
struct StateInGroup : StateInLocals {
  static constexpr bool kWordsInline = false;
};

// The next symbol; an unrecognised character delivers the previous one once more.
template <typename S>
[[gnu::always_inline]] inline void getSymbol(S& s) {
  using namespace scanning;
  const unsigned char* p = s.p;
  unsigned k = usual.raw_kind[*p];
  while (k == kFirstClass + kBlank) k = usual.raw_kind[*++p];
  if (k < kFirstClass) {
    s.p = p + 1;
    s.symbol = static_cast<SYMBOLS>(k);
    return;
  }
  if constexpr (!S::kWordsInline) {
    s.p = p;
    s.handBack();
    getSymbolCalled();
    return s.takeUp();
  }
  if (k == kFirstClass + kLetter) {
    unsigned len = runOfLettersOrDigits(lanes::load(p));
    if (len <= kNameLength && endsPlainly(p + len)) {
      NameKey id = keyOfPrefix(p, len);
      unsigned h = nameHash(id);
      const NameSlot& slot = usual.name_slot[h];
      if constexpr (S::kMarksFirst) sym_first = p;
      s.p = p + len;
      if (slot.key == id) {
        s.symbol = SID;
        s.attr = static_cast<std::uint16_t>(slot.index - 1);
        return;
      }
      if (const KEYWORD* kw = keywordOf(id)) {
        s.symbol = kw->symvalue;
        return;
      }
      // A name whose own slot another had taken is in the next one, mostly.
      const NameSlot& next = usual.name_slot[(h + 1) % std::size(usual.name_slot)];
      if (next.key == id) {
        s.symbol = SID;
        s.attr = static_cast<std::uint16_t>(next.index - 1);
        return;
      }
      // A new name, or one further on.
      sym_first = p;
      s.handBack();
      lookUpName(id);
      return s.takeUp();
    }
  } else if (k == kFirstClass + kDigit) {
    // The usual number is one digit, as the byte after it tells.
    unsigned len = usual.raw_kind[p[1]] != kFirstClass + kDigit ? 1 : runOfDigits(lanes::load(p));
    if (len <= 8 && endsPlainly(p + len)) {
      auto v = static_cast<std::uint16_t>(digitsValue(p, len));
      if (usual.const_slot[v] != 0) {
        if constexpr (S::kMarksFirst) sym_first = p;
        s.p = p + len;
        s.symbol = SCONST;
        s.attr = static_cast<std::uint16_t>(usual.const_slot[v] - 1);
        return;
      }
    }
  }
  s.p = p;
  s.handBack();
  getSymbolSlow();
  s.takeUp();
}

[[gnu::always_inline]] inline void getSymbol() {
  StateInGlobals s;
  getSymbol(s);
}
