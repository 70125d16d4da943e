// SPDX-License-Identifier: MIT
// The playground: an editor whose program is read through for warnings as it
// is typed, a console that answers input statements, prepared input, the
// status of the last run, links and the kept program. Each run has a worker
// of its own (worker.js); the reading-through has one more that lives on.
import { defaultKeymap, history as editHistory, historyKeymap, insertNewline } from '@codemirror/commands';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { forEachDiagnostic, lintGutter, linter, setDiagnostics } from '@codemirror/lint';
import { EditorState } from '@codemirror/state';
import { EditorView, highlightSpecialChars, keymap, lineNumbers } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { Console } from './console.js';
import { isLink, LinkError, packLink, unpackLink } from './link.js';
import { tiny16Language } from './mode.js';
import { markEnd, offsetOf, placedMessages } from './places.js';

const kSourceCap = 1 << 20;    // bytes of a source that the page runs, and of a link's program
const kOutputCap = 1 << 20;    // characters the console keeps of one run
const kLinkCap = 8000;         // characters of a shared link
const kCheckDelay = 300;       // ms of quiet typing before the program is read through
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
const kKept = { program: 'tiny16.program', input: 'tiny16.input' };

const $ = (id) => document.querySelector(`[data-testid="${id}"]`);
const statusLine = $('status');
const inputAhead = $('input-ahead');
const encoder = new TextEncoder();
const terminal = new Console($('console'), kOutputCap);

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

// A carriage return and a byte order mark are part of the text, shown as
// quiet marks; other control characters stand out.
function specialChar(code, description, placeholder) {
  const s = document.createElement('span');
  const quiet = code === 0x0d || code === 0xfeff;
  s.className = quiet ? 'cm-quietChar' : 'cm-specialChar';
  s.textContent = code === 0x0d ? '\u21b5' : quiet ? '\u2022' : placeholder;
  s.title = code === 0x0d ? 'carriage return' : code === 0xfeff ? 'byte order mark' : description;
  return s;
}

// The messages of standard error that name a place, as the editor's diagnostics.
function diagnosticsOf(text, stderr) {
  const found = [];
  for (const m of placedMessages(stderr)) {
    const from = offsetOf(text, m.line, m.column);
    if (from < 0) continue;
    const kind = m.kind === 'note' ? 'note: ' : '';
    found.push({
      from,
      to: markEnd(text, from),
      severity: m.severity,
      source: `${m.line}:${m.column}`,
      message: `${kind}${m.text}${m.name ? ` [${m.name}]` : ''}`,
      markClass: m.severity === 'error' ? 'place' : undefined,
    });
  }
  return found;
}

// The reading-through: tiny16 --check in a worker that lives on, one
// source at a time, the latest one asked for.
let checker = null;
let checks = 0;
const checking = new Map();

function readThrough(bytes) {
  if (!checker) {
    checker = new Worker('worker.js');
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
    checking.set(id, resolve);
    checker.postMessage({ type: 'check', id, source: bytes });
  });
}

const lint = linter(async (view) => {
  const text = view.state.doc.toString();
  const bytes = encoder.encode(text);
  if (bytes.length > kSourceCap || running()) return [];
  const r = await readThrough(bytes);
  // A run of this same text since, with its divide error placed, says more.
  if (lastRun.text === text) return lastRun.diagnostics;
  if (r.failed !== undefined) return [];
  return diagnosticsOf(text, r.stderr);
}, { delay: kCheckDelay });

let lastRun = { text: null, diagnostics: [] };  // the marks of the last run that ended

// No brackets or quotes closed by themselves and no indenting: the editor
// holds exactly what was typed, carriage returns included.
const editor = new EditorView({
  parent: $('source'),
  state: EditorState.create({
    doc: '',
    extensions: [
      EditorState.lineSeparator.of('\n'),
      lineNumbers(),
      editHistory(),
      highlightSpecialChars({ render: specialChar, addSpecialChars: /\ufeff/ }),
      tiny16Language,
      syntaxHighlighting(highlighting),
      lint,
      lintGutter(),
      // The text that runs stays as it is until the run ends.
      EditorState.changeFilter.of(() => !running()),
      keymap.of([{ key: 'Enter', run: insertNewline }, ...defaultKeymap, ...historyKeymap]),
      EditorView.contentAttributes.of({ 'aria-label': 'program' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) keepSoon();
        if (update.transactions.length > 0) listDiagnostics(update.state);
      }),
    ],
  }),
});

function setSource(text) {
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

// The list under the editor: each warning and error, a button that goes to its place.
const problems = $('problems');
let listed = '';
function listDiagnostics(state) {
  const found = [];
  forEachDiagnostic(state, (d, from) => found.push([d, from]));
  const key = JSON.stringify(found.map(([d, from]) => [from, d.source, d.message]));
  if (key === listed) return;
  listed = key;
  const items = [];
  for (const [d, from] of found) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = d.severity;
    b.textContent = `${d.source} ${d.severity}: ${d.message.replace(/^note: /, '')}`;
    b.addEventListener('click', () => {
      editor.dispatch({ selection: { anchor: from }, scrollIntoView: true });
      editor.focus();
    });
    const li = document.createElement('li');
    li.append(b);
    items.push(li);
  }
  problems.replaceChildren(...items);
  problems.hidden = items.length === 0;
}

// ---- a run ----

let worker = null;
let errors = [];     // standard error of this run, all of it, for the marks
let stdoutTail = '';  // the last characters of standard output, for the closing pause
let stderrLine = '';  // standard error not yet shown, up to its line end
let decoders = null;
let ranText = '';

const running = () => worker !== null;

function setRunning(on) {
  $('run').disabled = on;
  $('stop').disabled = !on;
  $('eof').disabled = !on;
  document.body.classList.toggle('running', on);
}

function finish(text, diagnostics) {
  terminal.closeLine();
  worker?.terminate();
  worker = null;
  say(text);
  setRunning(false);
  if (diagnostics) editor.dispatch(setDiagnostics(editor.state, diagnostics));
  editor.focus();
}

function sendInput(bytes, end) {
  worker?.postMessage({ type: 'input', bytes, end });
}

// Warnings and notes go to the marks and the list, not the console: the
// console shows what a run without them shows.
const kMarkOnly = /^program\.t16:\d+:\d+: (warning|note): /;

function showError(text, last) {
  stderrLine += text;
  const end = last ? stderrLine.length : stderrLine.lastIndexOf('\n') + 1;
  const lines = stderrLine.slice(0, end).split(/(?<=\n)/);
  stderrLine = stderrLine.slice(end);
  for (const line of lines) if (line !== '' && !kMarkOnly.test(line)) terminal.write(line, 'err');
}

function joined(pieces) {
  const all = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

function ended(status) {
  terminal.write(decoders[1].decode(), 'out');
  showError(decoders[2].decode(), true);
  const text = ranText;
  const stderr = new TextDecoder().decode(joined(errors));
  const found = diagnosticsOf(text, stderr);
  terminal.whenShown(() => {
    if (terminal.cut > 0) {
      terminal.note(`[${terminal.cut} more characters of output were cut: the console keeps the first ${kOutputCap}]`);
    }
    let line = `exit status ${status}: ${kMeanings[status] ?? 'unknown'}`;
    const limit = placedMessages(stderr).find((m) => m.kind === 'limit');
    if (status === 4 && limit) line += `: ${limit.text}`;
    lastRun = { text, diagnostics: found };
    finish(line, found);
    const place = found.find((d) => d.severity === 'error');
    if (place) editor.dispatch({ selection: { anchor: place.from }, scrollIntoView: true });
  });
}

function run() {
  if (worker) return;
  ranText = editor.state.doc.toString();
  const source = encoder.encode(ranText);
  terminal.clear();
  errors = [];
  stdoutTail = stderrLine = '';
  decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
  if (source.length > kSourceCap) {
    say(`the program is too long to run here (${source.length} bytes; at most ${kSourceCap})`);
    return;
  }
  say('running');
  worker = new Worker('worker.js');
  setRunning(true);
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'output') {
      const text = decoders[m.fd].decode(m.bytes, { stream: true });
      if (m.fd === 1) {
        stdoutTail = (stdoutTail + text).slice(-7);
        terminal.write(text, 'out');
      } else {
        errors.push(m.bytes);
        showError(text, false);
      }
    } else if (m.type === 'waiting') {
      // After STOP and its two empty lines the page does not hold the console.
      if (stdoutTail === 'STOP\n\n\n') sendInput(new Uint8Array(0), true);
      else {
        say('running: the program waits for input at the prompt');
        terminal.ask((text, end) => {
          say('running');
          sendInput(encoder.encode(text), end);
        });
      }
    } else if (m.type === 'done') {
      ended(m.status);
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
  // input; without it, the console asks at each read.
  const stdin = encoder.encode(inputAhead.value);
  worker.postMessage({ type: 'run', source, args: kRunArgs, stdin, stdinEnded: stdin.length > 0 });
}

function stop() {
  if (!worker) return;
  finish('stopped');
}

$('run').addEventListener('click', run);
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
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    run();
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

let keepTimer = 0;
function keepNow() {
  clearTimeout(keepTimer);
  keepTimer = 0;
  try {
    localStorage.setItem(kKept.program, editor.state.doc.toString());
    localStorage.setItem(kKept.input, inputAhead.value);
  } catch {
    // No storage for this page: nothing is kept.
  }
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

const examples = $('examples');
fetch('examples.json').then((r) => r.json()).then((list) => {
  for (const e of list) examples.append(new Option(e.about ? `${e.name}: ${e.about}` : e.name, e.source));
}).catch(() => {});
examples.addEventListener('change', () => {
  if (examples.value === '') return;
  setSource(examples.value);
  inputAhead.value = '';
  keepNow();
  say(`example ${examples.selectedOptions[0].textContent}`);
});

$('share').addEventListener('click', async () => {
  const hash = await packLink(editor.state.doc.toString(), inputAhead.value);
  const link = `${location.origin}${location.pathname}${hash}`;
  if (link.length > kLinkCap) {
    say(`the program is too long to share as a link (${link.length} characters; at most ${kLinkCap})`);
    return;
  }
  opened = hash;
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

// The program a link names, or the kept one when the link is damaged.
async function openLink() {
  const hash = location.hash;
  if (!isLink(hash) || hash === opened) return false;
  opened = hash;
  try {
    const { program, input } = await unpackLink(hash, kSourceCap);
    if (running()) stop();
    setSource(program);
    inputAhead.value = input;
    showAhead();
    keepNow();
    say('the program of the link is loaded');
  } catch (e) {
    if (!(e instanceof LinkError)) throw e;
    say(`${e.message}; the editor keeps the last program`);
  }
  return true;
}

addEventListener('hashchange', () => openLink());
addEventListener('popstate', () => openLink());

setSource(kept(kKept.program) ?? kDefault);
inputAhead.value = kept(kKept.input) ?? '';
showAhead();
openLink().finally(() => {
  listDiagnostics(editor.state);
  document.body.dataset.ready = 'yes';
});
