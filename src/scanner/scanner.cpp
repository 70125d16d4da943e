// SPDX-License-Identifier: MIT
#include "scanner/scanner.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "scanner/get_symbol.h"
#include "scanner/lanes.h"
#include "scanner/source.h"

IDTABLE tid;
CONSTTABLE ctab;
KEYWORD kwtab[kKeywords];

using namespace scanning;

namespace scanning {
UsualPath usual;
}  // namespace scanning

namespace {

constexpr std::array<bool, 256> kLetterOrDigit = [] {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) t[c] = kClass[c] == kLetter || kClass[c] == kDigit;
  return t;
}();

bool isLetterOrDigit(unsigned char c) { return kLetterOrDigit[c]; }

constexpr std::string_view kSpelt[] = {"",  "",  "(", ")", "=", "+",     "-",
                                       "*", "/", ";", ".", "$", "input", "print"};

// The bytes of a name's zero-padded entry, from its key.
std::size_t nameLength(NameKey key) {
  std::size_t bits = std::endian::native == std::endian::little
                         ? static_cast<std::size_t>(std::bit_width(key))
                         : 64 - static_cast<std::size_t>(std::countr_zero(key));
  return (bits + 7) / 8;
}

bool isDigit(unsigned char c) { return kClass[c] == kDigit; }

constexpr std::size_t kShown = 32;  // characters of an offending name or number in a message

std::uint64_t repeated_end;  // bytes of the file up to the last unknown character delivered
Span slow_word;              // the last name or number scanned the slow way
std::uint64_t slow_word_at;  // where the cursor after it stands, in the file
// Where the cursor stands once the text has ended: no byte of the block,
// and zeros for the usual path to read there.
alignas(16) constexpr unsigned char kTextEnd[16] = {};
bool scan_warns;                   // the scanner looks for its own warnings
std::uint64_t comment_dollar_end;  // just after a "$" written in a comment that ended it, or 0
bool hushed;                       // no warning for a comment never closed: another names its cause
bool apostrophe_warned;            // the name just scanned follows an apostrophe inside a word

void storeName(char* entry, NameKey k) { std::memcpy(entry, &k, sizeof k); }

// A limit passed at this byte of the file.
[[noreturn]] void limitAt(std::uint64_t offset, const char* what) {
  std::uint64_t line, column;
  placeAt(offset, line, column);
  limitExceeded(line, column, what);
}

// The cursor of a name or number scanned the slow way, which began at the
// byte first of the file and ends at end: the next scan begins there, and
// reads again whatever ended it. Only where carriage returns after it
// reached into the next block does the next scan begin past them, at the
// block's start; the symbol ends at its last letter or digit all the same.
Cursor wordAt(std::uint64_t first, std::uint64_t end, SYMBOLS symbol, std::uint16_t attr) {
  const unsigned char* p = inBlock(end);
  if (p == nullptr) p = blockStart();
  src_p = p;
  sym_first = nullptr;
  slow_word = {first, end};
  slow_word_at = fileOffset(p);
  return {p, symbol, attr};
}

// ---- warnings ----

// A quoted character as a message shows it: itself if it is printable ASCII,
// an escape otherwise.
void quoteChar(char* out, std::size_t size, unsigned char c) {
  Text t(out, size);
  if (c == kTab)
    t << "'\\t'";
  else if (c >= 0x20 && c < 0x7f)
    t << "'" << static_cast<char>(c) << "'";
  else
    (t << "'\\x").hex(c, 2, false) << "'";
}

// The place of the opening apostrophe of the comment being skipped, kept
// when a block that ends inside it is left behind.
std::uint64_t opener_line, opener_column;

// The last apostrophe in the current block before end, if there is one.
bool lastQuoteBefore(const unsigned char* end, std::uint64_t& line, std::uint64_t& column) {
  for (const unsigned char* q = end; q > blockStart(); --q) {
    if (q[-1] == kApostrophe) {
      placeOf(q - 1, line, column);
      return true;
    }
  }
  return false;
}

[[gnu::noinline]] void keepOpener(const unsigned char* end) {
  lastQuoteBefore(end, opener_line, opener_column);
}

[[gnu::noinline]] void neverClosed(const unsigned char* end) {
  if (hushed) return;
  std::uint64_t line = opener_line, column = opener_column;
  lastQuoteBefore(end, line, column);
  warnAt(kWarnUnclosedComment, line, column,
         "this comment is never closed: the rest of the text is comment");
}

// A name right after an apostrophe that follows a letter: the apostrophe
// stood inside a word, as in don't, and ended the comment there. The
// comment that the apostrophe meant to close it opens is its knock-on.
[[gnu::noinline]] void apostropheInWord(Cursor cur) {
  unsigned char b1, b2;
  std::uint64_t first = spanOf(cur).offset;
  bytesBeforeAt(first, b1, b2);
  if (b1 != kApostrophe || kClass[b2] != kLetter) return;
  std::uint64_t line, column;
  placeAt(first, line, column);
  char text[200];
  Text t(text, sizeof text);
  t << "this apostrophe ends the comment inside a word, and '"
    << std::string_view(cur.symbol == SID      ? tid.tab[cur.attr]
                        : cur.symbol == SINPUT ? "input"
                                               : "print")
    << "' after it is program; leave it out, as in 'dont'";
  hushed = true;
  apostrophe_warned = true;
  warnAt(kWarnApostrophe, line, column - 1, t.view());
}

// Unknown characters that stand next to each other give one warning.
std::uint64_t unknown_end;  // the offset just after the last one, 0 before any

// The code point of the UTF-8 character whose bytes begin at p, before end,
// and its length; 0 if they are no whole character.
std::uint32_t codePoint(const unsigned char* p, const unsigned char* end, std::size_t& len) {
  len = *p >= 0xf0 ? 4 : *p >= 0xe0 ? 3 : *p >= 0xc0 ? 2 : 0;
  if (len == 0 || *p >= 0xf8 || end - p < static_cast<std::ptrdiff_t>(len)) return 0;
  std::uint32_t u = *p & (0x7fu >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    u = u << 6 | (p[i] & 0x3fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  return u >= kLeast[len] && u <= 0x10ffff && (u < 0xd800 || u > 0xdfff) ? u : 0;
}

// What a learner probably meant by a character that is not ASCII.
const char* hintFor(std::uint32_t u) {
  switch (u) {
    case 0x2018:
    case 0x2019:
    case 0x201c:
    case 0x201d:
      return "; a comment stands between apostrophes ('), not curly quotes";
    case 0x2212:
    case 0x2013:
    case 0x2014:
      return "; subtraction is written '-'";
    case 0xd7:
      return "; multiplication is written '*'";
    case 0xf7:
      return "; division is written '/'";
    case 0xa0:
      return "; it is a no-break space: type a plain space";
    default:
      return "; only the letters of ASCII make names";
  }
}

[[gnu::noinline]] void unknownChar(Cursor cur) {
  const unsigned char* at = cur.p - 1;
  unsigned char c = *at;
  std::uint64_t offset = offsetOf(at);
  bool goes_on = unknown_end == offset && offset != 0;
  unknown_end = offset + 1;
  if (goes_on) return;
  char quoted[32], repeated[64], text[320];
  quoteChar(quoted, sizeof quoted, c);
  symbolText(cur, repeated, sizeof repeated);
  const char* hint = "";
  switch (c) {
    case kTab:
      hint = "; indent with spaces";
      break;
    case '_':
      hint = "; a name holds letters and digits only";
      break;
    case ',':
      hint = "; statements are separated by ';'";
      break;
    case ':':
      hint = "; an assignment is written with '=' alone";
      break;
    case '"':
    case '#':
      hint = "; a comment stands between apostrophes";
      break;
    case '%':
      hint = "; there is no remainder operator: a - a / b * b gives it";
      break;
    case '^':
      hint = "; there is no power operator: multiply, as in a * a";
      break;
    default:
      if (c > 0x7f) {
        std::size_t len;
        std::uint32_t u = codePoint(at, src_end, len);
        if (u != 0) {
          Text q(quoted, sizeof quoted);
          q << "'" << std::string_view(reinterpret_cast<const char*>(at), len) << "' (U+";
          q.hex(u, 4, true) << ")";
          hint = hintFor(u);
        } else {
          hint = "; only the letters of ASCII make names";
        }
      }
      break;
  }
  Text t(text, sizeof text);
  t << std::string_view(quoted) << " is not a character of the language; it repeats "
    << std::string_view(repeated) << std::string_view(hint);
  std::uint64_t line, column;
  placeOf(at, line, column);
  warnAt(kWarnUnknownChar, line, column, t.view());
}

// Blanks, line ends and comments, as many as follow each other, sixteen bytes
// of the block at a time. Apostrophes toggle between comment and not, so the
// parity of the apostrophes before a lane tells whether it is in a comment;
// the walk stops at the first lane that is neither blank nor apostrophe
// outside a comment, or a "$" or Ctrl-Z inside one. Such a "$" ends the
// comment and is left to be read as the end symbol; so is the end of the text.
[[gnu::noinline]] void skipSpace(bool in_comment) {
  const unsigned char* p = src_p;
  unsigned inside = in_comment ? 1 : 0;  // in a comment before p
  for (;; p += 16) {
    if (p >= src_end) {
      if (inside && scan_warns) keepOpener(src_end);
      if (!fillSource()) {
        src_p = src_end;
        if (inside && scan_warns) neverClosed(src_end);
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
        if (*at == kCtrlZ) {
          if (scan_warns) neverClosed(at);
          endText(at);
        } else {
          src_p = at;
          comment_dollar_end = fileOffset(at) + 1;
        }
        return;
      }
      src_p = at;
      return;
    }
    inside ^= parity >> 15;
  }
}

// c is the eighth character of the name that begins at first.
[[noreturn]] void nameTooLong(std::uint64_t first, NameKey id, unsigned char c) {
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
  Text t(line, sizeof line);
  t << "name too long: " << std::string_view(shown) << " (at most " << kNameLength
    << " characters)";
  limitAt(first, line);
}

[[noreturn]] void tooMany(std::uint64_t first, const char* what, const char* item,
                          std::size_t limit) {
  char line[128];
  Text t(line, sizeof line);
  t << "too many " << std::string_view(what) << ": " << std::string_view(item) << " (limit is "
    << limit << ")";
  limitAt(first, line);
}

// A new name that is a keyword but for upper case letters.
[[gnu::noinline]] void keywordCase(std::uint64_t first, const char* name) {
  if (const KEYWORD* kw = keywordInCase(name)) {
    char text[120];
    Text t(text, sizeof text);
    t << "'" << std::string_view(name) << "' is a name, not the keyword '"
      << std::string_view(kw->kwstring) << "': keywords are written in lower case";
    std::uint64_t line, column;
    placeAt(first, line, column);
    warnAt(kWarnKeywordCase, line, column, t.view());
  }
}

std::uint16_t name_home[kNames];  // the slot of each name of tid

// The index of a name in tid, entered there if new. No keyword is ever
// entered, so a name found is no keyword.
std::uint16_t enterName(Cursor c, NameKey id, unsigned h) {
  if (tid.n == kNames) {
    char shown[kNameLength + 1];
    storeName(shown, id);
    // c is the new name's, but its attr is still that of the symbol before.
    std::uint64_t end = fileOffset(c.p);
    bool slow = slow_word_at == end && slow_word.end != 0;
    tooMany(slow ? slow_word.offset : end - nameLength(id), "names", shown, kNames);
  }
  std::uint16_t k = tid.n++;
  storeName(tid.tab[k], id);
  usual.name_slot[h] = {id, static_cast<std::uint8_t>(k)};
  name_home[k] = static_cast<std::uint16_t>(h);
  return k;
}

}  // namespace

// The symbol of a name just scanned: a name of the table, a keyword, or a new
// name entered there.
Cursor scanning::lookUpName(Cursor c, NameKey id) {
  unsigned h = nameHash(id);
  c.symbol = SID;
  for (; usual.name_slot[h].key != 0; h = (h + 1) % std::size(usual.name_slot)) {
    if (usual.name_slot[h].key == id) {
      c.attr = usual.name_slot[h].index;
      return c;
    }
  }
  if (const KEYWORD* kw = keywordOf(id)) {
    c.symbol = kw->symvalue;
    return c;
  }
  c.attr = enterName(c, id, h);
  return c;
}

namespace {

// A name that is too long, or may go on past a carriage return or the end of
// the block: one character at a time from its first letter c, which begins
// at the byte from of the file. end gets the byte after its last letter.
[[gnu::noinline]] NameKey nameSlowly(std::uint64_t from, unsigned char c, std::uint64_t& end) {
  char name[kNameLength + 1] = {};
  std::size_t len = 0;
  do {
    if (len == kNameLength) nameTooLong(from, keyOf(name), c);
    name[len++] = static_cast<char>(c);
    end = fileOffset(src_p);
    c = getCHARF();
  } while (isLetterOrDigit(c));
  return keyOf(name);
}

// A name or keyword, from its first letter c at first in the buffer.
[[gnu::noinline]] Cursor scanName(Cursor cur, const unsigned char* first, unsigned char c) {
  sym_first = first;
  std::uint64_t from = fileOffset(first), end;
  std::size_t len = runOfLettersOrDigits(lanes::load(first));
  const unsigned char* p = first + len;
  NameKey id;
  if (len <= kNameLength && p != src_end && *p != kCR) {
    id = keyOfPrefix(first, len);
    end = from + len;
    src_p = p;
    getCHARF();  // a Ctrl-Z just after it ends the text here, as the next character read
  } else {
    id = nameSlowly(from, c, end);
  }
  return lookUpName(wordAt(from, end, SID, cur.attr), id);
}

// The digits of a number as a message shows them.
void showDigits(char (&shown)[kShown + 4], const unsigned char* digits, std::size_t len) {
  std::size_t k = len < kShown ? len : kShown;
  std::memcpy(shown, digits, k);
  if (len > kShown) std::memcpy(shown + k, "...", 3), k += 3;
  shown[k] = '\0';
}

[[noreturn]] void tooManyConstants(std::uint64_t first, const unsigned char* digits,
                                   std::size_t len) {
  char shown[kShown + 4];
  showDigits(shown, digits, len);
  tooMany(first, "constants", shown, kConstants);
}

[[gnu::noinline]] void bigNumber(std::uint64_t first, const unsigned char* digits, std::size_t len,
                                 Value v) {
  char shown[kShown + 4], text[160];
  showDigits(shown, digits, len);
  Text t(text, sizeof text);
  t << "'" << std::string_view(shown) << "' is past 32767, the largest 16-bit value; it reads as "
    << v;
  std::uint64_t line, column;
  placeAt(first, line, column);
  warnAt(kWarnBigNumber, line, column, t.view());
}

// A number, from its first digit c at first in the buffer. Only the low 16
// bits of its value count.
[[gnu::noinline]] Cursor scanNumber(const unsigned char* first, unsigned char c) {
  sym_first = first;
  std::uint64_t from = fileOffset(first), end;
  std::size_t len = runOfDigits(lanes::load(first));
  const unsigned char* p = first + len;
  const unsigned char* text = first;
  unsigned char digits[kShown];
  std::uint32_t cval;
  if (len <= 8 && p != src_end && *p != kCR) {
    cval = digitsValue(first, static_cast<unsigned>(len));
    end = from + len;
    src_p = p;
    getCHARF();  // a Ctrl-Z just after it ends the text here, as the next character read
  } else {
    // Long, or it may go on past a carriage return or the end of the block:
    // one digit at a time, the digits kept apart from the buffer.
    cval = 0;
    len = 0;
    bool big = false;  // past 32767
    do {
      if (len < kShown) digits[len] = c;
      ++len;
      cval = cval * 10 + (c - '0');
      big = big || cval > 0x7fff;
      end = fileOffset(src_p);
    } while (isDigit(c = getCHARF()));
    text = digits;
    // A number past the table's limit is told of by the limit alone.
    auto v = static_cast<std::uint16_t>(cval);
    if (big && scan_warns && (usual.const_slot[v] != 0 || ctab.n < kConstants))
      bigNumber(from, digits, len, static_cast<Value>(cval));
  }
  auto v = static_cast<std::uint16_t>(cval);
  if (usual.const_slot[v] == 0) {
    if (ctab.n == kConstants) tooManyConstants(from, text, len);
    ctab.tab[ctab.n] = usual.const_value[ctab.n] = static_cast<Value>(v);
    usual.const_slot[v] = static_cast<std::uint8_t>(++ctab.n);
  }
  return wordAt(from, end, SCONST, static_cast<std::uint16_t>(usual.const_slot[v] - 1));
}

std::uint16_t names_seen;  // names looked at for keyword case

// The number that begins at first in the block and ends at end, past 32767?
// Its digits may have a carriage return between them.
[[gnu::noinline]] void numberAt(const unsigned char* first, const unsigned char* end) {
  unsigned char digits[kShown];
  std::size_t len = 0;
  std::uint32_t cval = 0;
  bool big = false;
  for (const unsigned char* p = first; p < end; ++p) {
    if (*p == kCR) continue;
    if (!isDigit(*p)) break;
    if (len < kShown) digits[len] = *p;
    ++len;
    cval = cval * 10 + (*p - '0');
    big = big || cval > 0x7fff;
  }
  if (big) bigNumber(fileOffset(first), digits, len, static_cast<Value>(cval));
}

// Kept apart from getSymbol, whose usual path then needs no registers saved.
[[gnu::noinline]] Cursor symbolAfterSpace(Cursor c, bool in_comment) {
  skipSpace(in_comment);
  c.p = src_p;
  return getSymbol(c);
}

}  // namespace

// What getSymbol's usual path leaves: the symbol after a held character, a
// comment, an unknown character, a name or number to enter or to read with care.
Cursor scanSlowly(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr) {
  Cursor cur{p, symbol, attr};
  if (p == kTextEnd) return cur;
  CharClass k;
  while ((k = kRawClass[*p]) == kBlank) ++p;
  src_p = p;
  unsigned char c = getCHARF();
  if (k == kControl) k = kClass[c];
  switch (k) {
    case kSingle:
      // The end of the text is no byte of it.
      if (c == kDollar && textEnded()) return {kTextEnd, SEOF, cur.attr};
      return {src_p, kSingleSymbol[c], cur.attr};
    case kDigit:
      return scanNumber(src_p - 1, c);
    case kLetter:
      return scanName(cur, src_p - 1, c);
    case kQuote:
      return symbolAfterSpace(cur, true);
    case kBlank:
      return symbolAfterSpace(cur, false);
    case kOther:
    case kControl:
      break;
  }
  repeated_end = fileOffset(src_p);
  return {src_p, cur.symbol, cur.attr};
}

Cursor startCursor() { return {src_p, SID, 0}; }

[[gnu::noinline]] Cursor nextSymbol(Cursor c) { return getSymbol(c); }

[[gnu::noinline]] Cursor scanCalled(const unsigned char* p, unsigned k, SYMBOLS symbol,
                                    std::uint16_t attr) {
  return symbolAt(p, k, {p, symbol, attr});
}

[[gnu::noinline]] Cursor numberCalled(const unsigned char* p, SYMBOLS symbol, std::uint16_t attr) {
  return numberAt(p, {p, symbol, attr});
}

bool atTextEnd(Cursor c) { return c.p == kTextEnd; }

namespace {

bool isWordSymbol(SYMBOLS s) { return s == SID || s == SCONST || s == SINPUT || s == SPRINT; }

// The first byte of a name or keyword that the usual path read, its entry
// already in tid or kwtab. The usual path reads one only as the very bytes
// of that entry, and only whole inside the block.
const unsigned char* usualFirst(Cursor c) {
  return c.p - (c.symbol == SID ? nameLength(keyOf(tid.tab[c.attr])) : kSpelt[c.symbol].size());
}

// Back from the cursor to the first byte of the name, keyword or number
// before it, which the usual path read, or which stands whole in the block.
const unsigned char* wordBack(Cursor c) {
  const unsigned char* q = c.p;
  if (c.symbol == SCONST) {
    while (q > blockStart() && isDigit(q[-1])) --q;
  } else if (c.symbol != SID || c.attr < tid.n) {
    // (A new name being entered still has the attr of the symbol before it:
    // enterName tells its place itself.)
    q = usualFirst(c);
  } else {
    while (q > blockStart() && isLetterOrDigit(q[-1])) --q;
    while (q < c.p && kClass[*q] != kLetter) ++q;
  }
  return q;
}

}  // namespace

// A single character, or the unknown one that repeated the symbol before,
// is the byte before the cursor. A name or number that the usual path read
// stands whole in the block, and the bytes before the cursor tell where it
// begins: a number is the digits there, a name begins at the first letter of
// the letters and digits there, as a number may stand right before it.
Span spanOf(Cursor c) {
  if (atTextEnd(c)) {
    std::uint64_t at = fileOffset(textStop());
    return {at, at};
  }
  std::uint64_t end = fileOffset(c.p);
  if (end == 0 || symbolRepeated(c) || !isWordSymbol(c.symbol))
    return {end == 0 ? 0 : end - 1, end};
  if (slow_word_at == end && slow_word.end != 0) return slow_word;
  return {fileOffset(wordBack(c)), end};
}

bool apostropheWarned() { return apostrophe_warned; }

const char* spelling(SYMBOLS s) { return kSpelt[s].data(); }

const KEYWORD* keywordInCase(const char* name) {
  for (const KEYWORD& kw : kwtab) {
    std::size_t i = 0;
    while (kw.kwstring[i] != '\0' && (name[i] | kCaseBit) == kw.kwstring[i]) ++i;
    if (kw.kwstring[i] == '\0' && name[i] == '\0') return &kw;
  }
  return nullptr;
}

// A digit stands just before the byte at, but for a carriage return.
bool digitJustBefore(unsigned char b1, unsigned char b2) {
  return isDigit(b1) || (b1 == kCR && isDigit(b2));
}

// Not where, after spaces alone, a letter or a "(" comes next in the block,
// or a number of one to four digits that begins with 1 to 9 and ends there.
// Five digits may wrap to 0, as 65536 does.
bool zeroMayFollow(Cursor c) {
  if (atTextEnd(c)) return true;
  const unsigned char* p = c.p;
  while (*p == kSpace) ++p;  // the zero byte after the block stops it
  if (kClass[*p] == kLetter || *p == '(') return false;
  if (*p < '1' || *p > '9') return true;
  const unsigned char* q = p + 1;
  while (q - p < 5 && isDigit(*q)) ++q;
  return q - p == 5 || q == src_end || *q == kCR;
}

bool periodEndsNumber(Cursor c) {
  unsigned char b1, b2;
  bytesBefore(c.p - 1, b1, b2);
  return c.symbol == SPERIOD && digitJustBefore(b1, b2);
}

bool nameEndsNumber(Cursor c) {
  unsigned char b1, b2;
  bytesBeforeAt(spanOf(c).offset, b1, b2);
  return digitJustBefore(b1, b2);
}

bool dollarEndedComment(Cursor c) {
  return comment_dollar_end != 0 && !atTextEnd(c) && fileOffset(c.p) == comment_dollar_end;
}

void hushUnclosedComment() { hushed = true; }

bool symbolRepeated(Cursor c) {
  return repeated_end != 0 && !atTextEnd(c) && fileOffset(c.p) == repeated_end;
}

namespace {

// A name, keyword or number was scanned, not repeated by an unknown character.
bool isWord(Cursor c) { return isWordSymbol(c.symbol) && !symbolRepeated(c); }

// The first byte of a word, where that stands in the block.
const unsigned char* firstInBlock(Cursor c) {
  if (atTextEnd(c)) return inBlock(fileOffset(textStop()));
  std::uint64_t end = fileOffset(c.p);
  if (end == 0) return inBlock(0);
  if (end == slow_word_at && slow_word.end != 0) return inBlock(slow_word.offset);
  return wordBack(c);
}

const unsigned char* wordInBlock(Cursor c) { return isWord(c) ? firstInBlock(c) : nullptr; }

// The word before the cursor was read by the usual path: it stands whole in
// the block, just before the cursor.
bool usualWord(Cursor c) {
  return !atTextEnd(c) && c.p > blockStart() &&
         (slow_word.end == 0 || fileOffset(c.p) != slow_word_at);
}

// Digits in the four bytes before the last digit of a number that the usual
// path read and that ends at p, looked at without a branch each: the number
// has more than the four digits that never pass 32767.
bool pastFourDigits(const unsigned char* p) {
  unsigned digits = 0;
  for (int k = 2; k <= 5; ++k) digits += isDigit(p[-k]) ? 1u : 0u;
  return digits == 4;
}

}  // namespace

bool symbolQuiet(Cursor c) {
  if (symbolRepeated(c)) return false;
  if (!isWordSymbol(c.symbol)) return true;
  if (tid.n != names_seen || !usualWord(c)) return false;
  if (c.symbol == SCONST) return c.p - blockStart() >= 5 && !pastFourDigits(c.p);
  if (c.symbol == SID && c.attr >= tid.n) return false;
  const unsigned char* first = usualFirst(c);
  return first != blockStart() && first[-1] != kApostrophe;
}

// The scanner's own warnings are found after the symbol, off its path: an
// unknown character stands just before the cursor; a new name is the last in
// tid; a number that is still in the block is read there once more, where it
// has more digits than the four that never pass 32767.
void symbolWarnings(Cursor c) {
  apostrophe_warned = false;
  if (symbolRepeated(c)) {
    unknownChar(c);
    return;
  }
  if (!isWordSymbol(c.symbol)) return;
  const unsigned char* first = firstInBlock(c);
  if (c.symbol == SCONST) {
    if (first != nullptr && c.p - first > 4) numberAt(first, c.p);
  } else if (first == nullptr || first == blockStart() || first[-1] == kApostrophe) {
    apostropheInWord(c);
  }
  if (tid.n != names_seen) {
    names_seen = tid.n;
    keywordCase(spanOf(c).offset, tid.tab[tid.n - 1]);
  }
}

void warnScanning(bool on) { scan_warns = on; }

void symbolPlace(Cursor c, std::uint64_t& line, std::uint64_t& column) {
  placeAt(spanOf(c).offset, line, column);
}

bool dollarSymbol(Cursor c) { return c.symbol == SEOF && !atTextEnd(c); }

void symbolText(Cursor c, char* text, std::size_t size) {
  Text t(text, size);
  if (c.symbol == SID && c.attr >= tid.n)
    t << "a nameless variable, '[" << c.attr << "]' in the output";
  else if (c.symbol == SID)
    t << "'" << std::string_view(tid.tab[c.attr]) << "'";
  else if (c.symbol == SCONST)
    t << "'" << ctab.tab[c.attr] << "'";
  else if (c.symbol == SEOF && atTextEnd(c))
    t << "the end of the text";
  else
    t << "'" << std::string_view(spelling(c.symbol)) << "'";
}

// The text after the program's last symbol is read only here, and only where
// that does not wait, in blocks: comments passed over as the scanner passes
// them, up to the first letter, which starts a name or a keyword. Sixteen
// bytes at a time go by where none of them is a letter, an apostrophe, a "$"
// or a Ctrl-Z. A read that fails here ends the look, not the run.
bool unreadStatement(Cursor c, std::uint64_t& line, std::uint64_t& column) {
  if (c.symbol == SID || c.symbol == SINPUT || c.symbol == SPRINT) {
    symbolPlace(c, line, column);
    return true;
  }
  if (atTextEnd(c) || !mayLookAhead()) return false;
  const unsigned char* p = c.p;
  bool inside = false;
  for (;;) {
    if (p >= src_end) {
      if (!fillSourceAhead()) return false;
      p = src_p;
    }
    std::ptrdiff_t left = src_end - p;
    unsigned valid = left >= 16 ? 0xffffu : (1u << left) - 1;
    lanes::Lanes v = lanes::load(p);
    unsigned marks = (lanes::inRange(lanes::orEach(v, kCaseBit), kLetterLow, kLetterCount) |
                      lanes::equal(v, kApostrophe, kDollar, kCtrlZ)) &
                     valid;
    if (marks == 0) {
      p += left >= 16 ? 16 : left;
      continue;
    }
    p += std::countr_zero(marks);
    unsigned char ch = *p++;
    if (ch == kCtrlZ) return false;
    if (inside) {
      inside = ch != kApostrophe && ch != kDollar;
    } else if (ch == kApostrophe) {
      inside = true;
    } else if (kClass[ch] == kLetter) {
      placeOf(p - 1, line, column);
      return true;
    }
  }
}

// Back from the name or keyword just scanned over blanks and line ends, to
// the last character of the symbol before it; false where a comment or
// anything else stands between, or the block holds no more.
bool endBefore(Cursor c, std::uint64_t& line, std::uint64_t& column) {
  const unsigned char* first = wordInBlock(c);
  if (first == nullptr) return false;
  const unsigned char* p = first;
  while (p > blockStart() && (p[-1] == kSpace || p[-1] == kLF || p[-1] == kCR)) --p;
  if (p == blockStart() || p == first) return false;
  unsigned char ch = p[-1];
  if (kClass[ch] != kLetter && kClass[ch] != kDigit && kClass[ch] != kSingle) return false;
  placeOf(p - 1, line, column);
  return true;
}

void limitAtSymbol(Cursor c, const char* what) { limitAt(fileOffset(c.p - 1), what); }

void resetScanner() {
  usual.raw_kind = kRawKind;
  usual.after_letters = kAfterLetters;
  usual.prefix_mask = kPrefixMask;
  for (std::size_t k = 0; k < ctab.n; ++k)
    usual.const_slot[static_cast<std::uint16_t>(ctab.tab[k])] = 0;
  for (std::size_t k = 0; k < tid.n; ++k) usual.name_slot[name_home[k]] = {};
  tid = {};
  ctab = {};
  for (KEYWORD& kw : kwtab) kw = {};
  resetSource();
  unknown_end = 0;
  repeated_end = 0;
  slow_word = {};
  slow_word_at = 0;
  scan_warns = false;
  hushed = apostrophe_warned = false;
  comment_dollar_end = 0;
  opener_line = opener_column = 0;
  names_seen = 0;
}
