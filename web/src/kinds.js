// SPDX-License-Identifier: MIT
// The kinds of warning as the table of doc/warnings.md gives them: for each name, the
// wrong example, what tiny16 does with it, and the right one. The page is
// built with the table read from that file, so that the two say the same.

// { NAME: { wrong, does, right } } from the rows of the table whose header is
// "| Kind | Wrong | What tiny16 does | Right |"; the cells keep their `code`.
export function kindsOf(text) {
  const lines = text.split('\n');
  const head = lines.findIndex((l) => /^\| Kind \| Wrong \| What tiny16 does \| Right \|$/.test(l.trim()));
  if (head < 0) throw new Error('doc/warnings.md has no table of the kinds of warning');
  const kinds = {};
  for (const line of lines.slice(head + 2)) {
    if (!line.startsWith('|')) break;
    const cells = line.slice(1, line.trimEnd().length - 1).split(' | ').map((c) => c.trim());
    const name = /^`([a-z-]+)`$/.exec(cells[0]);
    if (!name || cells.length !== 4) throw new Error(`a row of the kinds' table does not read: ${line}`);
    kinds[name[1]] = { wrong: cells[1], does: cells[2], right: cells[3] };
  }
  return kinds;
}

// A cell's text as [text, isCode] pieces, the code between backticks.
export function pieces(cell) {
  return cell.split('`').map((part, i) => [part, i % 2 === 1]).filter(([part]) => part !== '');
}
