// SPDX-License-Identifier: MIT
// The line and column of symbol after symbol, for an observer that asks
// them as the walk goes: reckoned on from the place asked last, over the
// bytes between, where those stand in the block and each is a line end or
// takes one column or none; else asked of the source, which counts them all.
#pragma once

#include <cstdint>

#include "scanner/source.h"

struct PlaceMemo {
  std::uint64_t offset, line, column;  // the place asked last; line 0 for none
};

inline void placeFrom(PlaceMemo& m, std::uint64_t offset, std::uint64_t& line,
                      std::uint64_t& column) {
  const unsigned char* from = m.line != 0 && offset >= m.offset ? inBlock(m.offset) : nullptr;
  const unsigned char* at = from != nullptr ? inBlock(offset) : nullptr;
  if (at != nullptr) {
    std::uint64_t l = m.line, c = m.column;
    const unsigned char* p = from;
    for (; p < at && *p < 0x80 && *p != '\t'; ++p) {
      if (*p == '\n')
        ++l, c = 1;
      else
        c += *p != '\r';  // a CR takes no column
    }
    if (p == at) {
      m = {offset, l, c};
      line = l;
      column = c;
      return;
    }
  }
  placeAt(offset, line, column);
  m = {offset, line, column};
}
