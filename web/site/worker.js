// SPDX-License-Identifier: MIT
// tiny16 in a worker. A run has a worker of its own: the page sends the
// source, its arguments and what is typed, and gets the output as it comes
// and the status at the end. A check worker lives on and reads one source
// after another with --check, standard input ended, and answers with what
// standard error holds. Every way a run can fail ends in a message to the
// page: "done" with the status, or "failed" with the reason.
importScripts('tiny16.js');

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

async function check(message) {
  if (!compiled) compiled = await WebAssembly.compileStreaming(fetch('tiny16.wasm'));
  input = new Uint8Array(0);
  inputEnded = true;
  const errors = [];
  const r = await runMain(message.source, ['--check', 'program.t16'], (fd, bytes) => {
    if (fd === 2) errors.push(bytes);
  }, () => {});
  const stderr = new TextDecoder('latin1').decode(await new Blob(errors).arrayBuffer());
  postMessage({ type: 'checked', id: message.id, stderr, ...r });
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
  input = message.stdin || new Uint8Array(0);
  inputEnded = !!message.stdinEnded;
  const r = await runMain(message.source, message.args || ['program.t16'], (fd, bytes) => {
    postMessage({ type: 'output', fd, bytes }, [bytes.buffer]);
  }, () => postMessage({ type: 'waiting' }));
  postMessage(r.failed === undefined ? { type: 'done', status: r.status } : { type: 'failed', text: r.failed });
};
