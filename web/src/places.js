// SPDX-License-Identifier: MIT
// The messages of standard error that name a place, and their places in the
// editor's text. tiny16 counts display columns: LINE is 1 plus the line feeds
// before the place; COLUMN is 1 plus the columns since the last line feed,
// where a tab moves on to the next tab stop of 8, a carriage return takes
// none, a byte order mark at the very start takes none, a UTF-8 character
// takes one and a byte that is not part of one takes one. The editor's text
// is characters, each sent as UTF-8: each takes one column.

const kPlaced = /^program\.t16:(\d+):(\d+): (warning|note|error): (.*?)(?: \[(-W[A-Za-z0-9-]+)\])?\r?$/;

// Each line of standard error that names a place, as
// { line, column, severity: 'warning' | 'error', text, name }: a warning is a
// warning, a limit message and the note with the place of a divide error are errors.
export function placedMessages(stderr) {
  const found = [];
  for (const line of stderr.split('\n')) {
    const m = kPlaced.exec(line);
    if (!m) continue;
    found.push({
      line: Number(m[1]),
      column: Number(m[2]),
      severity: m[3] === 'warning' ? 'warning' : 'error',
      kind: m[3] === 'error' ? 'limit' : m[3],
      text: m[4],
      name: m[5] || '',
    });
  }
  return found;
}

// The offset in text of the place at line and column, or -1 when the text has
// no such line; a column past the line's end gives the line's end.
export function offsetOf(text, line, column) {
  let at = 0;
  for (let l = 1; l < line; ++l) {
    at = text.indexOf('\n', at);
    if (at < 0) return -1;
    at += 1;
  }
  if (line === 1 && text.charCodeAt(0) === 0xfeff) at = 1;
  let col = 1;
  while (at < text.length && col < column) {
    const code = text.codePointAt(at);
    if (code === 0x0a) break;
    if (code === 0x09) col = Math.floor((col - 1) / 8) * 8 + 9;
    else if (code !== 0x0d) col += 1;
    at += code > 0xffff ? 2 : 1;
  }
  // A carriage return takes no column: the place is what follows it.
  while (text.charCodeAt(at) === 0x0d) at += 1;
  return at;
}

// Where a mark at offset ends: over the name or number that starts there, or
// one character; nothing at a line's end.
export function markEnd(text, at) {
  const word = /[A-Za-z0-9]+/y;
  word.lastIndex = at;
  if (word.test(text)) return word.lastIndex;
  if (at >= text.length || text[at] === '\n') return at;
  return at + (text.codePointAt(at) > 0xffff ? 2 : 1);
}
