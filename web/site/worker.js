// SPDX-License-Identifier: MIT
// tiny16 in a worker. A run has a worker of its own: the page sends the
// source, its arguments and what is typed, and gets the output as it comes
// and the status at the end. A check worker lives on and reads one source
// after another with --check, standard input ended, and answers with what
// standard error holds. Every way a run can fail ends in a message to the
// page: "done" with the status, or "failed" with the reason. Output goes to
// the page in batches, a message holding many writes of both streams in their
// order; the places of warnings are turned into marks here, off the page's
// thread, and only the first kMarkCap of them travel.
// The single-file page gives tiny16.js, places.js and the wasm's bytes
// (tiny16Wasm) in the worker's own script.
if (typeof tiny16Wasm === 'undefined') importScripts('tiny16.js', 'places.js');

const kMarkCap = 1000;       // marks that the page is given of one run or check
const kBatchBytes = 1 << 16;  // output held before it goes to the page
const kBatchMs = 30;          // and the longest it is held

let input = new Uint8Array(0);  // typed and not yet read
let inputEnded = false;
let wake = null;  // the read waiting for more input
let compiled = null;  // the check worker's module, compiled once

function take(module, buf, n) {
  const k = Math.min(n, input.length);
  module.HEAPU8.set(input.subarray(0, k), buf);
  input = input.subarray(k);
  return k;
}

function append(bytes) {
  const more = new Uint8Array(input.length + bytes.length);
  more.set(input);
  more.set(bytes, input.length);
  input = more;
}

// One call of main with args over source; output(fd, bytes) gets what it writes.
async function runMain(source, args, output, waiting) {
  let failure = '';
  const module = {
    print() {},
    printErr(text) { failure += `${text}\n`; },
    onAbort(what) { failure += `${what}\n`; },
    async readInput(buf, n) {
      while (input.length === 0 && !inputEnded) {
        waiting();
        await new Promise((resolve) => { wake = resolve; });
        wake = null;
      }
      return take(module, buf, n);
    },
    writeOutput: output,
  };
  if (compiled) {
    module.instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance));
      return {};
    };
  }
  try {
    await createTiny16(module);
    module.FS.writeFile('/program.t16', source);
    const words = ['tiny16', ...args];
    const argv = module._malloc(4 * (words.length + 1));
    words.forEach((word, i) => {
      const at = module._malloc(word.length + 1);
      for (let k = 0; k < word.length; ++k) module.HEAPU8[at + k] = word.charCodeAt(k);
      module.HEAPU8[at + word.length] = 0;
      module.HEAPU32[(argv >> 2) + i] = at;
    });
    module.HEAPU32[(argv >> 2) + words.length] = 0;
    const status = await module.ccall('main', 'number', ['number', 'number'], [words.length, argv], { async: true });
    return { status };
  } catch (e) {
    if (e && e.name === 'ExitStatus') return { status: e.status };
    return { failed: String(failure.trim() || (e && e.message) || e) };
  }
}

// The marks of standard error in the text of source, as UTF-8 decodes it.
function marksIn(source, errors) {
  const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(source);
  return tiny16Places.marksOf(text, new TextDecoder().decode(joined(errors)), kMarkCap);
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

async function compile() {
  if (compiled) return;
  compiled = typeof tiny16Wasm === 'undefined' ? await WebAssembly.compileStreaming(fetch('tiny16.wasm'))
    : await WebAssembly.compile(tiny16Wasm);
}

async function check(message) {
  await compile();
  input = new Uint8Array(0);
  inputEnded = true;
  const errors = [];
  const r = await runMain(message.source, ['--check', 'program.t16'], (fd, bytes) => {
    if (fd === 2) errors.push(bytes);
  }, () => {});
  postMessage({ type: 'checked', id: message.id, ...marksIn(message.source, errors), ...r });
}

// Writes waiting to go to the page: [fd, bytes] with neighbours of one
// stream joined when they go.
let batch = [];
let batchBytes = 0;
let batchSince = 0;

// Trace events waiting to go, and how many a run has past the page's cap.
let events = [];
let eventsKept = 0;
let eventsMore = 0;

function flush() {
  if (events.length > 0) {
    postMessage({ type: 'trace', events, more: eventsMore });
    events = [];
  }
  if (batch.length === 0) return;
  const chunks = [];
  for (const [fd, bytes] of batch) {
    const last = chunks[chunks.length - 1];
    if (last && last[0] === fd) last[1].push(bytes);
    else chunks.push([fd, [bytes]]);
  }
  const out = chunks.map(([fd, parts]) => [fd, parts.length === 1 ? parts[0] : joined(parts)]);
  batch = [];
  batchBytes = 0;
  postMessage({ type: 'output', chunks: out }, out.map(([, bytes]) => bytes.buffer));
}

// Whether a line of standard error is a warning or a note, which the page
// shows as marks and not in its console.
const kMarkOnly = /^program\.t16:\d+:\d+: (warning|note): /;
const isMarkOnly = (line) => kMarkOnly.test(String.fromCharCode(...line.subarray(0, 48)));

function queue(fd, bytes) {
  if (batch.length === 0) batchSince = performance.now();
  batch.push([fd, bytes]);
  batchBytes += bytes.length;
  if (batchBytes >= kBatchBytes || performance.now() - batchSince >= kBatchMs) flush();
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'input') {
    append(message.bytes);
    if (message.end) inputEnded = true;
    if (wake) wake();
    return;
  }
  if (message.type === 'check') {
    try {
      await check(message);
    } catch (e) {
      postMessage({ type: 'checked', id: message.id, failed: String(e) });
    }
    return;
  }
  if (message.type !== 'run') return;
  if (typeof tiny16Wasm !== 'undefined') await compile();
  input = message.stdin || new Uint8Array(0);
  inputEnded = !!message.stdinEnded;
  // For the page, standard error is gathered for the marks, and its lines
  // of warnings and notes stay out of what goes to the console. In a walk
  // through a run its lines that begin with "{" are the trace's events, of
  // which the first message.trace are kept. A write may hold many lines, or
  // part of one.
  const errors = [];
  let open = [];  // the start of a line not yet ended
  const cap = message.trace || 0;
  const decoder = new TextDecoder();
  eventsKept = eventsMore = 0;
  const line = (bytes) => {
    if (cap && bytes[0] === 0x7b) {
      if (eventsKept < cap) {
        events.push(JSON.parse(decoder.decode(bytes)));
        eventsKept += 1;
        if (events.length >= 4096) flush();
      } else {
        eventsMore += 1;
      }
    } else if (!isMarkOnly(bytes)) {
      queue(2, bytes.slice());
    }
  };
  const r = await runMain(message.source, message.args || ['program.t16'], (fd, bytes) => {
    if (fd !== 2 || !(message.marks || cap)) {
      queue(fd, bytes);
      return;
    }
    if (message.marks) errors.push(bytes);
    let start = 0;
    for (let end = bytes.indexOf(0x0a); end >= 0; end = bytes.indexOf(0x0a, start)) {
      const piece = bytes.subarray(start, end + 1);
      if (open.length > 0) {
        open.push(piece);
        line(joined(open));
        open = [];
      } else {
        line(piece);
      }
      start = end + 1;
    }
    if (start < bytes.length) open.push(bytes.subarray(start));
  }, () => {
    flush();
    postMessage({ type: 'waiting' });
  });
  if (open.length > 0) line(joined(open));
  flush();
  if (r.failed !== undefined) postMessage({ type: 'failed', text: r.failed });
  else {
    postMessage({ type: 'done', status: r.status, more: eventsMore,
      ...(message.marks ? marksIn(message.source, errors) : {}) });
  }
};
