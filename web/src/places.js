// SPDX-License-Identifier: MIT
// The messages of standard error that name a place, and their places in the
// editor's text. tiny16 counts display columns: LINE is 1 plus the line feeds
// before the place; COLUMN is 1 plus the columns since the last line feed,
// where a tab moves on to the next tab stop of 8, a carriage return takes
// none, a byte order mark at the very start takes none, a UTF-8 character
// takes its width (two for a wide one, none for a combining mark, one for
// the others) and a byte that is not part of one takes one. The editor's
// text is characters, each sent as UTF-8: each takes its width. A place
// stands at the first character of its column, a mark of none among them.

import { charWidth } from './widths.js';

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
  return offsetsOf(text, [{ line, column }])[0];
}

// The offsets of many places, in one pass over the text whatever their order.
export function offsetsOf(text, places) {
  const order = places.map((_, i) => i)
    .sort((a, b) => places[a].line - places[b].line || places[a].column - places[b].column);
  const found = new Array(places.length).fill(-1);
  let line = 1;
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  let col = 1;
  for (const i of order) {
    const { line: l, column: c } = places[i];
    while (line < l) {
      const end = text.indexOf('\n', at);
      if (end < 0) break;
      at = end + 1;
      line += 1;
      col = 1;
    }
    if (line < l) break;
    while (at < text.length && col < c) {
      const code = text.codePointAt(at);
      if (code === 0x0a) break;
      if (code === 0x09) col = Math.floor((col - 1) / 8) * 8 + 9;
      else if (code !== 0x0d) col += charWidth(code);
      at += code > 0xffff ? 2 : 1;
    }
    // A carriage return takes no column: the place is what follows it.
    let place = at;
    while (text.charCodeAt(place) === 0x0d) place += 1;
    found[i] = place;
  }
  return found;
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

// Warnings after which the rest of a statement reads differently from how it
// looks: what else is warned about there follows from them.
const kCauses = new Set(['-Wkeyword-case', '-Wunknown-char', '-Wassign', '-Winput-name']);
const kKnockOns = new Set(['-Wassign', '-Wmissing-operand', '-Wstray-paren', '-Wearly-end', '-Wunread-text']);

// Whether a ';' outside comments stands between two offsets, the first at a
// symbol or character of the program, not in a comment.
function statementEnds(text, from, to) {
  let comment = false;
  for (let i = from; i < to; ++i) {
    const c = text.charCodeAt(i);
    if (c === 0x27) comment = !comment;
    else if (c === 0x3b && !comment) return true;
  }
  return false;
}

// The messages of stderr that name a place, as marks in text: the first cap
// of them, each { from, to, severity, line, column, text, name, after }, where
// after is the index of the warning of the same statement that the mark
// follows from, or -1; and how many there are in all, and the limit message.
export function marksOf(text, stderr, cap = Infinity) {
  const messages = placedMessages(stderr);
  const kept = messages.slice(0, cap);
  const offsets = offsetsOf(text, kept);
  const marks = [];
  let cause = -1;
  let last = -1;
  kept.forEach((m, i) => {
    const from = offsets[i];
    if (from < 0) return;
    if (cause >= 0 && (from < last || statementEnds(text, last, from))) cause = -1;
    const after = kKnockOns.has(m.name) ? cause : -1;
    marks.push({ from, to: markEnd(text, from), severity: m.severity, kind: m.kind, line: m.line, column: m.column,
      text: m.text, name: m.name, after });
    if (cause < 0 && kCauses.has(m.name)) cause = marks.length - 1;
    last = from;
  });
  return {
    marks,
    total: messages.length,
    warnings: messages.filter((m) => m.kind === 'warning').length,
    limit: messages.find((m) => m.kind === 'limit')?.text ?? '',
  };
}
