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

// The first len (1 to 8) bytes of p as a key, the rest zero; all 8 for a
// longer run, whose key then matches no name in the table.
inline constexpr std::array<NameKey, 17> kPrefixMask = [] {
  std::array<NameKey, 17> t{};
  for (unsigned len = 1; len <= 16; ++len) {
    unsigned drop = len >= 8 ? 0 : 8 * (8 - len);
    t[len] = std::endian::native == std::endian::little ? ~NameKey{0} >> drop : ~NameKey{0} << drop;
  }
  return t;
}();

// What the byte after the letters at the start of a word tells of it.
enum AfterLetters : std::uint8_t {
  kWordEnds,    // the name ends there without care
  kDigitsNext,  // a digit: the name goes on
  kWordCare,    // a carriage return, which it would go on past, or a byte getCHARF reads the
                // slow way (the end of the block among them)
};

inline constexpr unsigned kNameSlotBits = 10;  // 1024 slots
struct NameSlot {
  NameKey key;         // 0: free
  std::uint8_t index;  // in tid
};

// What getSymbol's usual path reads, in one block, so that one register
// reaches all of it in an executable placed anywhere in memory, and the
// walk with it the values of the numbers and the variables. It starts as
// zeros, taking no room in the executable; resetScanner, before every run,
// copies the two tables in.
struct UsualPath {
  std::array<std::uint8_t, 256> raw_kind;       // kRawKind
  std::array<AfterLetters, 256> after_letters;  // kAfterLetters
  std::array<NameKey, 17> prefix_mask;          // kPrefixMask
  NameSlot name_slot[1 << kNameSlotBits];       // hashed by the name
  std::uint8_t const_slot[1 << 16];             // 1 + index in ctab, by the Value; 0 is absent
  Value const_value[kConstants];                // ctab.tab, for the walk
  Value* variables;                             // mem, for the walk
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

inline constexpr NameKey kNameHashFactor = 0x9E3779B97F4A7C15u;
inline unsigned nameHash(NameKey id) {
  return static_cast<unsigned>((id * kNameHashFactor) >> (64 - kNameSlotBits));
}

// The slot of nameHash(id), reckoned as the byte offset it lies at, which
// the load of the slot then takes as it is.
[[gnu::always_inline]] inline const NameSlot& homeSlot(NameKey id) {
  constexpr unsigned kShift = 64 - kNameSlotBits - std::countr_zero(sizeof(NameSlot));
  auto offset =
      static_cast<std::size_t>((id * kNameHashFactor) >> kShift) & ~(sizeof(NameSlot) - 1);
  return *reinterpret_cast<const NameSlot*>(reinterpret_cast<const char*>(usual.name_slot) +
                                            offset);
}

// The number of letters or digits (digits alone, letters alone) from the
// start of v, 16 if there are more; the zero after the block ends every run.
// A lane's bit is one of the low 16, so that the bits above them end the
// run: ~lanes is never 0, and the count needs no test for it.
[[gnu::always_inline]] inline std::size_t runOf(std::uint16_t lanes) {
  return static_cast<unsigned>(std::countr_zero(~static_cast<unsigned>(lanes)));
}

[[gnu::always_inline]] inline std::size_t runOfDigits(lanes::Lanes v) {
  return runOf(static_cast<std::uint16_t>(lanes::inRange(v, kDigitLow, kDigitCount)));
}

[[gnu::always_inline]] inline std::size_t runOfLetters(lanes::Lanes v) {
  return runOf(static_cast<std::uint16_t>(
      lanes::inRange(lanes::orEach(v, kCaseBit), kLetterLow, kLetterCount)));
}

[[gnu::always_inline]] inline std::size_t runOfLettersOrDigits(lanes::Lanes v) {
  return runOf(static_cast<std::uint16_t>(
      lanes::inRange(lanes::orEach(v, kCaseBit), kLetterLow, kLetterCount) |
      lanes::inRange(v, kDigitLow, kDigitCount)));
}

// The value of the 1 to 8 decimal digits at p, combined pairwise: digit
// pairs, then groups of four, then eight.
[[gnu::always_inline]] inline std::uint32_t digitsValue(const unsigned char* p, std::size_t len) {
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
constexpr bool endsPlainly(unsigned char b) { return b > kCtrlZ || b == kLF; }
[[gnu::always_inline]] inline bool endsPlainly(const unsigned char* p) { return endsPlainly(*p); }

inline constexpr std::array<AfterLetters, 256> kAfterLetters = [] {
  std::array<AfterLetters, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    t[c] = kClass[c] == kDigit                          ? kDigitsNext
           : endsPlainly(static_cast<unsigned char>(c)) ? kWordEnds
                                                        : kWordCare;
  }
  return t;
}();

}  // namespace scanning

// What the usual path leaves, scanned from p, the first byte after the
// blanks, with the symbol before and its attr. They are handed over apart, so
// that the usual path never puts them together.
Cursor scanSlowly(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr);
// The name or number whose first byte, of kind k, is at p, out of line, with
// the symbol before in the same pieces; a number by a call of its own, which
// needs no registers saved.
Cursor scanCalled(const unsigned char* p, unsigned k, SYMBOLS symbol, std::uint16_t attr);
Cursor numberCalled(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr);

// The blanks before the next symbol passed over, p left at its first byte:
// what that byte is, in the block. Each blank is a branch of its own, which
// the processor foresees: were the blanks counted by a table, the place of
// every symbol would wait on that table's load.
[[gnu::always_inline]] inline unsigned kindAfterBlanks(const unsigned char*& p) {
  using namespace scanning;
  unsigned k = usual.raw_kind[*p];
  while (k == kFirstClass + kBlank) k = usual.raw_kind[*++p];
  return k;
}

// The number whose first digit is at p; c is the symbol before.
[[gnu::always_inline]] inline Cursor numberAt(const unsigned char* p, Cursor c) {
  using namespace scanning;
  // The usual number is one digit, as the byte after it tells.
  std::size_t len = usual.raw_kind[p[1]] != kFirstClass + kDigit ? 1 : runOfDigits(lanes::load(p));
  if (len <= 8 && endsPlainly(p + len)) {
    auto v = static_cast<std::uint16_t>(digitsValue(p, len));
    if (usual.const_slot[v] != 0)
      return {p + len, SCONST, static_cast<std::uint16_t>(usual.const_slot[v] - 1)};
  }
  return scanSlowly(p, c.symbol, c.attr);
}

// The symbol whose first byte, of kind k, is at p; c is the one before.
[[gnu::always_inline]] inline Cursor symbolAt(const unsigned char* p, unsigned k, Cursor c) {
  using namespace scanning;
  if (k < kFirstClass) return {p + 1, static_cast<SYMBOLS>(k), c.attr};
  if (k == kFirstClass + kLetter) {
    // Most names are letters alone; the digits of one that has them are
    // measured once the letters have run out.
    std::size_t len = runOfLetters(lanes::load(p));
    AfterLetters after = usual.after_letters[p[len]];
    if (after != kWordEnds) [[unlikely]] {
      if (after == kDigitsNext) {
        len = runOfLettersOrDigits(lanes::load(p));
        after = endsPlainly(p + len) ? kWordEnds : kWordCare;
      }
    }
    if (after == kWordEnds) [[likely]] {
      NameKey id = keyOfPrefix(p, len);
      const NameSlot& slot = homeSlot(id);
      if (slot.key == id) return {p + len, SID, slot.index};
      if (len <= kNameLength) {
        if (const KEYWORD* kw = keywordOf(id)) return {p + len, kw->symvalue, c.attr};
        // A name whose own slot another had taken is in the next one, mostly.
        const NameSlot& next =
            &slot == std::end(usual.name_slot) - 1 ? usual.name_slot[0] : (&slot)[1];
        if (next.key == id) return {p + len, SID, next.index};
        // A new name, or one further on.
        return lookUpName({p + len, SID, c.attr}, id);
      }
    }
  } else if (k == kFirstClass + kDigit) {
    return numberAt(p, c);
  }
  return scanSlowly(p, c.symbol, c.attr);
}

// The next symbol; an unrecognised character delivers the previous one once more.
[[gnu::always_inline]] inline Cursor getSymbol(Cursor c) {
  const unsigned char* p = c.p;
  unsigned k = kindAfterBlanks(p);
  return symbolAt(p, k, c);
}

// The same where a frame must stay small: blanks and single characters
// inline, names and numbers, which take the most registers, by a call.
[[gnu::always_inline]] inline Cursor getSymbolShort(Cursor c) {
  using namespace scanning;
  const unsigned char* p = c.p;
  unsigned k = kindAfterBlanks(p);
  if (k < kFirstClass) return {p + 1, static_cast<SYMBOLS>(k), c.attr};
  if (k == scanning::kFirstClass + scanning::kDigit) return numberCalled(p, c.symbol, c.attr);
  return scanCalled(p, k, c.symbol, c.attr);
}
