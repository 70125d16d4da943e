// SPDX-License-Identifier: MIT
#include "scanner/source.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "platform/platform.h"
#include "scanner/lanes.h"
#include "scanner/scanner.h"
#include "scanner/widths.h"

namespace {

// The current block, then a zero byte, then 15 more: the block is read 16
// bytes at a time.
unsigned char src_buf[kSourceBlock + 16];
bool src_ended;  // the text has ended: end of file, Ctrl-Z or a read error
int src_errno;
bool src_at_start = true;       // nothing has been read yet
bool src_waits;                 // a read of the source may wait
std::uint64_t src_base;         // bytes of the text in the blocks before the current one
const unsigned char* src_stop;  // where the text ended: a Ctrl-Z, or the end of the last block
bool src_placed;                // places are asked for all along: count every block
bool src_read_ahead;            // the text after the program may be read even where it waits
ColumnUnit src_unit;            // how a column is counted

}  // namespace

int p_srcfile;
const unsigned char* src_p = src_buf;
const unsigned char* src_end = src_buf;
const unsigned char* sym_first;

namespace {

// ---- where the text stands, for messages ----
//
// Lines and columns are worked out only when a message needs them. A source
// that may wait is read once: the LF bytes of each of its blocks are counted
// as the block is left behind, sixteen lanes at a time. A file can be read
// again, and its blocks are left uncounted; a place is found by counting
// the text before it once more, which a limit message does once. With
// warnings, which ask for places all along, every block is counted. A
// column is counted back from the place to the line end before it.

// A column is counted as the screen shows it: a tab goes on to the next
// multiple of 8, a carriage return takes none, a UTF-8 character takes its
// display width (two for a wide one, none for a combining mark, one for the
// others), and a byte that is not part of one takes one. The column of a
// place is that of the bytes before it, so a character that the place cuts
// short counts as the bytes it is. A character begun at the end of what was
// counted is counted as one column until what follows decides. In bytes
// every byte takes one, a tab and a carriage return too. In UTF-16 code
// units, as VS Code counts a column, a tab takes one, a character beyond
// U+FFFF two, and the bytes of a character cut short one, as a decoder
// puts one U+FFFD for them.
struct Column {
  std::uint64_t col;   // from 0
  char32_t code;       // the bits of the character begun so far
  unsigned char lead;  // the first byte of the character begun, if seen != 0
  unsigned char seen;  // its bytes counted so far, 0 if none is begun
};

bool src_counted;          // the blocks are counted as they are left
bool block_counted;        // src_lines and src_column hold for the current block
bool src_mark;             // a byte order mark stood before the text
std::uint64_t src_lines;   // LF bytes in the blocks before the current one
Column src_column;         // the column at which the current block begins
std::uint64_t sym_offset;  // bytes of the text before sym_first, once its block was left behind
std::uint64_t sym_line;    // and its place, where the blocks are counted
std::uint64_t sym_column;
bool sym_kept;  // sym_offset holds such a byte, and sym_line and sym_column its place if counted
unsigned char src_tail[2];    // the last two bytes of the text before the current block
unsigned char sym_before[2];  // the two bytes before sym_first, once its block was left

// The last place worked out in the current block: warnings ask for places
// in order, and each one is counted on from the one before.
const unsigned char* known_at;
std::uint64_t known_line;
Column known_column;

// The bytes equal to c in [p, end).
std::uint64_t countBytes(const unsigned char* p, const unsigned char* end, unsigned char c) {
  std::uint64_t n = 0;
  while (end - p >= 64) {
    auto rounds = static_cast<unsigned>((end - p) / 64 < 63 ? (end - p) / 64 : 63);
    n += lanes::countRounds(p, rounds, c);
    p += std::size_t{64} * rounds;
  }
  for (; p < end; ++p) n += *p == c ? 1 : 0;
  return n;
}

// The bytes of a UTF-8 character that starts with lead, 0 if none does.
unsigned charLength(unsigned char lead) {
  if (lead < 0xC2 || lead > 0xF4) return 0;
  return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// b goes on with the character begun: the second byte has a narrower range
// after some leads, so that no character is written long and none is a
// UTF-16 surrogate or past U+10FFFF.
bool continues(const Column& c, unsigned char b) {
  if (c.seen == 0) return false;
  unsigned char low = 0x80, high = 0xBF;
  if (c.seen == 1) {
    if (c.lead == 0xE0) low = 0xA0;
    if (c.lead == 0xED) high = 0x9F;
    if (c.lead == 0xF0) low = 0x90;
    if (c.lead == 0xF4) high = 0x8F;
  }
  return b >= low && b <= high;
}

// One byte that is not a line end.
void stepColumn(Column& c, unsigned char b) {
  if (src_unit == ColumnUnit::kByte) {
    ++c.col;
    return;
  }
  bool units = src_unit == ColumnUnit::kUtf16;
  if (continues(c, b)) {
    c.code = c.code << 6 | (b & 0x3Fu);
    if (++c.seen == charLength(c.lead)) {
      c.seen = 0;
      c.col =
          c.col - 1 + (units ? (c.code > 0xFFFF ? 2 : 1) : charWidth(c.code));  // its lead took one
    }
    return;
  }
  if (c.seen != 0 && !units) c.col += c.seen - 1u;  // bytes begun as a character, each a column
  c.seen = 0;
  if (b == kTab && !units) {
    c.col = (c.col / 8 + 1) * 8;
  } else if (b != kCR) {
    ++c.col;
    if (unsigned n = charLength(b); n != 0) c.lead = b, c.seen = 1, c.code = b & (0x7Fu >> n);
  }
}

// The column, from 0, of what follows the bytes counted: a character that
// the place cuts short was none, and its bytes take a column each.
std::uint64_t columnOf(const Column& c) { return c.seen == 0 ? c.col : c.col + c.seen - 1; }

// The column after the bytes [p, end), which hold no line end, from c.
// Where they hold no tab and no byte above 127 that is a count; elsewhere, a
// walk from the first such byte.
Column advanceColumn(Column c, const unsigned char* p, const unsigned char* end) {
  if (src_unit == ColumnUnit::kByte) {
    c.col += static_cast<std::uint64_t>(end - p);
    return c;
  }
  for (; p < end && c.seen != 0; ++p) stepColumn(c, *p);
  const unsigned char* q = p;
  for (; end - q >= 16; q += 16) {
    lanes::Lanes v = lanes::load(q);
    if ((lanes::equal(v, kTab) | lanes::inRange(v, 0x80, 128)) != 0) break;
  }
  for (; q < end && *q != kTab && *q < 0x80; ++q) {
  }
  c.col += static_cast<std::uint64_t>(q - p) - countBytes(p, q, kCR);
  for (; q < end; ++q) stepColumn(c, *q);
  return c;
}

// The start of the line that at stands on, which starts in the block after begin.
const unsigned char* lineStart(const unsigned char* begin, const unsigned char* at) {
  const unsigned char* p = at;
  for (; p - begin >= 16; p -= 16) {
    unsigned lfs = lanes::equal(lanes::load(p - 16), kLF);
    if (lfs != 0) return p - 16 + (32 - std::countl_zero(lfs));
  }
  for (; p > begin; --p)
    if (p[-1] == kLF) return p;
  return begin;
}

// The lines and the column after the first n bytes of the text, read from
// the file once more.
void countText(std::uint64_t n, std::uint64_t& lines, Column& column) {
  static unsigned char again[kSourceBlock];
  lines = 0;
  column = {};
  for (std::uint64_t done = 0; done < n;) {
    std::size_t want = n - done < kSourceBlock ? static_cast<std::size_t>(n - done) : kSourceBlock;
    long k = readAt(p_srcfile, again, want, done + (src_mark ? 3 : 0));
    if (k <= 0) return;
    const unsigned char* end = again + k;
    std::uint64_t lfs = countBytes(again, end, kLF);
    column = lfs == 0 ? advanceColumn(column, again, end)
                      : advanceColumn(Column{}, lineStart(again, end), end);
    lines += lfs;
    done += static_cast<std::uint64_t>(k);
  }
}

// The lines before at, a place in the current block or its end, and the
// column counted up to it.
void countTo(const unsigned char* at, std::uint64_t& lines, Column& col) {
  if (!block_counted) {
    countText(src_base, src_lines, src_column);
    block_counted = true;
  }
  const unsigned char* from = src_buf;
  lines = src_lines;
  col = src_column;
  if (known_at != nullptr && known_at <= at) {
    from = known_at;
    lines = known_line;
    col = known_column;
  }
  if (at - from < 64) {  // near the last place, as warnings ask: a byte at a time
    const unsigned char* p = from;
    for (; p < at && col.seen != 0 && *p != kLF; ++p) stepColumn(col, *p);
    while (p < at) {
      unsigned char b = *p++;
      if (static_cast<unsigned char>(b - 0x0e) < 0x80 - 0x0e) {  // printable ASCII and the like
        ++col.col;
      } else if (b == kLF) {
        ++lines;
        col = {};
      } else if (b >= 0x80) {  // a character begun is followed to its end or break
        stepColumn(col, b);
        for (; p < at && col.seen != 0 && *p != kLF; ++p) stepColumn(col, *p);
      } else {
        stepColumn(col, b);
      }
    }
  } else {
    std::uint64_t lfs = countBytes(from, at, kLF);
    lines += lfs;
    col =
        lfs == 0 ? advanceColumn(col, from, at) : advanceColumn(Column{}, lineStart(from, at), at);
  }
  known_at = at;
  known_line = lines;
  known_column = col;
}

// The column, from 1, of a place after lines line ends: with byte columns
// the first line's byte order mark counts too, so that the line's first
// byte of the file plus the column less 1 is the place's.
std::uint64_t columnFrom(std::uint64_t lines, const Column& col) {
  return columnOf(col) + 1 + (src_unit == ColumnUnit::kByte && src_mark && lines == 0 ? 3 : 0);
}

void placeInBlock(const unsigned char* at, std::uint64_t& line, std::uint64_t& column) {
  std::uint64_t lines;
  Column col;
  countTo(at, lines, col);
  line = lines + 1;
  column = columnFrom(lines, col);
}

// The block is about to be overwritten: the place of a symbol that began in
// it is kept, the count of lines and the column move on to its end, and tail
// gets its last two bytes, for the block after it, if one comes.
void leaveBlock(std::uint64_t& lines, Column& column, unsigned char (&tail)[2]) {
  if (sym_first != nullptr) bytesBefore(sym_first, sym_before[0], sym_before[1]);
  std::ptrdiff_t len = src_end - src_buf;
  tail[0] = len >= 2 ? src_end[-2] : len == 1 ? src_tail[1] : src_tail[0];
  tail[1] = len >= 1 ? src_end[-1] : src_tail[1];
  if (sym_first != nullptr) {
    sym_offset = offsetOf(sym_first);
    if (src_counted) placeInBlock(sym_first, sym_line, sym_column);
    sym_first = nullptr;
    sym_kept = true;
  }
  if (src_counted) countTo(src_end, lines, column);
}

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

// A byte order mark before the text, as editors on Windows write it, is
// passed over, however its bytes arrive. Before a read that may wait (the
// source is a pipe or a terminal) the output goes out, as it does before a
// read of standard input.
bool fillSource() {
  if (src_ended) return false;
  if (src_at_start) {
    src_waits = mayWait(p_srcfile);
    unsigned char none;
    src_counted = src_waits || src_placed || readAt(p_srcfile, &none, 0, 0) != 0;
  }
  if (src_waits) flushBeforeWait();
  std::uint64_t lines = 0;
  Column column{};
  unsigned char tail[2];  // the block's last two bytes, once another takes its place
  leaveBlock(lines, column, tail);
  std::size_t n = 0;
  for (;;) {
    long k = readSome(p_srcfile, src_buf + n, kSourceBlock - n);
    if (k > 0) {
      n += static_cast<std::size_t>(k);
    } else {  // the end or an error is read once, even after a part of a mark
      if (k < 0) src_errno = errno;
      src_ended = true;
    }
    if (src_at_start) {
      bool mark = std::memcmp(src_buf, kByteOrderMark, n < 3 ? n : 3) == 0;
      if (k > 0 && mark && n < 3) continue;
      src_at_start = false;
      if (mark && n >= 3) {
        src_mark = true;
        n -= 3;
        std::memmove(src_buf, src_buf + 3, n);
        if (k > 0 && n == 0) continue;
      }
    }
    if (n > 0) {
      src_base += static_cast<std::uint64_t>(src_end - src_buf);
      known_at = nullptr;
      block_counted = src_counted || src_base == 0;
      src_lines = lines;
      src_column = column;
      src_tail[0] = tail[0];
      src_tail[1] = tail[1];
      src_p = src_buf;
      src_end = src_buf + n;
      src_buf[n] = 0;
      src_stop = src_end;
      return true;
    }
    // A mark with no text after it has been read into the block: the zero
    // after the block stands at its end once more.
    src_buf[src_end - src_buf] = 0;
    src_stop = src_end;
    return false;
  }
}

bool fillSourceAhead() {
  int err = src_errno;
  bool more = fillSource();
  src_errno = err;
  return more;
}

// What follows a Ctrl-Z in a file is looked at with warnings on; a source
// that may wait is never read past what the run reads. The warning stands
// where the unread text begins, where nothing else is ever warned about.
void endText(const unsigned char* at) {
  bool again = src_ended && src_stop == at;  // met once more by a scan that begins before it
  src_ended = true;
  src_stop = at;
  src_p = src_end;
  if (!again && warningWanted(kWarnCtrlZ) && mayLookAhead()) {
    unsigned char next;
    if (at + 1 < src_end || readSome(p_srcfile, &next, 1) > 0) {
      std::uint64_t line, column;
      placeInBlock(at + 1, line, column);
      warnAt(kWarnCtrlZ, line, column,
             "the text has ended at a Ctrl-Z just before; this and all after it is never read");
    }
  }
}

[[gnu::noinline]] unsigned char getCHARFslow() {
  for (;;) {
    if (src_p == src_end && !fillSource()) return kDollar;
    unsigned char c = *src_p++;
    if (c == kCR) continue;
    if (c == kLF) return kSpace;
    if (c == kCtrlZ) {
      endText(src_p - 1);
      return kDollar;
    }
    return c;
  }
}

void placeOf(const unsigned char* at, std::uint64_t& line, std::uint64_t& column) {
  placeInBlock(at, line, column);
}

const unsigned char* inBlock(std::uint64_t offset) {
  std::uint64_t mark = src_mark ? 3 : 0;
  if (offset < src_base + mark) return nullptr;
  std::uint64_t in = offset - src_base - mark;
  return in <= static_cast<std::uint64_t>(src_end - src_buf) ? src_buf + in : nullptr;
}

void placeAt(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) {
  if (const unsigned char* at = inBlock(offset)) return placeInBlock(at, line, column);
  std::uint64_t text = offset >= (src_mark ? 3u : 0u) ? offset - (src_mark ? 3 : 0) : 0;
  if (sym_kept && text == sym_offset && src_counted) {
    line = sym_line;
    column = sym_column;
    return;
  }
  Column col;
  countText(text, line, col);
  column = columnFrom(line, col);
  ++line;
}

void countSourceFromNow() {
  if (src_counted) return;
  if (sym_kept) {
    Column col;
    countText(sym_offset, sym_line, col);
    sym_column = columnFrom(sym_line, col);
    ++sym_line;
  }
  if (!block_counted) {
    countText(src_base, src_lines, src_column);
    block_counted = true;
  }
  src_counted = true;
}

void bytesBefore(const unsigned char* at, unsigned char& b1, unsigned char& b2) {
  std::ptrdiff_t in = at - src_buf;  // bytes of the block before it
  b1 = in >= 1 ? at[-1] : src_tail[1];
  b2 = in >= 2 ? at[-2] : in == 1 ? src_tail[1] : src_tail[0];
}

void bytesBeforeAt(std::uint64_t offset, unsigned char& b1, unsigned char& b2) {
  if (const unsigned char* at = inBlock(offset)) return bytesBefore(at, b1, b2);
  b1 = sym_before[0];
  b2 = sym_before[1];
}

const unsigned char* blockStart() { return src_buf; }

bool textEnded() { return src_ended && src_p == src_end; }

const unsigned char* textStop() { return src_stop; }

bool mayLookAhead() { return src_read_ahead || !src_waits; }

void watchSource(bool placed, bool read_ahead, ColumnUnit unit) {
  src_placed = placed;
  src_read_ahead = read_ahead;
  src_unit = unit;
}

std::uint64_t offsetOf(const unsigned char* at) {
  return src_base + static_cast<std::uint64_t>(at - src_buf);
}

std::uint64_t fileOffset(const unsigned char* at) { return offsetOf(at) + (src_mark ? 3 : 0); }

int sourceError() { return src_errno; }

void resetSource() {
  src_buf[0] = 0;
  src_p = src_end = src_buf;
  src_ended = false;
  src_errno = 0;
  src_at_start = true;
  src_waits = false;
  src_base = 0;
  src_stop = nullptr;
  src_counted = false;
  src_placed = src_read_ahead = false;
  src_unit = ColumnUnit::kDisplay;
  block_counted = true;
  src_mark = false;
  src_lines = 0;
  src_column = {};
  sym_offset = 0;
  sym_first = nullptr;
  sym_kept = false;
  known_at = nullptr;
  src_tail[0] = src_tail[1] = 0;
  sym_before[0] = sym_before[1] = 0;
}
