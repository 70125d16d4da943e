#include "scanner/scanner.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"

SYMBOLS symbol;
std::uint16_t attr;
IDTABLE tid;
CONSTTABLE ctab;
KEYWORD kwtab[kKeywords];
int p_srcfile;

namespace {

enum CharClass : std::uint8_t { kOther, kBlank, kDigit, kLetter, kQuote, kSingle };

constexpr std::array<CharClass, 256> kClass = [] {
  std::array<CharClass, 256> t{};
  t[' '] = kBlank;
  t['\''] = kQuote;
  for (std::size_t c = '0'; c <= '9'; ++c) t[c] = kDigit;
  for (std::size_t c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
  for (std::size_t c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
  for (char c : std::string_view("=;.$()+-*/")) t[static_cast<unsigned char>(c)] = kSingle;
  return t;
}();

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

bool isLetterOrDigit(unsigned char c) { return kClass[c] == kLetter || kClass[c] == kDigit; }

constexpr unsigned char kCtrlZ = 0x1a;
constexpr std::size_t kSourceBlock = std::size_t{64} * 1024;
constexpr std::size_t kShown = 32;  // characters of an offending name or number in a message

unsigned char src_buf[kSourceBlock];
const unsigned char* src_p;  // unread bytes of the current block: [src_p, src_end)
const unsigned char* src_end;
bool src_ended;  // the text has ended: end of file, Ctrl-Z or a read error
int src_errno;

unsigned char ch;         // the current character
std::uint16_t geton = 1;  // 1: fetch a new character first; 0: ch is not classified yet

std::uint8_t name_slot[256];       // 1 + index in tid, hashed by the name; 0 is free
std::uint8_t const_slot[1 << 16];  // 1 + index in ctab, by the Value; 0 is absent

bool fillSource() {
  if (src_ended) return false;
  for (;;) {
    ssize_t k = read(p_srcfile, src_buf, kSourceBlock);
    if (k > 0) {
      src_p = src_buf;
      src_end = src_buf + k;
      return true;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) src_errno = errno;
    src_ended = true;
    return false;
  }
}

void endText() {
  src_ended = true;
  src_p = src_end;
}

// The source as text: CR is dropped, LF reads as a blank, and the first
// Ctrl-Z or the end of the file ends the text with "$", for good.
unsigned char getCHARFslow() {
  for (;;) {
    if (src_p == src_end && !fillSource()) return '$';
    unsigned char c = *src_p++;
    if (c == '\r') continue;
    if (c == '\n') return ' ';
    if (c == kCtrlZ) {
      endText();
      return '$';
    }
    return c;
  }
}

inline unsigned char getCHARF() {
  if (src_p != src_end && *src_p > kCtrlZ) return *src_p++;
  return getCHARFslow();
}

void skipBlanks() {
  while (src_p != src_end && (*src_p == ' ' || *src_p == '\n' || *src_p == '\r')) ++src_p;
}

// The first apostrophe, "$" or Ctrl-Z in [p, end), looked for eight bytes at a time.
const unsigned char* findCommentEnd(const unsigned char* p, const unsigned char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t a = w ^ (kOnes * '\'');
    std::uint64_t b = w ^ (kOnes * '$');
    std::uint64_t z = w ^ (kOnes * kCtrlZ);
    if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b) | ((z - kOnes) & ~z)) & kHighs) break;
    p += 8;
  }
  while (p != end && *p != '\'' && *p != '$' && *p != kCtrlZ) ++p;
  return p;
}

// A comment runs to the next apostrophe; a "$" or the end of the text ends
// it too and stays in ch, to be read as the end symbol.
void skipComment() {
  for (;;) {
    src_p = findCommentEnd(src_p, src_end);
    if (src_p != src_end) {
      unsigned char c = *src_p++;
      if (c == '\'') return;
      if (c == kCtrlZ) endText();
      break;
    }
    if (!fillSource()) break;
  }
  ch = '$';
  geton = 0;
}

[[noreturn]] void nameTooLong(const char* id, unsigned char c) {
  char shown[kShown + 4];
  std::size_t len = kNameLength;
  std::memcpy(shown, id, len);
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
  std::snprintf(line, sizeof line, "tiny16: name too long: %s (at most %zu characters)", shown,
                kNameLength);
  limitExceeded(line);
}

[[noreturn]] void tooMany(const char* what, const char* item) {
  char line[128];
  std::snprintf(line, sizeof line, "tiny16: too many %s: %s (limit is 100)", what, item);
  limitExceeded(line);
}

std::uint16_t lookupName(const char* id) {
  std::uint64_t key;
  std::memcpy(&key, id, sizeof key);
  unsigned h = static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> 56);
  for (;; h = (h + 1) & 0xffu) {
    unsigned s = name_slot[h];
    if (s == 0) break;
    if (std::memcmp(tid.tab[s - 1], id, kNameLength + 1) == 0)
      return static_cast<std::uint16_t>(s - 1);
  }
  if (tid.n == kNames) tooMany("names", id);
  std::uint16_t k = tid.n++;
  std::memcpy(tid.tab[k], id, kNameLength + 1);
  name_slot[h] = static_cast<std::uint8_t>(k + 1);
  return k;
}

void scanName() {
  char id[kNameLength + 1] = {};
  std::size_t len = 0;
  unsigned char c = ch;
  do {
    if (len == kNameLength) nameTooLong(id, c);
    id[len++] = static_cast<char>(c);
    c = getCHARF();
  } while (isLetterOrDigit(c));
  ch = c;
  geton = 0;
  for (const KEYWORD& kw : kwtab) {
    if (std::memcmp(id, kw.kwstring, sizeof id) == 0) {
      symbol = kw.symvalue;
      return;
    }
  }
  symbol = SID;
  attr = lookupName(id);
}

void scanNumber() {
  char shown[kShown + 4];
  std::size_t len = 0;
  std::uint32_t cval = 0;  // only its low 16 bits count
  unsigned char c = ch;
  do {
    if (len < kShown) shown[len] = static_cast<char>(c);
    ++len;
    cval = cval * 10 + (c - '0');
    c = getCHARF();
  } while (kClass[c] == kDigit);
  ch = c;
  geton = 0;
  symbol = SCONST;
  auto v = static_cast<std::uint16_t>(cval);
  if (const_slot[v] == 0) {
    if (ctab.n == kConstants) {
      if (len > kShown) std::memcpy(shown + kShown, "...", 3);
      shown[len > kShown ? kShown + 3 : len] = '\0';
      tooMany("constants", shown);
    }
    ctab.tab[ctab.n] = static_cast<Value>(v);
    const_slot[v] = static_cast<std::uint8_t>(++ctab.n);
  }
  attr = static_cast<std::uint16_t>(const_slot[v] - 1);
}

}  // namespace

// An unrecognised character delivers the previous symbol once more.
void getSymbol() {
  for (;;) {
    if (geton) ch = getCHARF();
    geton = 1;
    switch (kClass[ch]) {
      case kSingle:
        symbol = kSingleSymbol[ch];
        return;
      case kDigit:
        scanNumber();
        return;
      case kLetter:
        scanName();
        return;
      case kQuote:
        skipComment();
        break;
      case kBlank:
        skipBlanks();
        break;
      case kOther:
        return;
    }
  }
}

int sourceError() { return src_errno; }

void resetScanner() {
  for (std::size_t k = 0; k < ctab.n; ++k) const_slot[static_cast<std::uint16_t>(ctab.tab[k])] = 0;
  std::memset(name_slot, 0, sizeof name_slot);
  symbol = SID;
  attr = 0;
  tid = {};
  ctab = {};
  for (KEYWORD& kw : kwtab) kw = {};
  src_p = src_end = nullptr;
  src_ended = false;
  src_errno = 0;
  ch = 0;
  geton = 1;
}
