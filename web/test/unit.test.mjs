// SPDX-License-Identifier: MIT
// The page's own pieces, without a browser: the places of messages, the
// links, the contrast of the palette in both colour schemes, the stepper's
// replay, and the parse tree against the plain interpreter's trace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { markEnd, marksOf, offsetOf, offsetsOf, placedMessages } from '../src/places.js';
import { kindsOf, pieces } from '../src/kinds.js';
import { describe, Placer, Replay, stopsOf, symbolWords, treeOf } from '../src/stepper.js';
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
    ['a\n\ufeffb', 2, 1, 2],      // elsewhere it is a character of no width:
    ['a\n\ufeffb', 2, 2, 4],      // the b at column 1 too
    ['\u00e9:x', 1, 2, 1],        // two bytes, one column
    ['\u00e9:x', 1, 3, 2],
    ['\u20ac(', 1, 2, 1],         // three bytes
    ['\u{1f600}x', 1, 3, 2],      // four bytes, two code units, two columns
    ['\u65e5\u672c\u8a9e+', 1, 7, 3],  // a wide character takes two columns
    ['\uff21\t+', 1, 9, 2],      // a fullwidth letter too, then a tab from 3 to 9
    ['e\u0301+', 1, 2, 1],        // a combining mark none: the place is its own
    ['e\u0301+x', 1, 3, 3],
    ['\u200b\u200d+', 1, 1, 0],   // zero-width characters take none
    ['\u200b\u200d+x', 1, 2, 3],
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
    assert.deepEqual(await unpackLink(hash, 1 << 20), { program, input, at: null });
  }
  // A step of the walk through the run rides after them.
  for (const input of ['', '3 4']) {
    const hash = await packLink('print 2 * (3 + 4) + 5.', input, { step: 4, by: 'symbol' });
    assert.match(hash, /&step=4&by=symbol$/);
    assert.deepEqual(await unpackLink(hash, 1 << 20), { program: 'print 2 * (3 + 4) + 5.', input, at: { step: 4, by: 'symbol' } });
  }
  const hash = await packLink('print 1.', '');
  for (const tail of ['&step=0&by=symbol', '&step=3', '&step=3&by=line', '&by=symbol&step=3']) {
    await assert.rejects(unpackLink(`${hash}${tail}`, 1 << 20), LinkError, tail);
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

test('many places at once give the offsets that each gives alone, in any order', () => {
  const text = 'a = 1;\n\tcounter1 = 2;\r\nprint \u00e9(1\n\n\ufeffb';
  const places = [];
  for (let line = 1; line <= 6; ++line) for (let column = 1; column <= 20; column += 3) places.push({ line, column });
  const shuffled = places.map((p, i) => places[(i * 17) % places.length]);
  assert.deepEqual(offsetsOf(text, shuffled), shuffled.map((p) => offsetOf(text, p.line, p.column)));
});

test('the warnings that follow from one cause in its statement, and those that do not', () => {
  const w = (place, name) => `program.t16:${place}: warning: text [-W${name}]`;
  const cases = [
    // text, stderr lines, the index each mark follows from
    ['PRINT (a + b) / 2.', [w('1:1', 'keyword-case'), w('1:7', 'assign'), w('1:13', 'stray-paren')], [-1, 0, 0]],
    ['a_b = 3.', [w('1:2', 'unknown-char'), w('1:5', 'early-end')], [-1, 0]],
    // A ';' ends the statement of the cause; one in a comment does not.
    ['PRINT 1; print 1 ) .', [w('1:1', 'keyword-case'), w('1:7', 'assign'), w('1:18', 'stray-paren')], [-1, 0, -1]],
    ["PRINT 1 ';' ) .", [w('1:1', 'keyword-case'), w('1:7', 'assign'), w('1:13', 'stray-paren')], [-1, 0, 0]],
    // A warning of its own kind is no knock-on.
    ['PRINT 70000.', [w('1:1', 'keyword-case'), w('1:7', 'big-number')], [-1, -1]],
  ];
  for (const [text, lines, after] of cases) {
    const { marks, total, warnings } = marksOf(text, lines.join('\n'));
    assert.deepEqual(marks.map((m) => m.after), after, text);
    assert.deepEqual([total, warnings], [lines.length, lines.length], text);
  }
  const many = Array.from({ length: 10 }, (_, i) => w(`${i + 1}:7`, 'big-number')).join('\n');
  const capped = marksOf('print 40000;\n'.repeat(10), many, 4);
  assert.deepEqual([capped.marks.length, capped.total], [4, 10]);
});

test('the kinds of warning, as doc/warnings.md tells them, name every kind tiny16 has', () => {
  const kinds = kindsOf(fs.readFileSync(path.join(here, '../../doc/warnings.md'), 'utf8'));
  const source = fs.readFileSync(path.join(here, '../../src/warnings/warning_kinds.h'), 'utf8');
  const table = /kWarningTable\[\] = \{([^;]*)\};/.exec(source)[1];
  const names = [...table.matchAll(/\{"([a-z-]+)",/g)].map((m) => m[1]);
  assert.equal(names.length, 20);
  assert.deepEqual(Object.keys(kinds).sort(), names.sort());
  assert.deepEqual(kinds.group, {
    wrong: '`print 2 * (3 + 4) + 5.`',
    does: 'the rest of the expression goes inside the group, out to the end of the whole expression: 2 × 12 = 24',
    right: '`print 5 + 2 * (3 + 4).`',
  });
  assert.deepEqual(pieces(kinds['unknown-char'].does).slice(0, 2), [['_', true], [' repeats the symbol before it, ', false]]);
});

// The trace of "x = 2 * (3 + 4) + 5;\nprint ) * 2.", as tiny16 --trace=json
// writes it (the browser tests hold it against the binary), placed in its text.
const walkText = 'x = 2 * (3 + 4) + 5;\nprint ) * 2.';
const walkTrace = () => {
  const events = fs.readFileSync(path.join(here, 'walk.trace.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  new Placer(walkText).place(events);
  return events;
};
const walk = walkTrace();
const spanOf = (r, text = walkText) => (r.span ? text.slice(r.span.from, r.span.to) : null);

test('a step goes to the next statement, expression or symbol', () => {
  const said = (by) => stopsOf(walk, by).map((i) => describe(walk[i]));
  assert.deepEqual(said('statement'), ['the run starts', 'x[0] = 24', 'prints 14', 'the run ends with status 0']);
  assert.deepEqual(said('expression'), ['the run starts', '3 + 4 is 7', 'the group value is 7',
    'the `)` reads back the group value 7', '7 + 5 is 12', '2 * 12 is 24', 'x[0] = 24',
    'the `)` reads back the group value 7', '7 * 2 is 14', 'prints 14', 'the run ends with status 0']);
  const symbols = said('symbol');
  assert.equal(symbols.length, walk.filter((e) => e.event === 'symbol').length + 2);
  assert.deepEqual(symbols.slice(1, 4), ['reads the name x at 1:1', 'reads `=` at 1:3', 'reads the number 2 at 1:5']);
  assert.equal(symbols.at(-2), 'reads the end of the text at 2:13');
  // Stops found batch by batch are those found at once.
  const stops = stopsOf(walk.slice(0, 30), 'expression');
  stopsOf(walk, 'expression', stops, 30);
  assert.deepEqual(stops, stopsOf(walk, 'expression'));
});

test('symbols in plain words', () => {
  const cases = [
    [{ symbol: 'SID', name: 'a' }, 'the name a'],
    [{ symbol: 'SCONST', value: 2 }, 'the number 2'],
    [{ symbol: 'SPRINT' }, 'the keyword print'],
    [{ symbol: 'SINPUT' }, 'the keyword input'],
    [{ symbol: 'LPAIR' }, '`(`'],
    [{ symbol: 'SEOF' }, 'the end of the text'],
    [{ symbol: 'SEOF', dollar: true }, '`$`, the end symbol'],
    [{ symbol: 'SID', name: 'a', repeated: true }, 'the name a again, for a character the language does not know'],
  ];
  for (const [e, words] of cases) assert.equal(symbolWords(e), words, e.symbol);
});

test('the replay of a trace: the routines open, their values and operators, the variables, the output', () => {
  const stops = stopsOf(walk, 'expression');
  const at = (k) => {
    const r = new Replay(walk).to(stops[k]);
    return {
      stack: r.frames.map((f) => `${f.rule}${f.value === null ? '' : ` ${f.value}`}${f.waits ? ` ${f.waits}` : ''}`),
      variables: [...r.variables].map(([i, v]) => `${i} ${v.name} ${v.value}`),
      changed: r.changed, group: r.group, output: r.output, symbol: r.symbol?.symbol, span: spanOf(r),
    };
  };
  // 3 + 4: the Mul of 2 waits on its "*", the group's Expr has 7 so far.
  assert.deepEqual(at(1), { stack: ['Program', 'StatSeq', 'Stat', 'Expr', 'Mul 2 *', 'Operand', 'Expr 7'],
    variables: ['0 x 0'], changed: -1, group: 0, output: '', symbol: 'RPAIR', span: '3 + 4' });
  assert.deepEqual([at(2).group, at(2).span], [7, '(3 + 4)']);
  // The ")" reads the group value back as an operand.
  assert.deepEqual([at(3).span, at(3).symbol], [')', 'RPAIR']);
  // After the ")" the rest of the sum is a further Expr inside the group.
  assert.deepEqual(at(4).stack, ['Program', 'StatSeq', 'Stat', 'Expr', 'Mul 2 *', 'Operand', 'Expr 7', 'Expr 12']);
  assert.equal(at(4).span, ') + 5');
  assert.deepEqual(at(5).stack, ['Program', 'StatSeq', 'Stat', 'Expr', 'Mul 24']);
  assert.equal(at(5).span, '2 * (3 + 4) + 5');
  assert.deepEqual(at(6), { stack: ['Program', 'StatSeq', 'Stat'], variables: ['0 x 24'], changed: 0, group: 7,
    output: 'x[0] = 24\n', symbol: 'SSEMICOLON', span: 'x = 2 * (3 + 4) + 5' });
  // The ")" that opens the print reads back the group value of the statement before.
  assert.deepEqual([at(7).span, at(7).group], [')', 7]);
  assert.deepEqual(at(8).stack, ['Program', 'StatSeq', 'Stat', 'Expr', 'Mul 14']);
  assert.equal(at(9).span, 'print ) * 2');
  assert.deepEqual(at(10), { stack: [], variables: ['0 x 24'], changed: 0, group: 7,
    output: 'x[0] = 24\nPRINT 14\nSTOP\n\n\n', symbol: 'SEOF', span: null });
  // Back is the same as a replay from the start.
  const r = new Replay(walk).to(stops[10]);
  r.to(stops[4]);
  assert.deepEqual(r.save(), new Replay(walk).to(stops[4]).save());
});

// A long run of assignments, "a = 1;" again and again: a step back from late
// in it starts from the state kept before it, and gives what a replay from
// the start gives.
test('a replay goes back from the state kept before the step', () => {
  const text = 'a = 1;'.repeat(3000);
  const events = [{ event: 'trace', version: 1 }];
  for (let k = 0; k < 3000; ++k) {
    const column = 1 + 6 * k;
    events.push({ event: 'symbol', symbol: 'SID', name: 'a', index: 0, line: 1, column },
      { event: 'enter', rule: 'Stat', line: 1, column },
      { event: 'symbol', symbol: 'SASSIGN', line: 1, column: column + 2 },
      { event: 'symbol', symbol: 'SCONST', index: 0, value: 1, line: 1, column: column + 4 },
      { event: 'enter', rule: 'Expr', line: 1, column: column + 4 },
      { event: 'symbol', symbol: 'SSEMICOLON', line: 1, column: column + 5 },
      { event: 'leave', rule: 'Expr', value: k },
      { event: 'assign', name: 'a', index: 0, value: k },
      { event: 'leave', rule: 'Stat' });
  }
  events.push({ event: 'end', status: 0 });
  new Placer(text).place(events);
  const r = new Replay(events);
  const stops = stopsOf(events, 'statement');
  for (const k of [2999, 2500, 2400, 10, 2001, 1500]) {
    r.to(stops[k]);
    const fresh = new Replay(events).to(stops[k]);
    assert.deepEqual(r.save(), fresh.save(), `step ${k}`);
    assert.equal(r.output, Array.from({ length: k }, (_, i) => `a[0] = ${i}\n`).join(''), `step ${k}`);
  }
  assert.equal(spanOf(r.to(stops[1500]), text), 'a = 1');
  assert.ok(r.kept.length > 10);
});

// Version 2: byte offsets, the `)` read back as an event, the output's own
// bytes, and the divide error as an event, in a text with a byte order mark
// and a character of two bytes before the program.
test('a trace of version 2: its offsets, its readback, its output and its error', () => {
  const text = "\ufeff'\u00e9'print 8 / (0).";
  // The bytes: EF BB BF ' C3 A9 ' p r i n t ...: "print" at byte 7.
  const events = [
    { event: 'trace', version: 2 },
    { event: 'symbol', symbol: 'SPRINT', line: 1, column: 4, offset: 7, end: 12 },
    { event: 'enter', rule: 'Stat', line: 1, column: 4, offset: 7 },
    { event: 'symbol', symbol: 'SCONST', index: 0, value: 8, line: 1, column: 10, offset: 13, end: 14 },
    { event: 'output', text: 'PRINT ' },
    { event: 'symbol', symbol: 'SDIV', line: 1, column: 12, offset: 15, end: 16 },
    { event: 'readback', value: 0, line: 1, column: 15, offset: 19, end: 20 },
    { event: 'error', text: 'Divide error', line: 1, column: 12, offset: 15, end: 16 },
    { event: 'end', status: 3, stderr: 'Divide error\r\n' },
  ];
  new Placer(text).place(events);
  assert.equal(text.slice(events[1].from, events[1].to), 'print');
  assert.equal(text.slice(events[3].from, events[3].to), '8');
  assert.equal(events.filter((e) => e.readsBack !== undefined).length, 0);
  const r = new Replay(events);
  assert.equal(spanOf(r.to(6), text), ')');
  assert.equal(describe(events[6]), 'the `)` reads back the group value 0');
  r.to(7);
  assert.deepEqual([spanOf(r, text), r.output], ['/', 'PRINT Divide error\n']);
  // The end adds nothing more of its own.
  assert.equal(r.to(8).output, 'PRINT Divide error\n');
  assert.deepEqual(stopsOf(events, 'statement'), [0, 7, 8]);
});

test('a divide error and a limit in a trace of version 1: the last step names the place', () => {
  // "print 7 / 0.": the Mul of 7 waits on the "/" when the run ends.
  const text = 'print 7 / 0.';
  const events = [
    { event: 'trace', version: 1 },
    { event: 'symbol', symbol: 'SPRINT', line: 1, column: 1 },
    { event: 'enter', rule: 'Stat', line: 1, column: 1 },
    { event: 'symbol', symbol: 'SCONST', index: 0, value: 7, line: 1, column: 7 },
    { event: 'enter', rule: 'Expr', line: 1, column: 7 },
    { event: 'enter', rule: 'Mul', line: 1, column: 7 },
    { event: 'enter', rule: 'Operand', line: 1, column: 7 },
    { event: 'symbol', symbol: 'SDIV', line: 1, column: 9 },
    { event: 'leave', rule: 'Operand', value: 7 },
    { event: 'symbol', symbol: 'SCONST', index: 1, value: 0, line: 1, column: 11 },
    { event: 'enter', rule: 'Operand', line: 1, column: 11 },
    { event: 'symbol', symbol: 'SPERIOD', line: 1, column: 12 },
    { event: 'leave', rule: 'Operand', value: 0 },
    { event: 'end', status: 3, stderr: 'Divide error\r\n' },
  ];
  new Placer(text).place(events);
  const r = new Replay(events).to(events.length - 1);
  // The print wrote "PRINT " before it worked out its value.
  assert.deepEqual([spanOf(r, text), r.output], ['/', 'PRINT Divide error\n']);
  assert.equal(describe(events.at(-1)), 'Divide error: the run ends with status 3');
  // At the nesting limit the "(" last read is the place.
  const deep = 'print ((1.';
  const limit = [
    { event: 'trace', version: 1 },
    { event: 'symbol', symbol: 'SPRINT', line: 1, column: 1 },
    { event: 'symbol', symbol: 'LPAIR', line: 1, column: 7 },
    { event: 'symbol', symbol: 'LPAIR', line: 1, column: 8 },
    { event: 'end', status: 4, stderr: 'program.t16:1:8: error: expression nested too deeply (limit is 1)\n' },
  ];
  new Placer(deep).place(limit);
  const at = new Replay(limit).to(4);
  assert.equal(at.span.from, 7);
  assert.match(at.output, /nested too deeply/);
});

test('the parse tree grows with the steps, each routine with its value once left', () => {
  const shape = (nodes) => nodes.map((n) => `${n.rule}${n.open ? '' : ` ${n.value ?? ''}`.trimEnd()}`
    + (n.children.length ? `(${shape(n.children)})` : '')).join(', ');
  const stops = stopsOf(walk, 'expression');
  // At 3 + 4 the Expr of the group hangs in the Operand of the "(".
  assert.equal(shape(treeOf(walk, stops[1])),
    'Program(StatSeq(Stat(Expr(Mul(Operand 2, Operand(Expr(Mul 3(Operand 3), Mul 4(Operand 4))))))))');
  // The Expr that a ")" begins hangs inside the group.
  assert.equal(shape(treeOf(walk, stops[4])), 'Program(StatSeq(Stat(Expr(Mul(Operand 2, Operand(Expr(Mul 3(Operand 3), '
    + 'Mul 4(Operand 4), Expr(Mul 7(Operand 7), Mul 5(Operand 5)))))))))');
  const whole = treeOf(walk, walk.length - 1);
  assert.equal(whole.length, 1);
  assert.equal(whole[0].open, false);
});

// The parse tree from the plain interpreter's trace (fuzz/, written from the
// language's rules), and from the binary's where it is at hand.
//   TINY16_PLAIN   the plain interpreter (default build/release/fuzz/tiny16_plain)
const plain = process.env.TINY16_PLAIN || path.join(here, '../../build/release/fuzz/tiny16_plain');
const nativeBinary = process.env.TINY16_NATIVE || path.join(here, '../../build/release/tiny16');
function traceOf(binary, args, program, stdin = '') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiny16-tree-'));
  fs.writeFileSync(path.join(dir, 'program.t16'), program, 'latin1');
  const r = spawnSync(binary, args, { cwd: dir, input: stdin });
  fs.rmSync(dir, { recursive: true });
  return r.stderr.toString('latin1').split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
}
const plainTrace = (program, stdin) => traceOf(plain, ['2000', 'program.t16', '--trace=json'], program, stdin);
const shapeOf = (nodes) => nodes.map((n) => `${n.rule}${n.open ? '' : ` ${n.value ?? ''}`.trimEnd()}`
  + (n.children.length ? `(${shapeOf(n.children)})` : '')).join(', ');

test('the parse tree of the plain interpreter\'s trace', { skip: !fs.existsSync(plain) && 'no plain interpreter built' }, () => {
  const cases = [
    // program, the tree at the end, written from the grammar
    ['print 1 + 2.', 'Program(StatSeq(Stat(Expr 3(Mul 1(Operand 1), Mul 2(Operand 2)))))'],
    // A ")" as an operand reads back the group value, 0 at the start.
    ['print ) * 2.', 'Program(StatSeq(Stat(Expr 0(Mul 0(Operand 0, Operand 2)))))'],
    ['a = 2 * 3; print a.', 'Program(StatSeq(Stat(Expr 6(Mul 6(Operand 2, Operand 3))), Stat(Expr 6(Mul 6(Operand 6)))))'],
    // A divide error leaves the routines open.
    ['print 7 / 0.', 'Program(StatSeq(Stat(Expr(Mul(Operand 7, Operand 0)))))'],
  ];
  for (const [program, shape] of cases) {
    const events = plainTrace(program);
    assert.equal(shapeOf(treeOf(events, events.length - 1)), shape, program);
  }
  // The walk: the Expr that the ")" begins hangs inside the group.
  const events = plainTrace(walkText);
  new Placer(walkText).place(events);
  const stops = stopsOf(events, 'expression');
  assert.equal(shapeOf(treeOf(events, stops[4])), 'Program(StatSeq(Stat(Expr(Mul(Operand 2, Operand(Expr(Mul 3(Operand 3), '
    + 'Mul 4(Operand 4), Expr(Mul 7(Operand 7), Mul 5(Operand 5)))))))))');
});

test('the parse tree of every example, from the binary\'s trace and the plain interpreter\'s, is the same',
  { skip: !(fs.existsSync(plain) && fs.existsSync(nativeBinary)) && 'no binaries built' }, () => {
    const examples = path.join(here, '../../examples');
    for (const name of fs.readdirSync(examples).filter((f) => f.endsWith('.t16'))) {
      const program = fs.readFileSync(path.join(examples, name), 'latin1');
      const inFile = path.join(examples, `${name.slice(0, -4)}.in`);
      const stdin = fs.existsSync(inFile) ? fs.readFileSync(inFile) : '';
      const real = traceOf(nativeBinary, ['--trace=json', 'program.t16'], program, stdin);
      const model = plainTrace(program, stdin);
      assert.ok(real.length > 10, name);
      assert.deepEqual(treeOf(real, real.length - 1), treeOf(model, model.length - 1), name);
    }
  });
