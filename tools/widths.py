#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The display width of every character, as GCC counts a column, written as
a sorted table of ranges into src/scanner/widths.cpp and web/src/widths.js.

    python3 tools/widths.py            # writes both files
    python3 tools/widths.py --check    # exit status 1 if either differs

The data are Debian's unicode-data package (/usr/share/unicode, or the
folder given as UNICODE_DATA). A character of East Asian Width W or F takes
two columns; one of general category Mn, Me or Cf (U+00AD, the soft hyphen,
apart) and the Hangul vowels and finals U+1160..U+11FF take none, ahead of
their East Asian Width, as glibc's and GCC's tables count them; every other
character takes one. Only the ranges of 0 and 2 are written.
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
data = os.environ.get('UNICODE_DATA', '/usr/share/unicode')


def ranges_of(path, field):
    """(first, last, value) of each line of a semicolon file."""
    out = []
    first_of_range = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            parts = [p.strip() for p in line.split(';')]
            code = parts[0]
            if '..' in code:
                a, b = code.split('..')
                out.append((int(a, 16), int(b, 16), parts[field]))
            elif field == 2 and parts[1].endswith(', First>'):
                first_of_range = int(code, 16)
            elif field == 2 and parts[1].endswith(', Last>'):
                out.append((first_of_range, int(code, 16), parts[field]))
            else:
                out.append((int(code, 16), int(code, 16), parts[field]))
    return out


def widths():
    width = {}
    for a, b, eaw in ranges_of(os.path.join(data, 'EastAsianWidth.txt'), 1):
        if eaw in ('W', 'F'):
            for c in range(a, b + 1):
                width[c] = 2
    for a, b, cat in ranges_of(os.path.join(data, 'UnicodeData.txt'), 2):
        if cat in ('Mn', 'Me', 'Cf'):
            for c in range(a, b + 1):
                if c != 0x00AD:
                    width[c] = 0
    for c in range(0x1160, 0x1200):
        width[c] = 0
    table = []
    for c in sorted(width):
        w = width[c]
        if table and table[-1][1] == c - 1 and table[-1][2] == w:
            table[-1][1] = c
        else:
            table.append([c, c, w])
    return table


def version():
    with open(os.path.join(data, 'EastAsianWidth.txt'), encoding='utf-8') as f:
        return f.readline().strip('# \n').replace('EastAsianWidth-', '').replace('.txt', '')


def wrapped(cells, indent, width):
    """The cells in rows of at most width characters, each row begun with indent."""
    rows = []
    row = indent
    for cell in cells:
        if len(row) + len(cell) > width:
            rows.append(row)
            row = indent
        row += cell
    rows.append(row)
    return '\n'.join(rows)


def cpp(table):
    body = wrapped((f' {{0x{a:X}, 0x{b:X}, {w}}},' for a, b, w in table), '   ', 100)
    return f'''// SPDX-License-Identifier: MIT
// The display width of a character, as GCC counts a column: made by
// tools/widths.py from Unicode {version()} (Debian's unicode-data); run it again
// to remake this file, never edit it.
#include "scanner/widths.h"

namespace {{

struct WidthRange {{
  char32_t first, last;
  unsigned char width;
}};

// The characters that take 0 or 2 columns, in order; every other takes 1.
// clang-format off
constexpr WidthRange kWidths[] = {{
{body}
}};
// clang-format on

}}  // namespace

unsigned charWidth(char32_t c) {{
  if (c < 0x300) return 1;  // no character before the combining marks takes 0 or 2
  std::size_t lo = 0, hi = sizeof kWidths / sizeof kWidths[0];
  while (lo < hi) {{
    std::size_t mid = (lo + hi) / 2;
    if (c > kWidths[mid].last) {{
      lo = mid + 1;
    }} else if (c < kWidths[mid].first) {{
      hi = mid;
    }} else {{
      return kWidths[mid].width;
    }}
  }}
  return 1;
}}
'''


def js(table):
    body = wrapped((f' 0x{a:x}, 0x{b:x}, {w},' for a, b, w in table), ' ', 110)
    return f'''// SPDX-License-Identifier: MIT
// The display width of a character, as GCC counts a column: made by
// tools/widths.py from Unicode {version()} (Debian's unicode-data), the same
// table as src/scanner/widths.cpp; run it again to remake this file.

// first, last, width of the characters that take 0 or 2 columns, in order;
// every other takes 1.
const kWidths = [
{body}
];

// The columns that the character with code point code takes.
export function charWidth(code) {{
  let lo = 0;
  let hi = kWidths.length / 3;
  while (lo < hi) {{
    const mid = (lo + hi) >> 1;
    if (code > kWidths[3 * mid + 1]) lo = mid + 1;
    else if (code < kWidths[3 * mid]) hi = mid;
    else return kWidths[3 * mid + 2];
  }}
  return 1;
}}
'''


def main():
    table = widths()
    files = {os.path.join(root, 'src/scanner/widths.cpp'): cpp(table),
             os.path.join(root, 'web/src/widths.js'): js(table)}
    check = '--check' in sys.argv[1:]
    stale = False
    for path, text in files.items():
        if check:
            try:
                with open(path, encoding='utf-8') as f:
                    old = f.read()
            except FileNotFoundError:
                old = None
            if old != text:
                print(f'{os.path.relpath(path, root)} differs from what tools/widths.py makes',
                      file=sys.stderr)
                stale = True
        else:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
    return 1 if stale else 0


if __name__ == '__main__':
    sys.exit(main())
