// SPDX-License-Identifier: MIT
// The playground: an editor, a console that answers input statements, and
// the status of the last run. Each run has a worker of its own (worker.js).
import { defaultKeymap, history as editHistory, historyKeymap, insertNewline } from '@codemirror/commands';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, highlightSpecialChars, keymap, lineNumbers } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { tiny16Language } from './mode.js';

const kSourceCap = 1 << 20;    // bytes of a source that the page runs
const kOutputCap = 1 << 20;    // characters the console keeps of one run
const kLinkCap = 8000;         // characters of a shared link
const kMeanings = {
  0: 'ran to its end',
  1: 'wrong start',
  2: 'the source or the output failed',
  3: 'divide error',
  4: 'a limit was exceeded',
};

const $ = (id) => document.querySelector(`[data-testid="${id}"]`);
const consoleBox = $('console');
const statusLine = $('status');
const encoder = new TextEncoder();

// ---- the editor ----

const markPlace = StateEffect.define();
const placeMark = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    for (const e of tr.effects) if (e.is(markPlace)) return e.value;
    return tr.docChanged ? Decoration.none : marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

const highlighting = HighlightStyle.define([
  { tag: tags.comment, class: 'tok-comment' },
  { tag: tags.keyword, class: 'tok-keyword' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.variableName, class: 'tok-name' },
  { tag: tags.operator, class: 'tok-operator' },
  { tag: tags.meta, class: 'tok-end' },
  { tag: tags.invalid, class: 'tok-unknown' },
]);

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
      highlightSpecialChars(),
      tiny16Language,
      syntaxHighlighting(highlighting),
      placeMark,
      keymap.of([
        { key: 'Mod-Enter', run: () => (run(), true) },
        { key: 'Enter', run: insertNewline },
        ...defaultKeymap,
        ...historyKeymap,
      ]),
      EditorView.contentAttributes.of({ 'aria-label': 'program' }),
    ],
  }),
});

function setSource(text) {
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

// The place of a message, line and column as tiny16 counts them over the
// source's bytes (a tab to the next multiple of 8, a CR no column), in the editor.
function markAt(line, column) {
  if (line < 1 || line > editor.state.doc.lines) return;
  const l = editor.state.doc.line(line);
  let col = 1;
  let at = l.from;
  for (const ch of l.text) {
    if (col >= column) break;
    const bytes = encoder.encode(ch).length;
    col = ch === '\t' ? Math.floor((col - 1) / 8) * 8 + 9 : ch === '\r' ? col : col + bytes;
    at += ch.length;
  }
  const to = Math.min(at + 1, l.to);
  const marks = Decoration.set(at < to ? [Decoration.mark({ class: 'place' }).range(at, to)] : []);
  editor.dispatch({ effects: markPlace.of(marks), selection: { anchor: at }, scrollIntoView: true });
}

// ---- the console ----

let kept = 0;  // characters shown of this run
let cut = 0;   // characters not shown

function show(text, kind) {
  if (kept + text.length > kOutputCap) {
    cut += kept + text.length - kOutputCap;
    text = text.slice(0, Math.max(0, kOutputCap - kept));
  }
  kept += text.length;
  if (text === '') return;
  const last = consoleBox.lastElementChild;
  if (last && last.classList.contains(kind) && !last.isContentEditable) last.textContent += text;
  else {
    const span = document.createElement('span');
    span.className = kind;
    span.textContent = text;
    consoleBox.append(span);
  }
  consoleBox.scrollTop = consoleBox.scrollHeight;
}

const latin1 = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');

// ---- a run ----

let worker = null;
let shown = '';  // the output of this run, for the closing pause and the messages
let errors = '';
let stdinBox = null;

function finish(text) {
  if (stdinBox) stdinBox.remove();
  stdinBox = null;
  worker?.terminate();
  worker = null;
  statusLine.textContent = text;
  $('stop').disabled = true;
  $('eof').disabled = true;
  $('run').disabled = false;
}

function sendInput(bytes, end) {
  worker?.postMessage({ type: 'input', bytes, end });
}

// A line typed at the prompt goes in with its newline, echoed as a terminal does.
function askForInput() {
  if (stdinBox) return;
  stdinBox = document.createElement('input');
  stdinBox.type = 'text';
  stdinBox.dataset.testid = 'stdin';
  stdinBox.setAttribute('aria-label', 'input');
  stdinBox.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const line = stdinBox.value;
    stdinBox.remove();
    stdinBox = null;
    show(`${line}\n`, 'echo');
    sendInput(encoder.encode(`${line}\n`), false);
  });
  consoleBox.append(stdinBox);
  stdinBox.focus();
}

function run() {
  if (worker) return;
  const source = encoder.encode(editor.state.doc.toString());
  consoleBox.textContent = '';
  editor.dispatch({ effects: markPlace.of(Decoration.none) });
  kept = cut = 0;
  shown = errors = '';
  if (source.length > kSourceCap) {
    statusLine.textContent = `the program is too long to run here (${source.length} bytes; at most ${kSourceCap})`;
    return;
  }
  statusLine.textContent = 'running';
  $('run').disabled = true;
  $('stop').disabled = false;
  $('eof').disabled = false;
  worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'output') {
      const text = latin1(m.bytes);
      if (m.fd === 1) shown += text;
      else errors += text;
      show(text, m.fd === 1 ? 'out' : 'err');
    } else if (m.type === 'waiting') {
      // After STOP and its two empty lines the page does not hold the console.
      if (shown.endsWith('STOP\n\n\n')) sendInput(new Uint8Array(0), true);
      else askForInput();
    } else if (m.type === 'done') {
      if (cut > 0) show(`\n[${cut} more characters of output were cut]\n`, 'note');
      let text = `exit status ${m.status}: ${kMeanings[m.status] ?? 'unknown'}`;
      const place = /^tiny16:program\.t16:(\d+):(\d+): (.*)/.exec(errors);
      if (m.status === 4 && place) {
        text += `: ${place[3]}`;
        markAt(Number(place[1]), Number(place[2]));
      }
      finish(text);
    } else if (m.type === 'failed') {
      finish(`the run failed: ${m.text}`);
    }
  };
  worker.onerror = (e) => finish(`the run failed: ${e.message}`);
  worker.postMessage({ type: 'run', source, stdin: new Uint8Array(0), stdinEnded: false });
}

$('run').addEventListener('click', run);
$('stop').addEventListener('click', () => worker && finish('stopped'));
$('eof').addEventListener('click', () => {
  if (stdinBox) stdinBox.remove();
  stdinBox = null;
  sendInput(new Uint8Array(0), true);
});

// ---- examples and links ----

const examples = $('examples');
fetch('examples.json').then((r) => r.json()).then((list) => {
  for (const e of list) examples.append(new Option(e.name, e.source));
});
examples.addEventListener('change', () => {
  if (examples.value !== '') setSource(examples.value);
});

function base64url(bytes) {
  return btoa(latin1(bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

async function pipe(bytes, stream) {
  return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}

$('share').addEventListener('click', async () => {
  const packed = await pipe(encoder.encode(editor.state.doc.toString()), new CompressionStream('deflate-raw'));
  const link = `${location.origin}${location.pathname}#p=${base64url(packed)}`;
  if (link.length > kLinkCap) {
    statusLine.textContent = `the program is too long to share as a link (${link.length} characters; at most ${kLinkCap})`;
    return;
  }
  window.history.replaceState(null, '', link);
  statusLine.textContent = 'the link to this program is in the address bar';
  try {
    await navigator.clipboard.writeText(link);
    statusLine.textContent = 'the link to this program is copied';
  } catch {
    // No clipboard for this page: the address bar has the link.
  }
});

async function openLink() {
  const m = /^#p=([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!m) return false;
  const text = atob(m[1].replace(/-/g, '+').replace(/_/g, '/'));
  const packed = Uint8Array.from(text, (c) => c.charCodeAt(0));
  setSource(new TextDecoder().decode(await pipe(packed, new DecompressionStream('deflate-raw'))));
  return true;
}

openLink().then((opened) => {
  if (!opened) setSource("'sum of two numbers'\ninput a; input b;\nc = (a + b) * 2;\nprint c - 1.\n");
  document.body.dataset.ready = 'yes';
});
