// SPDX-License-Identifier: MIT
// The playground: an editor whose program is read through for warnings as it
// is typed, a console that answers input statements, prepared input, the
// status of the last run, links and the kept program. Each run has a worker
// of its own (worker.js); the reading-through has one more that lives on.
import { defaultKeymap, history as editHistory, historyKeymap, insertNewline } from '@codemirror/commands';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { forEachDiagnostic, lintGutter, linter, nextDiagnostic, previousDiagnostic, setDiagnostics,
  setDiagnosticsEffect } from '@codemirror/lint';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, highlightSpecialChars, keymap, lineNumbers, MatchDecorator, tooltips, ViewPlugin,
  WidgetType } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { Console } from './console.js';
import { isLink, LinkError, packLink, unpackLink } from './link.js';
import { tiny16Language } from './mode.js';
import { pieces } from './kinds.js';
import { describe, kRoutines, kStepCap, Placer, Replay, stopsOf, treeOf } from './stepper.js';

const kSourceCap = 1 << 20;    // bytes of a source that the page runs, and of a link's program
const kOutputCap = 1 << 20;    // characters the console keeps of one run
const kLinkCap = 8000;         // characters of a shared link
const kCheckDelay = 300;       // ms of quiet typing before the program is read through
const kListCap = 300;          // warnings listed under the editor; a line says how many more
const kKinds = TINY16_KINDS;   // { NAME: { wrong, does, right } }, doc/warnings.md's table, put in at build time
const kGrammar = TINY16_GRAMMAR;  // [{ name, text, svg }], doc/language.md's rules drawn at build time
const kMeanings = {
  0: 'ran to its end',
  1: 'wrong start',
  2: 'the source or the output failed',
  3: 'divide error',
  4: 'a limit was exceeded',
};
const kDefault = "'sum of two numbers'\ninput a; input b;\nc = (a + b) * 2;\nprint c - 1.\n";
// A run writes its warnings too, for the marks; its output is the same.
const kRunArgs = ['-W', 'program.t16'];
const kTraceArgs = ['--trace=json', 'program.t16'];
const kKept = { program: 'tiny16.program', input: 'tiny16.input', programs: 'tiny16.programs' };
const kProgramsCap = 12;       // programs of one's own that the page keeps, newest first

const $ = (id) => document.querySelector(`[data-testid="${id}"]`);
// The limit's words: from the walk's error event (a trace of version 2 holds
// the message's line in its text), else from standard error.
const limitOf = (s) => {
  const error = s.events.findLast((e) => e.event === 'error');
  const text = error ? `${error.text}\n` : s.stderr;
  return /error: (.*?)\r?\n/.exec(text)?.[1] ?? '';
};
// ?embed: the editor, Run, Step, the input and the stepper alone, for a frame in a course page.
if (new URLSearchParams(location.search).has('embed')) document.body.classList.add('embed');
const narrow = () => matchMedia('(max-width: 40rem), (pointer: coarse)').matches;
const statusLine = $('status');
const inputAhead = $('input-ahead');
const encoder = new TextEncoder();
const terminal = new Console($('console'), kOutputCap);
const summary = $('output-summary');

function say(text) {
  statusLine.textContent = text;
}

// ---- the editor ----

const highlighting = HighlightStyle.define([
  { tag: tags.comment, class: 'tok-comment' },
  { tag: tags.keyword, class: 'tok-keyword' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.variableName, class: 'tok-name' },
  { tag: tags.operator, class: 'tok-operator' },
  { tag: tags.meta, class: 'tok-end' },
  { tag: tags.invalid, class: 'tok-unknown' },
]);

// A byte order mark is part of the text, shown as a quiet dot; other control
// characters stand out. Carriage returns are left to the marks below.
function specialChar(code, description, placeholder) {
  const s = document.createElement('span');
  const quiet = code === 0xfeff;
  s.className = quiet ? 'cm-quietChar' : 'cm-specialChar';
  s.textContent = quiet ? '\u2022' : placeholder;
  s.title = quiet ? 'byte order mark' : description;
  return s;
}
// CodeMirror's matcher runs it over whole lines: it must be global.
const kSpecialChars =
  /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u00ad\u061c\u200b\u200e\u200f\u2028\u2029\u202d\u202e\u2066\u2067\u2069\ufeff\ufff9-\ufffc]/g;

// A carriage return before a line end, as CR LF files have on every line,
// shows as nothing; one elsewhere as a quiet arrow. Both stay in the text.
class CarriageReturn extends WidgetType {
  constructor(lineEnd) {
    super();
    this.lineEnd = lineEnd;
  }

  eq(other) {
    return other.lineEnd === this.lineEnd;
  }

  toDOM() {
    const s = document.createElement('span');
    s.className = this.lineEnd ? 'cm-crlf' : 'cm-quietChar';
    s.textContent = this.lineEnd ? '' : '\u21b5';
    s.title = this.lineEnd ? 'CR LF line end' : 'carriage return';
    return s;
  }
}
const carriageReturns = new MatchDecorator({
  regexp: /\r/g,
  decoration: (match, view, pos) => {
    const next = view.state.doc.sliceString(pos + 1, pos + 2);
    return Decoration.replace({ widget: new CarriageReturn(next === '\n' || next === '') });
  },
});
const showCarriageReturns = ViewPlugin.fromClass(class {
  constructor(view) {
    this.marks = carriageReturns.createDeco(view);
  }

  update(update) {
    this.marks = carriageReturns.updateDeco(update, this.marks);
  }
}, { decorations: (v) => v.marks });

// What the current step does, and the symbol just read, highlighted:
// { span, symbol }, each { from, to } or null.
const setStepMark = StateEffect.define();
const stepMark = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    for (const e of tr.effects) {
      if (e.is(setStepMark)) {
        const ranges = [];
        const length = tr.state.doc.length;
        for (const [which, cls] of [['span', 'cm-stepSpan'], ['symbol', 'cm-stepSymbol']]) {
          const r = e.value?.[which];
          if (r && r.from >= 0 && r.to > r.from && r.to <= length) ranges.push(Decoration.mark({ class: cls }).range(r.from, r.to));
        }
        marks = Decoration.set(ranges, true);
      }
    }
    return tr.docChanged ? Decoration.none : marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Marks as the worker gives them, as the editor's diagnostics; a warning that
// follows from an earlier one of its statement is shown as such, as a hint.
function diagnosticsOf(marks) {
  return marks.map((m) => {
    const cause = m.after >= 0 ? marks[m.after] : null;
    const note = m.kind === 'note' ? 'note: ' : '';
    const follows = cause ? `follows from the warning at ${cause.line}:${cause.column}: ` : '';
    return {
      from: m.from,
      to: m.to,
      severity: cause ? 'hint' : m.severity,
      source: `${m.line}:${m.column}`,
      message: `${follows}${note}${m.text}${m.name ? ` [${m.name}]` : ''}`,
      markClass: m.severity === 'error' ? 'place' : undefined,
      actions: kKinds[m.name.slice(2)] ? [{ name: 'What it means', apply: () => showKind(m.name) }] : undefined,
      name: m.name,
    };
  });
}

// The reading-through: tiny16 --check in a worker that lives on, one
// source at a time, the latest one asked for.
let checker = null;
let checks = 0;
const checking = new Map();
let lastCheck = { text: null, result: null };

function readThrough(text) {
  if (lastCheck.text === text) return Promise.resolve(lastCheck.result);
  if (!checker) {
    checker = new Worker(window.tiny16WorkerUrl ?? 'worker.js');
    checker.onmessage = (event) => {
      checking.get(event.data.id)?.(event.data);
      checking.delete(event.data.id);
    };
    checker.onerror = () => {
      for (const done of checking.values()) done({ failed: 'the check worker failed' });
      checking.clear();
      checker = null;
    };
  }
  const id = ++checks;
  return new Promise((resolve) => {
    checking.set(id, (r) => {
      if (r.failed === undefined) lastCheck = { text, result: r };
      resolve(r);
    });
    checker.postMessage({ type: 'check', id, source: encoder.encode(text) });
  });
}

let counted = { warnings: 0, total: 0 };  // of the marks shown, for the list and the count
const lint = linter(async (view) => {
  const text = view.state.doc.toString();
  if (text.length > kSourceCap || running()) return [];
  const r = await readThrough(text);
  if (view.state.doc.toString() !== text) return [];
  // A run of this same text since, with its divide error placed, says more.
  if (lastRun.text === text) {
    counted = lastRun.counted;
    return lastRun.diagnostics;
  }
  if (r.failed !== undefined) return [];
  counted = { warnings: r.warnings, total: r.total };
  return diagnosticsOf(r.marks);
}, { delay: kCheckDelay });

let lastRun = { text: null, diagnostics: [], counted };  // the marks of the last run that ended

// F8 and Shift+F8 go to the next and the previous mark, from anywhere on the page.
function toDiagnostic(next) {
  (next ? nextDiagnostic : previousDiagnostic)(editor);
  editor.focus();
}

// No brackets or quotes closed by themselves and no indenting: the editor
// holds exactly what was typed, carriage returns included.
let lockedSaid = false;
const editor = new EditorView({
  parent: $('source'),
  state: EditorState.create({
    doc: '',
    extensions: [
      EditorState.lineSeparator.of('\n'),
      lineNumbers(),
      editHistory(),
      highlightSpecialChars({ render: specialChar, specialChars: kSpecialChars }),
      showCarriageReturns,
      stepMark,
      tiny16Language,
      syntaxHighlighting(highlighting),
      lint,
      lintGutter(),
      // A mark's tooltip stays inside the editor, off the buttons around it.
      tooltips({ tooltipSpace: (view) => view.dom.getBoundingClientRect() }),
      // The text that runs stays as it is until the run ends; a key that
      // would change it is answered in the status line.
      EditorState.changeFilter.of((tr) => {
        if (!running()) return true;
        if (tr.isUserEvent('input') || tr.isUserEvent('delete') || tr.isUserEvent('undo') || tr.isUserEvent('redo')) {
          if (!lockedSaid) queueMicrotask(() => say('the program cannot change while it runs: Stop ends the run'));
          lockedSaid = true;
        }
        return false;
      }),
      keymap.of([{ key: 'Enter', run: insertNewline }, ...defaultKeymap, ...historyKeymap]),
      EditorView.contentAttributes.of({ 'aria-label': 'program' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) {
          keepSoon();
          edited();
          if (stepping && !running()) closeStepper();
        }
        if (update.transactions.some((tr) => tr.effects.some((e) => e.is(setDiagnosticsEffect)))) {
          listDiagnostics(update.state);
        }
      }),
    ],
  }),
});

function setSource(text) {
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

// ---- the list of warnings, the count, and what each kind means ----

const problems = $('problems');
const count = $('count');
const about = $('about');

function showKind(name, opener) {
  const kind = kKinds[name.replace(/^-W/, '')];
  if (!kind) return;
  const code = (cell) => pieces(cell).map(([text, isCode]) => {
    if (!isCode) return document.createTextNode(text);
    const c = document.createElement('code');
    c.textContent = text;
    return c;
  });
  const row = (label, cell) => {
    const p = document.createElement('p');
    const b = document.createElement('b');
    b.textContent = `${label} `;
    p.append(b, ...code(cell));
    return p;
  };
  const title = document.createElement('h2');
  title.id = 'about-title';
  title.textContent = `[${name}]`;
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = 'Close';
  close.addEventListener('click', () => {
    about.hidden = true;
    opener?.focus();
  });
  about.replaceChildren(title, row('Written:', kind.wrong), row('What happened:', kind.does),
    row('What to write instead:', kind.right), close);
  about.hidden = false;
  close.focus();
}

// Each warning and error, a button that goes to its place, and for a
// warning, its name, which tells what it means. The first kListCap are listed.
function listDiagnostics(state) {
  const found = [];
  forEachDiagnostic(state, (d, from) => found.push([d, from]));
  const items = [];
  found.slice(0, kListCap).forEach(([d], i) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = d.severity;
    const text = d.message.replace(/^note: /, '').replace(/ \[-W[a-z-]+\]$/, '');
    b.textContent = `${d.source} ${d.severity === 'hint' ? 'knock-on' : d.severity}: ${text}`;
    b.addEventListener('click', () => {
      // Its place now, as edits since have moved it.
      let at = null;
      let k = 0;
      forEachDiagnostic(editor.state, (_, from) => {
        if (k++ === i) at = from;
      });
      if (at === null) return;
      editor.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      editor.focus();
    });
    const li = document.createElement('li');
    if (d.severity === 'hint') li.className = 'follows';
    li.append(b);
    if (d.name && kKinds[d.name.slice(2)]) {
      const k = document.createElement('button');
      k.type = 'button';
      k.className = 'kind';
      k.textContent = `[${d.name}]`;
      k.setAttribute('aria-controls', 'about');
      k.addEventListener('click', () => showKind(d.name, k));
      li.append(' ', k);
    }
    items.push(li);
  });
  const more = Math.max(counted.total, found.length) - items.length;
  if (more > 0) {
    const li = document.createElement('li');
    li.className = 'more';
    li.textContent = `${more} more`;
    items.push(li);
  }
  problems.replaceChildren(...items);
  problems.hidden = items.length === 0;
  const warnings = Math.max(counted.warnings, found.filter(([d]) => d.severity !== 'error').length);
  const errors = found.filter(([d]) => d.severity === 'error').length;
  const words = [];
  if (warnings > 0) words.push(`${warnings} warning${warnings === 1 ? '' : 's'}`);
  if (errors > 0) words.push(`${errors} error${errors === 1 ? '' : 's'}`);
  const line = words.length ? `${words.join(', ')}; F8 goes to the next, Shift+F8 to the previous` : 'no warnings';
  if (count.textContent !== line) count.textContent = line;
}

// ---- a run ----

let worker = null;
let stdoutTail = '';  // the last characters of standard output, for the closing pause
let decoders = null;
let ranText = '';

const running = () => worker !== null;

function setRunning(on) {
  $('run').disabled = on;
  $('stop').disabled = !on;
  $('eof').disabled = !on;
  document.body.classList.toggle('running', on);
  lockedSaid = false;
}

// After a run the output is brought into view; on a phone the editor is not
// focused again, which would open the keyboard over it.
function finish(text, diagnostics) {
  terminal.closeLine();
  worker?.terminate();
  worker = null;
  say(text);
  setRunning(false);
  if (diagnostics) editor.dispatch(setDiagnostics(editor.state, diagnostics));
  $('console').scrollIntoView({ block: 'nearest' });
  // A walk through the run keeps the focus where the learner steps.
  const stepFocused = stepping && stepper.contains(document.activeElement);
  if (!narrow() && !stepFocused) editor.contentDOM.focus({ preventScroll: true });
}

function sendInput(bytes, end) {
  worker?.postMessage({ type: 'input', bytes, end });
}

// Warnings and notes go to the marks and the list, not the console (the
// worker keeps them out of what it sends): the console shows what a run
// without them shows.
function showError(text) {
  if (text !== '') terminal.write(text, 'err');
}

// The marks of a run, and those of the check of the same text at places
// the run did not reach, as after a divide error.
function withChecked(marks, checked) {
  if (!checked || checked.failed !== undefined) return marks;
  const linked = (list) => {
    const copies = list.map((m) => ({ ...m }));
    for (const m of copies) m.cause = m.after >= 0 ? copies[m.after] : null;
    return copies;
  };
  const seen = new Set(marks.map((m) => m.from));
  const more = linked(checked.marks).filter((m) => !seen.has(m.from) && m.name !== '-Wdivide-by-zero');
  if (more.length === 0) return marks;
  const all = [...linked(marks), ...more].sort((x, y) => x.from - y.from);
  const index = new Map(all.map((m, i) => [m, i]));
  return all.map(({ cause, ...m }) => ({ ...m, after: cause && index.has(cause) ? index.get(cause) : -1 }));
}

function ended(m) {
  terminal.write(decoders[1].decode(), 'out');
  showError(decoders[2].decode());
  const text = ranText;
  const status = m.status;
  terminal.whenShown(async () => {
    if (terminal.muted) summary.textContent = `the run wrote ${terminal.lines} lines: they are in the Output box`;
    if (terminal.cut > 0) {
      terminal.note(`[${terminal.cut} more characters of output were cut: the console keeps the first ${kOutputCap}]`);
    }
    let line = `exit status ${status}: ${kMeanings[status] ?? 'unknown'}`;
    // A walk's run has its limit message in its error event, or on standard error.
    const limit = m.limit || (stepping ? limitOf(stepping) : '');
    if (status === 4 && limit) line += `: ${limit}`;
    if (!m.marks) {
      finish(line);
      return;
    }
    const checked = status === 3 ? await readThrough(text) : null;
    const found = diagnosticsOf(status === 3 ? withChecked(m.marks, checked) : m.marks);
    const runCounted = { warnings: m.warnings, total: m.total };
    lastRun = { text, diagnostics: found, counted: runCounted };
    counted = runCounted;
    finish(line, found);
    const place = found.find((d) => d.severity === 'error');
    if (place) editor.dispatch({ selection: { anchor: place.from }, scrollIntoView: true });
  });
}

function run({ trace = false, at = null } = {}) {
  if (worker) return;
  const text = editor.state.doc.toString();
  const source = encoder.encode(text);
  // Refused before anything of the last run is cleared.
  if (source.length > kSourceCap) {
    say(`the program is too long to run here (${source.length} bytes; at most ${kSourceCap})`);
    return;
  }
  ranText = text;
  if (trace) openStepper(text, at);
  else if (stepping) closeStepper();
  terminal.clear();
  summary.textContent = '';
  stdoutTail = '';
  decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
  say('running');
  worker = new Worker(window.tiny16WorkerUrl ?? 'worker.js');
  setRunning(true);
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'output') {
      for (const [fd, bytes] of m.chunks) {
        const chunk = decoders[fd].decode(bytes, { stream: true });
        if (fd === 1) {
          stdoutTail = (stdoutTail + chunk).slice(-7);
          terminal.write(chunk, 'out');
        } else {
          if (trace && stepping) stepping.stderr += chunk;
          showError(chunk);
        }
      }
    } else if (m.type === 'waiting') {
      // After STOP and its two empty lines the page does not hold the console.
      if (stdoutTail === 'STOP\n\n\n') sendInput(new Uint8Array(0), true);
      else if (trace && stepping) {
        // A walk asks when its steps reach the read.
        stepping.waiting = true;
        say('running: the program waits for input when the steps reach the read');
        draw();
      } else {
        say('running: the program waits for input at the prompt');
        terminal.ask((typed, end) => {
          say('running');
          sendInput(encoder.encode(typed), end);
        });
      }
    } else if (m.type === 'trace') {
      traced(m.events, m.more);
    } else if (m.type === 'done') {
      if (trace) traced([], m.more, true, m.status);
      ended(m);
    } else if (m.type === 'failed') {
      finish(`the run failed: ${m.text}`);
    }
  };
  worker.onerror = (e) => {
    e.preventDefault();
    finish(`the run failed: ${e.message || 'the worker could not start'}`);
  };
  worker.onmessageerror = () => finish('the run failed: a message from the worker could not be read');
  // Prepared input is standard input as a file gives it, its end the end of
  // input, for a run and a walk alike; without it, a run asks at each read,
  // and a walk when its steps reach the read.
  const stdin = encoder.encode(inputAhead.value);
  worker.postMessage(trace
    ? { type: 'run', source, args: kTraceArgs, stdin, stdinEnded: stdin.length > 0, trace: kStepCap }
    : { type: 'run', source, args: kRunArgs, stdin, stdinEnded: stdin.length > 0, marks: true });
}

// Stop ends the run at once: what it wrote and is not on the screen yet is
// dropped. A walk ends where it is, with a last step that says so.
function stop() {
  if (!worker) return;
  terminal.drop();
  terminal.note('[stopped]');
  if (stepping && !stepping.done) {
    const s = stepping;
    s.events.push({ event: 'stopped' });
    s.stops.push(s.events.length - 1);
    s.done = true;
    s.waiting = false;
    parts.note.textContent = `Stop ended the run after ${s.events.length - 1} events: the walk ends there`;
    draw();
  }
  finish('stopped');
}

$('run').addEventListener('click', () => run());
$('stop').addEventListener('click', stop);
$('eof').addEventListener('click', () => {
  terminal.closeLine();
  sendInput(new Uint8Array(0), true);
});
$('clear').addEventListener('click', () => terminal.clear());
$('copy').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(terminal.text);
    say('the output is copied');
  } catch {
    say('this page may not use the clipboard: select the console and copy, or download');
  }
});
$('download').addEventListener('click', () => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([terminal.text], { type: 'text/plain' }));
  a.download = 'output.txt';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  say('the output is downloaded as output.txt');
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    run();
  } else if (e.key === 'F8' && !e.ctrlKey && !e.metaKey && !e.altKey) {
    e.preventDefault();
    toDiagnostic(!e.shiftKey);
  }
});

// ---- the stepper ----

const stepper = $('stepper');
// { text, placer, events, stops, stop, replay, more, done, waiting, stderr, echo, target }
let stepping = null;

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k.startsWith('aria-') || k === 'role' || k.startsWith('data-')) e.setAttribute(k, v);
    else e[k] = v;
  }
  e.append(...children);
  return e;
}

// The stepper's parts, made once.
const parts = (() => {
  const button = (text, fn) => element('button', { type: 'button', textContent: text, onclick: fn });
  const by = element('select', { 'aria-label': 'Step by' },
    new Option('a statement', 'statement'), new Option('an expression', 'expression'), new Option('a symbol', 'symbol'));
  by.value = 'expression';
  const slider = element('input', { type: 'range', min: 0, max: 0, value: 0, 'aria-label': 'Steps' });
  const now = element('p', { className: 'now', role: 'status', 'aria-live': 'polite', 'data-testid': 'step-now' });
  const note = element('p', { className: 'note', 'data-testid': 'step-note' });
  const stack = element('ol', { className: 'stack', 'aria-label': 'Call stack' });
  const variables = element('table', { className: 'variables', 'aria-label': 'Variables' },
    element('thead', {}, element('tr', {}, element('th', { textContent: 'Index' }), element('th', { textContent: 'Name' }),
      element('th', { textContent: 'Value' }))), element('tbody'));
  // The step's own line says when the group value changes: the value alone is not announced.
  const group = element('output', { 'aria-label': 'Group value', 'aria-live': 'off', 'data-testid': 'group-value' });
  const output = element('div', { className: 'stepOutput', role: 'region', 'aria-label': 'Output up to this step',
    tabIndex: 0 });
  const tree = element('ul', { className: 'tree', 'aria-label': 'Parse tree', tabIndex: 0 });
  // The grammar's rules, the one of the routine being walked marked; each
  // diagram is told by its rule's text.
  const rules = new Map(kGrammar.map((r) => {
    const figure = element('figure', { 'data-rule': r.name }, element('figcaption', {}, element('code', { textContent: r.text })));
    figure.insertAdjacentHTML('beforeend', r.svg);
    figure.querySelector('svg')?.setAttribute('aria-hidden', 'true');
    return [r.name, figure];
  }));
  const grammar = element('section', { className: 'grammar', 'aria-label': 'Grammar', tabIndex: 0 }, ...rules.values());
  stepper.append(
    element('h2', { id: 'stepper-title', textContent: 'Step through the run' }),
    element('div', { className: 'buttons' }, button('To start', () => goStep(0)), button('Back', () => stepBy(-1)),
      button('Step forward', () => stepBy(1)), button('To end', () => goStep(Infinity)),
      element('label', {}, 'Step by ', by), button('Close', () => closeStepper(true))),
    slider, now, note,
    element('div', { className: 'state' },
      element('div', {}, element('h3', { textContent: 'Call stack' }), stack),
      element('div', {}, element('h3', { textContent: 'Variables' }), variables,
        element('p', {}, 'Group value: ', group))),
    element('h3', { textContent: 'Output up to this step' }), output,
    element('details', { className: 'treeBox' }, element('summary', { textContent: 'Parse tree' }), tree),
    element('details', { className: 'grammarBox' }, element('summary', { textContent: 'Grammar' }), grammar));
  stepper.setAttribute('aria-labelledby', 'stepper-title');
  stepper.removeAttribute('aria-label');
  stepper.tabIndex = -1;
  by.addEventListener('change', () => {
    if (!stepping) return;
    const event = stepping.stops[stepping.stop] ?? 0;
    stepping.stops = stopsOf(stepping.events, by.value);
    const stop = stepping.stops.findIndex((i) => i >= event);
    goStep(stop < 0 ? stepping.stops.length - 1 : stop);
  });
  slider.addEventListener('input', () => goStep(Number(slider.value)));
  // The arrow keys step while the stepper has focus; the slider, the menu
  // and the input line keep their own.
  stepper.addEventListener('keydown', (e) => {
    if (e.target === slider || e.target === by || e.target.tagName === 'INPUT' || e.ctrlKey || e.metaKey || e.altKey) return;
    const moves = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
    if (e.key in moves) stepBy(moves[e.key]);
    else if (e.key === 'Home') goStep(0);
    else if (e.key === 'End') goStep(Infinity);
    else return;
    e.preventDefault();
  });
  return { by, slider, now, note, stack, variables, group, output, tree, rules };
})();

// While a walk goes on, the Output box holds the whole run, collapsed: at a
// step, nothing of a later step shows on the page.
const held = $('held');
const showHeld = held.querySelector('button');
showHeld.addEventListener('click', () => {
  const open = showHeld.getAttribute('aria-expanded') !== 'true';
  showHeld.setAttribute('aria-expanded', String(open));
  showHeld.textContent = open ? 'Hide the whole run' : 'Show the whole run';
  document.body.classList.toggle('heldOpen', open);
});

// A walk opened by a link goes to its step (counted from 1) once the events reach it.
function openStepper(text, at = null) {
  if (at) parts.by.value = at.by;
  stepping = { text, placer: new Placer(text), events: [], stops: [], stop: -1, replay: null, more: 0, done: false,
    waiting: false, stderr: '', target: at ? at.step - 1 : null };
  stepping.replay = new Replay(stepping.events);
  stepper.hidden = false;
  held.hidden = false;
  showHeld.setAttribute('aria-expanded', 'false');
  showHeld.textContent = 'Show the whole run';
  document.body.classList.remove('heldOpen');
  document.body.classList.add('stepping');
  parts.note.textContent = '';
  written.clear();
  draw();
}

function closeStepper(byHand = false) {
  if (!stepping) return;
  if (byHand && running()) stop();
  stepping = null;
  stepper.hidden = true;
  held.hidden = true;
  document.body.classList.remove('stepping', 'heldOpen');
  editor.dispatch({ effects: setStepMark.of(null) });
  if (byHand) $('step').focus();
}

// Events as the worker sends them; the first time, the walk goes to its
// first stop, or to the step a link names once the events reach it.
function traced(events, more, done = false, status = null) {
  if (!stepping || stepping.done) return;
  const s = stepping;
  const first = s.events.length === 0;
  s.placer.place(events);
  const from = s.events.length;
  for (const e of events) s.events.push(e);
  // Events come only once the run goes on: a read that waited has its input.
  if (events.length > 0) s.waiting = false;
  s.more = more ?? s.more;
  if (done) {
    const end = s.events[s.events.length - 1];
    if (end?.event === 'end' && status !== 0) {
      end.stderr = s.stderr;
      end.limit = limitOf(s);
    }
    if (s.more > 0) {
      s.events.push({ event: 'cut', more: s.more, held: kStepCap });
      parts.note.textContent = `this run has ${s.events.length - 1 + s.more} events: the stepper holds the first ${kStepCap}`;
    } else if (!s.events.some((e) => e.event === 'trace')) {
      parts.note.textContent = 'this build of tiny16 gives no trace of a run';
    }
  }
  stopsOf(s.events, parts.by.value, s.stops, from);
  s.done = done;
  if (s.target !== null && (s.stops.length > s.target || done)) {
    const k = s.target;
    s.target = null;
    goStep(k);
  } else if (first && s.events.length > 0 && s.target === null) goStep(0);
  else draw();
}

function stepBy(k) {
  if (!stepping) return;
  goStep(Math.max(0, stepping.stop + k));
}

function goStep(k) {
  if (!stepping || stepping.stops.length === 0) return;
  stepping.stop = Math.min(k, stepping.stops.length - 1);
  draw(true);
}

// The line that answers a read, in the stepper's output after the prompt.
function askInStepper(prompt) {
  const line = element('input', { type: 'text', inputMode: 'numeric', autocomplete: 'off', spellcheck: false,
    placeholder: 'a number, then Enter', 'aria-label': prompt.trim() || 'standard input', 'data-testid': 'stdin' });
  line.enterKeyHint = 'send';
  line.addEventListener('keydown', (e) => {
    const eof = e.key === 'd' && e.ctrlKey && !e.altKey && !e.metaKey;
    if (e.key !== 'Enter' && !eof) return;
    e.preventDefault();
    const s = stepping;
    if (!s) return;
    const typed = line.value + (eof ? '' : '\n');
    // What was typed shows after the prompt, as the console echoes it.
    s.echo = { at: s.events.length, text: typed };
    s.waiting = false;
    line.remove();
    say('running');
    terminal.write(typed, 'echo');
    sendInput(encoder.encode(typed), eof && typed === '');
    stepper.focus({ preventScroll: true });
  });
  return line;
}

// The echo of a typed line goes with the first read after it was typed.
function placeEcho(s) {
  if (!s.echo) return;
  for (let i = s.echo.at; i < s.events.length; ++i) {
    if (s.events[i].event === 'input') {
      s.events[i].echo = s.echo.text;
      s.echo = null;
      return;
    }
  }
}

// The output up to the step, in blocks of a few dozen lines: a step
// appends to the last block or cuts back the last few, and what stands
// before them is neither set anew nor laid out again.
const kBlockLines = 64;
const written = {
  blocks: [],  // { node, text: Text, lines }
  length: 0,
  clear() {
    parts.output.replaceChildren();
    this.blocks = [];
    this.length = 0;
  },
  last() {
    const b = this.blocks[this.blocks.length - 1];
    if (b && b.lines < kBlockLines) return b;
    const text = document.createTextNode('');
    const node = element('div', {}, text);
    parts.output.append(node);
    const fresh = { node, text, lines: 0, start: this.length };
    this.blocks.push(fresh);
    return fresh;
  },
  append(more) {
    let at = 0;
    while (at < more.length) {
      const b = this.last();
      let end = at;
      while (b.lines < kBlockLines) {
        const nl = more.indexOf('\n', end);
        if (nl < 0) {
          end = more.length;
          break;
        }
        end = nl + 1;
        b.lines += 1;
      }
      b.text.appendData(more.slice(at, end));
      this.length += end - at;
      at = end;
    }
  },
  cut(length) {
    while (this.blocks.length > 0 && this.blocks[this.blocks.length - 1].start >= length) {
      this.blocks.pop().node.remove();
    }
    const b = this.blocks[this.blocks.length - 1];
    if (b && b.start + b.text.length > length) {
      b.text.deleteData(length - b.start, b.start + b.text.length - length);
      b.lines = (b.text.data.match(/\n/g) || []).length;
    }
    this.length = Math.min(this.length, length);
  },
  // The text shown becomes text, which runs on from or back into what is shown.
  show(text) {
    if (text.length < this.length || (text.length > 0 && this.length > 0 && text[this.length - 1] !== this.tail())) {
      this.cut(text.length);
    }
    if (text.length > this.length) this.append(text.slice(this.length));
  },
  tail() {
    const b = this.blocks[this.blocks.length - 1];
    return b ? b.text.data[b.text.length - 1] : '';
  },
  input() {
    return this.last();
  },
};


function drawTree(s, index) {
  if (!parts.tree.closest('details').open) return;
  // Of a routine's children the last few show, with how many came before:
  // the tree of a long run stays as small as the walk is deep.
  const kShown = 12;
  const list = (children) => {
    const items = children.slice(-kShown).map(item);
    if (children.length > kShown) items.unshift(element('li', { className: 'earlier', textContent: `${children.length - kShown} earlier` }));
    return items;
  };
  const item = (n) => {
    const li = element('li', { textContent: `${n.rule}${n.open ? '' : n.value === undefined ? ', left' : ` = ${n.value}`}` });
    if (n.children.length) li.append(element('ul', {}, ...list(n.children)));
    return li;
  };
  parts.tree.replaceChildren(...list(treeOf(s.events, index)));
}

// The step's state, on the page and in the editor.
function draw(moved = false) {
  const s = stepping;
  if (!s) return;
  placeEcho(s);
  const n = s.stops.length;
  parts.slider.max = Math.max(0, n - 1);
  parts.slider.value = Math.max(0, s.stop);
  parts.slider.disabled = n === 0;
  if (s.stop < 0 || n === 0) {
    parts.now.textContent = s.done ? 'the run gave no steps' : 'the run starts';
    parts.now.dataset.line = '';
    return;
  }
  const index = s.stops[s.stop];
  const r = s.replay.to(index);
  const event = s.events[index];
  const last = s.stop === n - 1;
  const waiting = !s.done && last ? (s.waiting ? ' (the run waits for input)' : ' (the run goes on)') : '';
  // What is written between backticks stands as code.
  const line = `Step ${s.stop + 1} of ${n}${waiting}: ${describe(event)}`;
  if (parts.now.dataset.line !== line) {
    parts.now.dataset.line = line;
    parts.now.replaceChildren(...pieces(line).map(([t, isCode]) => (isCode ? element('code', { textContent: t })
      : document.createTextNode(t))));
  }
  parts.now.title = event.event === 'symbol' ? event.symbol : '';
  parts.slider.setAttribute('aria-valuetext', `step ${s.stop + 1} of ${n}: ${describe(event).replace(/`/g, '')}`);
  parts.stack.replaceChildren(...r.frames.map((f) => {
    const value = f.value === null ? '' : `, value so far ${f.value}`;
    const about = kRoutines[f.rule] ?? '';
    return element('li', { tabIndex: 0, title: about },
      `${f.rule}${value}${f.waits ? `, waits on ${f.waits}` : ''}`, element('span', { className: 'about', textContent: about }));
  }));
  const rows = [...r.variables.entries()].sort((a, b) => a[0] - b[0]).map(([i, v]) => {
    const changed = i === r.changed && ['assign', 'input'].includes(event.event);
    return element('tr', { className: changed ? 'changed' : '' }, element('td', { textContent: String(i) }),
      element('td', { textContent: v.name }), element('td', { textContent: changed ? `${v.value} (just changed)` : String(v.value) }));
  });
  parts.variables.tBodies[0].replaceChildren(...rows);
  parts.group.textContent = String(r.group);
  parts.group.classList.toggle('changed', ['group', 'readback'].includes(event.event) || event.readsBack !== undefined);
  // At the read, the run waits: the prompt and its input line after the output.
  const asking = stepper.querySelector('[data-testid="stdin"]');
  if (s.waiting && last) {
    // The read's name is the last symbol the run has read, past the step.
    let name = null;
    for (let i = s.events.length - 1; i >= 0 && i >= s.events.length - 4 && !name; --i) {
      if (s.events[i].symbol === 'SID') name = s.events[i];
    }
    // A trace of version 2 has the prompt's own bytes among the events past the step.
    const prompt = r.version >= 2
      ? s.events.slice(index + 1).filter((e) => e.event === 'output').map((e) => e.text ?? '').join('')
      : name ? `INPUT ${name.name}[${name.index}] : ` : '';
    written.show(r.output + prompt);
    if (!asking) {
      const input = askInStepper(prompt || 'standard input');
      written.input().node.append(input);
      input.focus({ preventScroll: true });
    }
  } else {
    asking?.remove();
    written.show(r.output);
  }
  drawTree(s, index);
  const walked = r.frames[r.frames.length - 1]?.rule;
  for (const [name, figure] of parts.rules) {
    if (name === walked) figure.setAttribute('aria-current', 'true');
    else figure.removeAttribute('aria-current');
  }
  const symbol = r.symbol && r.symbol.from >= 0 ? { from: r.symbol.from, to: r.symbol.to } : null;
  const focus = r.span ?? symbol;
  editor.dispatch({ effects: setStepMark.of({ span: r.span, symbol }),
    ...(moved && focus && focus.from <= editor.state.doc.length ? { selection: { anchor: focus.from } } : {}) });
  // The editor scrolls to the step; the page stays where the learner steps.
  if (moved && focus && focus.from <= editor.state.doc.length) {
    const block = editor.lineBlockAt(focus.from);
    const box = editor.scrollDOM;
    if (block.top < box.scrollTop || block.bottom > box.scrollTop + box.clientHeight) {
      box.scrollTop = Math.max(0, block.top - box.clientHeight / 3);
    }
  }
}
parts.tree.closest('details').addEventListener('toggle', () => stepping && drawTree(stepping, stepping.stops[stepping.stop] ?? 0));

// Step: the first press walks through a run of the program, the next ones go on.
$('step').addEventListener('click', () => {
  if (stepping) stepBy(1);
  else {
    run({ trace: true });
    stepper.focus({ preventScroll: true });
  }
});

// ---- the kept program, examples and links ----

function kept(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// "Your programs": every program typed on this page, in any tab, newest
// first, so that none is lost by opening a link, by a second tab or by
// closing one. Each tab's program has an entry of its own that follows the
// typing; loading another program starts the next, and the last stays.
const tab = Math.random().toString(36).slice(2);
let draft = 0;
const yours = $('programs');

function programs() {
  try {
    const list = JSON.parse(localStorage.getItem(kKept.programs) ?? '[]');
    return Array.isArray(list) ? list.filter((p) => typeof p?.text === 'string') : [];
  } catch {
    return [];
  }
}

function keepProgram(text) {
  if (text.trim() === '' || text === kDefault) return;
  const id = `${tab}:${draft}`;
  const list = [{ id, text, at: Date.now() }, ...programs().filter((p) => p.id !== id && p.text !== text)];
  try {
    localStorage.setItem(kKept.programs, JSON.stringify(list.slice(0, kProgramsCap)));
  } catch {
    // No storage for this page: nothing is kept.
  }
  listPrograms();
}

function listPrograms() {
  const list = programs();
  const when = (at) => new Date(at).toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' });
  yours.replaceChildren(new Option(list.length ? 'choose…' : 'none yet', ''), ...list.map((p) => {
    const first = p.text.replace(/^\ufeff/, '').split('\n').find((l) => l.trim() !== '') ?? '';
    const lines = p.text.split('\n').length;
    return new Option(`${first.trim().slice(0, 40)} (${lines} line${lines === 1 ? '' : 's'}, ${when(p.at)})`, p.id);
  }));
}
yours.addEventListener('change', () => {
  const chosen = programs().find((p) => p.id === yours.value);
  yours.value = '';
  if (!chosen) return;
  if (running()) stop();
  load(chosen.text);
  keepNow();
  say('your program is back in the editor');
});
// Another tab's programs, as it keeps them.
addEventListener('storage', (e) => {
  if (e.key === kKept.programs || e.key === null) listPrograms();
});

let keepTimer = 0;
function keepNow() {
  clearTimeout(keepTimer);
  keepTimer = 0;
  const text = editor.state.doc.toString();
  try {
    localStorage.setItem(kKept.program, text);
    localStorage.setItem(kKept.input, inputAhead.value);
  } catch {
    // No storage for this page: nothing is kept.
  }
  if (text !== baseline) keepProgram(text);
}
function keepSoon() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keepNow, 250);
}
inputAhead.addEventListener('input', keepSoon);
addEventListener('pagehide', keepNow);
document.addEventListener('visibilitychange', () => document.visibilityState === 'hidden' && keepNow());

function showAhead() {
  if (inputAhead.value !== '') inputAhead.closest('details').open = true;
}

// What the editor held when it was last loaded or shared: text that differs
// is the learner's own, which a link opened later does not replace unasked.
let baseline = '';
let loading = false;
let fromKept = false;  // the editor holds the program kept when the page opened, unchanged
function load(text) {
  // The program that goes is kept among yours where it was typed here, or kept from before.
  const going = editor.state.doc.toString();
  if (going !== baseline || fromKept) keepProgram(going);
  fromKept = false;
  draft += 1;
  loading = true;
  setSource(text);
  loading = false;
  baseline = text;
}

// The first edit of a program that a link holds drops the link from the
// address bar, so that a reload brings back the kept program, edits and all.
function edited() {
  if (loading || editor.state.doc.toString() === baseline) return;
  if (isLink(location.hash)) {
    window.history.replaceState(window.history.state, '', `${location.pathname}${location.search}`);
    opened = '';
  }
}

const examples = $('examples');
(window.tiny16Examples ? Promise.resolve(window.tiny16Examples) : fetch('examples.json').then((r) => r.json())).then((list) => {
  for (const e of list) examples.append(new Option(e.about ? `${e.name}: ${e.about}` : e.name, e.source));
}).catch(() => {});
examples.addEventListener('change', () => {
  if (examples.value === '') return;
  if (running()) stop();
  load(examples.value);
  inputAhead.value = '';
  keepNow();
  say(`example ${examples.selectedOptions[0].textContent}`);
});

$('share').addEventListener('click', async () => {
  const text = editor.state.doc.toString();
  // While stepping, the link opens the walk at this step.
  const at = stepping && stepping.stop >= 0 ? { step: stepping.stop + 1, by: parts.by.value } : null;
  const hash = await packLink(text, inputAhead.value, at);
  const link = `${location.origin}${location.pathname}${location.search}${hash}`;
  if (link.length > kLinkCap) {
    say(`the program is too long to share as a link (${link.length} characters; at most ${kLinkCap})`);
    return;
  }
  opened = hash;
  baseline = text;
  window.history.pushState(null, '', link);
  say('the link to this program is in the address bar');
  try {
    await navigator.clipboard.writeText(link);
    say('the link to this program is copied');
  } catch {
    // No clipboard for this page: the address bar has the link.
  }
});

let opened = '';  // the fragment whose program is in the editor
const ask = $('ask');

function putLinked(program, input, at) {
  if (running()) stop();
  load(program);
  inputAhead.value = input;
  showAhead();
  keepNow();
  say('the program of the link is loaded');
  if (at) {
    run({ trace: true, at });
    stepper.focus({ preventScroll: true });
  }
}

// The program a link names, or the kept one when the link is damaged; where
// the editor holds edits of its own, the page asks first.
async function openLink() {
  const hash = location.hash;
  if (!isLink(hash) || hash === opened) return false;
  opened = hash;
  ask.hidden = true;
  try {
    const { program, input, at } = await unpackLink(hash, kSourceCap);
    const text = editor.state.doc.toString();
    if (text === program || text === baseline || !document.body.dataset.ready) {
      putLinked(program, input, at);
      return true;
    }
    say('');
    ask.hidden = false;
    ask.querySelector('.open').onclick = () => {
      ask.hidden = true;
      putLinked(program, input, at);
      if (!at) editor.focus();
    };
    ask.querySelector('.keep').onclick = () => {
      ask.hidden = true;
      // The address bar then names no program, as the editor holds its own.
      window.history.replaceState(window.history.state, '', `${location.pathname}${location.search}`);
      opened = '';
      say('the editor keeps your program');
      editor.focus();
    };
    ask.querySelector('.open').focus();
  } catch (e) {
    if (!(e instanceof LinkError)) throw e;
    say(`${e.message}; the editor keeps the last program`);
  }
  return true;
}

addEventListener('hashchange', () => openLink());
addEventListener('popstate', () => openLink());

// On a reload the kept program comes back, whatever the address bar names.
const reloaded = performance.getEntriesByType?.('navigation')?.[0]?.type === 'reload';
listPrograms();
load(kept(kKept.program) ?? kDefault);
fromKept = kept(kKept.program) !== null;
inputAhead.value = kept(kKept.input) ?? '';
showAhead();
if (reloaded && kept(kKept.program) !== null) opened = location.hash;
openLink().finally(() => {
  listDiagnostics(editor.state);
  document.body.dataset.ready = 'yes';
});
