// SPDX-License-Identifier: MIT
// Places in a document: tiny16's line and display column, the client's line
// and code units, and the byte offset between them.
#include <algorithm>

#include "lsp/lsp.h"
#include "scanner/widths.h"

bool lone_cr_ends = true;

namespace {

bool continuation(std::string_view t, std::size_t i, unsigned char lo = 0x80,
                  unsigned char hi = 0xBF) {
  if (i >= t.size()) return false;
  auto b = static_cast<unsigned char>(t[i]);
  return b >= lo && b <= hi;
}

// The start of the line that holds offset, as an index into starts.
std::size_t lineOf(const std::vector<std::size_t>& starts, std::size_t offset) {
  auto it = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<std::size_t>(it - starts.begin()) - 1;
}

}  // namespace

std::size_t charLength(std::string_view t, std::size_t i) {
  auto b = static_cast<unsigned char>(t[i]);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return continuation(t, i + 1) ? 2 : 1;
  if (b >= 0xE0 && b <= 0xEF) {
    unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b == 0xED ? 0x9F : 0xBF;
    return continuation(t, i + 1, lo, hi) && continuation(t, i + 2) ? 3 : 1;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
    return continuation(t, i + 1, lo, hi) && continuation(t, i + 2) && continuation(t, i + 3) ? 4
                                                                                              : 1;
  }
  return 1;
}

std::size_t units(std::string_view piece, Encoding e) {
  if (e == Encoding::kUtf8) return piece.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < piece.size();) {
    std::size_t len = charLength(piece, i);
    n += e == Encoding::kUtf16 && len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

// Where a client line's text ends: before its LF, CR LF or lone CR. The
// last line has none: a CR at the very end starts a line of its own where
// a lone CR ends a line.
std::size_t clientLineEnd(const Lines& l, std::size_t line) {
  if (line + 1 == l.client.size()) return l.text.size();
  std::size_t end = l.client[line + 1] - 1;
  if (l.text[end] == '\n' && end > l.client[line] && l.text[end - 1] == '\r') --end;
  return end;
}

Lines indexLines(std::string_view text) {
  Lines l;
  l.text = text;
  l.client.push_back(0);
  l.tiny16.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      l.client.push_back(i + 1);
      l.tiny16.push_back(i + 1);
    } else if (text[i] == '\r' && lone_cr_ends && (i + 1 == text.size() || text[i + 1] != '\n')) {
      l.client.push_back(i + 1);
    }
  }
  return l;
}

// The columns the character of len bytes at i takes: a byte that is not
// part of a character takes one.
unsigned widthAt(std::string_view t, std::size_t i, std::size_t len) {
  if (len == 1) return 1;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
  char32_t c = b(0) & (0x7Fu >> len);
  for (std::size_t k = 1; k < len; ++k) c = c << 6 | (b(k) & 0x3Fu);
  return charWidth(c);
}

// tiny16 counts display columns: a tab to the next multiple of 8, a CR and
// the byte order mark at the start none, a UTF-8 character its width (two
// for a wide one, none for a combining mark), an invalid byte one. A place
// stands at the first character of its column, a mark of none among them.
// A tiny16 that counts every byte but a CR as one column gives the same
// places up to the first non-ASCII character of a line.
std::size_t offsetOfPlace(const Lines& l, std::uint64_t line, std::uint64_t column) {
  if (line == 0) line = 1;
  if (line > l.tiny16.size()) return l.text.size();
  std::size_t i = l.tiny16[line - 1];
  if (i == 0 && l.text.starts_with("\xef\xbb\xbf")) i = 3;  // a byte order mark takes none
  std::uint64_t col = 1;
  while (i < l.text.size() && l.text[i] != '\n') {
    if (l.text[i] == '\r') {
      ++i;
      continue;
    }
    if (col >= column) break;
    std::size_t len = charLength(l.text, i);
    col = l.text[i] == '\t' ? (col - 1) / 8 * 8 + 9 : col + widthAt(l.text, i, len);
    i += len;
  }
  return i;
}

Position positionOf(const Lines& l, std::size_t offset, Encoding e) {
  offset = std::min(offset, l.text.size());
  std::size_t line = lineOf(l.client, offset);
  std::size_t start = l.client[line];
  offset = std::min(offset, clientLineEnd(l, line));
  return {line, units(l.text.substr(start, offset - start), e)};
}

std::size_t offsetOf(const Lines& l, Position p, Encoding e) {
  if (p.line >= l.client.size()) return l.text.size();
  std::size_t i = l.client[p.line];
  std::size_t end = clientLineEnd(l, p.line);
  std::size_t n = 0;
  while (i < end) {
    std::size_t len = charLength(l.text, i);
    std::size_t u = e == Encoding::kUtf8 ? len : e == Encoding::kUtf16 && len == 4 ? 2 : 1;
    if (n + u > p.character) break;
    n += u;
    i += len;
  }
  return i;
}

Position advance(Cursor& c, std::size_t offset) {
  const Lines& l = *c.lines;
  offset = std::min(offset, l.text.size());
  std::size_t line = lineOf(l.client, offset);
  if (line != c.line || offset < c.offset) {
    c.line = line;
    c.offset = l.client[line];
    c.units = 0;
  }
  std::size_t to = std::min(offset, clientLineEnd(l, line));
  if (to > c.offset) {
    c.units += units(l.text.substr(c.offset, to - c.offset), c.encoding);
    c.offset = to;
  }
  return {c.line, c.units};
}
