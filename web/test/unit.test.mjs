// SPDX-License-Identifier: MIT
// The page's own pieces, without a browser: the places of messages, the
// links, and the contrast of the palette in both colour schemes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { markEnd, offsetOf, placedMessages } from '../src/places.js';
import { LinkError, packLink, unpackLink } from '../src/link.js';

const here = path.dirname(fileURLToPath(import.meta.url));

test('messages that name a place, and the lines that do not', () => {
  const stderr = [
    "program.t16:2:9: warning: ':' is not a character of the language; it repeats '=' [-Wunknown-char]",
    'program.t16:12:3: error: name too long: counter1 (at most 7 characters)',
    'Divide error\r',
    'program.t16:1:16: note: the divisor is here',
    'other.t16:1:1: error: name too long: abcdefgh (at most 7 characters)',
    'tiny16:program.t16:1:1: name too long: abcdefgh (at most 7 characters)',
    'tiny16: no memory for the check',
    'PRINT 1',
    '',
  ].join('\n');
  assert.deepEqual(placedMessages(stderr), [
    { line: 2, column: 9, severity: 'warning', kind: 'warning',
      text: "':' is not a character of the language; it repeats '='", name: '-Wunknown-char' },
    { line: 12, column: 3, severity: 'error', kind: 'limit',
      text: 'name too long: counter1 (at most 7 characters)', name: '' },
    { line: 1, column: 16, severity: 'error', kind: 'note', text: 'the divisor is here', name: '' },
  ]);
});

test('line and column, counted as tiny16 counts them, give the offset in the text', () => {
  const cases = [
    // text, line, column, offset
    ['a = 1;\n\tcounter1 = 2.', 2, 9, 8],
    ['ab\tc', 1, 9, 3],           // a tab from column 3 to 9
    ['a\r\r b', 1, 3, 4],         // carriage returns take no column
    ['x\r\ny', 2, 1, 3],
    ['\ufeffab', 1, 1, 1],        // a byte order mark at the start takes none
    ['\ufeffab', 1, 2, 2],
    ['a\n\ufeffb', 2, 2, 3],      // elsewhere it is a character, one column
    ['\u00e9:x', 1, 2, 1],        // two bytes, one column
    ['\u00e9:x', 1, 3, 2],
    ['\u20ac(', 1, 2, 1],         // three bytes
    ['\u{1f600}x', 1, 2, 2],      // four bytes, two code units
    ['\t\u00e9\tx', 1, 17, 3],    // a tab after a character goes on to the next stop
    ['ab', 1, 9, 2],              // past the end of the line: its end
    ['ab\ncd', 3, 1, -1],         // no such line
  ];
  for (const [text, line, column, offset] of cases) {
    assert.equal(offsetOf(text, line, column), offset, JSON.stringify([text, line, column]));
  }
});

test('a mark covers the name or number at its place, or one character', () => {
  assert.equal(markEnd('a = counter1 + 2', 4), 12);
  assert.equal(markEnd('print 40000.', 6), 11);
  assert.equal(markEnd('a = (1', 4), 5);
  assert.equal(markEnd('a\n', 1), 1);
  assert.equal(markEnd('\u{1f600}', 0), 2);
});

test('a link gives back its program and input exactly', async () => {
  for (const [program, input] of [
    ["'sum'\r\ninput a;\r\nprint a.\r\n", '3\n'],
    ['\ufeffprint 1.', ''],
    ['print 1.\u00e9\u{1f600}\t$', '1 2 3'],
    ['', ''],
  ]) {
    const hash = await packLink(program, input);
    assert.match(hash, /^#p=[A-Za-z0-9_-]+(&i=[A-Za-z0-9_-]+)?$/);
    assert.deepEqual(await unpackLink(hash, 1 << 20), { program, input });
  }
});

test('a damaged link is refused with the reason', async () => {
  const good = await packLink("'a program long enough to be cut'\nprint 2 * (3 + 4) + 5.", '');
  const zeros = await packLink('\0'.repeat((1 << 20) + 1), '');
  const cases = [
    ['#p=A', /cut short/],
    ['#p=', /holds no program/],
    ['#p=!!', /not of the form/],
    ['#p=AAAA', /does not unpack/],
    ['#p=_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-', /does not unpack/],
    [good.slice(0, -1), /cut short|does not unpack/],
    [good.slice(0, -2), /cut short|does not unpack/],
    [zeros, /longer than 1048576 bytes/],
  ];
  for (const [hash, reason] of cases) {
    await assert.rejects(unpackLink(hash, 1 << 20), (e) => e instanceof LinkError && reason.test(e.message), hash);
  }
});

// Relative luminance and contrast as WCAG 2 defines them.
function luminance(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

test('the palette: text at least 4.5:1, borders and marks at least 3:1, light and dark', () => {
  const css = fs.readFileSync(path.join(here, '../site/style.css'), 'utf8');
  const blocks = [...css.matchAll(/:root \{([^}]*)\}/g)].map((m) => Object.fromEntries(
    [...m[1].matchAll(/--([a-z]+): (#[0-9a-f]{6})/g)].map((v) => [v[1], v[2]])));
  assert.equal(blocks.length, 2, 'a light and a dark palette');
  for (const colours of blocks) {
    for (const text of ['fg', 'dim', 'err', 'warn', 'keyword', 'number', 'comment', 'unknown', 'end', 'link']) {
      assert.ok(contrast(colours[text], colours.bg) >= 4.5, `--${text} ${colours[text]} on ${colours.bg}`);
    }
    for (const mark of ['line', 'focus', 'warn', 'err']) {
      assert.ok(contrast(colours[mark], colours.bg) >= 3, `--${mark} ${colours[mark]} on ${colours.bg}`);
    }
  }
});
