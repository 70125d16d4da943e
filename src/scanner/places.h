// SPDX-License-Identifier: MIT
// The line and column of symbol after symbol, for an observer that asks
// them as the walk goes: reckoned on from the place asked last, over the
// bytes between, where those stand in the block and each is a line end or
// takes one column or none; else asked of the source, which counts them all.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scanner/lanes.h"
#include "scanner/source.h"

struct PlaceMemo {
  std::uint64_t offset, line, column;  // the place asked last; line 0 for none
};

// The bits set in a mask of sixteen lanes, without an instruction for it
// that every machine has.
inline unsigned lanesSet(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0f0fu;
  return (x + (x >> 8)) & 0x1fu;
}

// A few bytes one at a time, as a trace asks for symbol after symbol; more
// sixteen at a time, the last of them cut to the place (the block has
// sixteen bytes of room after its end, for the scanner's own loads), with no
// branch on what the bytes hold: the line ends and carriage returns among
// them are counted, and the column is taken from after the last line end or
// moved on, by a choice of the two.
inline void placeFrom(PlaceMemo& m, std::uint64_t offset, std::uint64_t& line,
                      std::uint64_t& column) {
  const unsigned char* from = m.line != 0 && offset >= m.offset ? inBlock(m.offset) : nullptr;
  const unsigned char* at = from != nullptr ? inBlock(offset) : nullptr;
  if (at != nullptr) {
    std::uint64_t l = m.line, c = m.column;
    unsigned odd = 0;  // bytes that take other than one column or none, or are a tab
    if (at - from < 8) {
      for (const unsigned char* p = from; p < at; ++p) {
        odd |= *p >= 0x80 || *p == kTab;
        if (*p == kLF)
          ++l, c = 1;
        else
          c += *p != kCR;  // a CR takes no column
      }
    }
    for (const unsigned char* p = at - from < 8 ? at : from; p < at; p += 16) {
      auto left = static_cast<std::size_t>(at - p);
      unsigned n = left >= 16 ? 16 : static_cast<unsigned>(left);
      unsigned valid = (1u << n) - 1;
      lanes::Lanes v = lanes::load(p);
      odd |= (lanes::inRange(v, 0x80, 128) | lanes::equal(v, kTab)) & valid;
      unsigned lfs = lanes::equal(v, kLF) & valid, crs = lanes::equal(v, kCR) & valid;
      auto last = static_cast<unsigned>(31 - std::countl_zero(lfs | 1));  // the last line end
      std::uint64_t after_end = 1 + (n - 1 - last) - lanesSet(crs >> last);
      std::uint64_t along = c + n - lanesSet(crs);
      c = lfs != 0 ? after_end : along;
      l += lanesSet(lfs);
    }
    if (odd == 0) {
      m = {offset, l, c};
      line = l;
      column = c;
      return;
    }
  }
  placeAt(offset, line, column);
  m = {offset, line, column};
}
