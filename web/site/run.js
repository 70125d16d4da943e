// SPDX-License-Identifier: MIT
// window.tiny16.run(source, stdin): one run in a worker, from the same wasm
// build the page uses. source is a string of Latin-1 bytes or a Uint8Array;
// stdin is given whole. In messages the program is program.t16.
function bytesOf(text) {
  if (text instanceof Uint8Array) return text;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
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

window.tiny16 = {
  run(source, stdin = '') {
    return new Promise((resolve, reject) => {
      const worker = new Worker('worker.js');
      const out = [];
      const err = [];
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'output') (m.fd === 1 ? out : err).push(m.bytes);
        if (m.type === 'done' || m.type === 'failed') {
          worker.terminate();
          if (m.type === 'failed') reject(new Error(m.text));
          else resolve({ stdout: joined(out), stderr: joined(err), status: m.status });
        }
      };
      worker.onerror = (e) => {
        worker.terminate();
        reject(new Error(e.message));
      };
      worker.postMessage({ type: 'run', source: bytesOf(source), stdin: bytesOf(stdin), stdinEnded: true });
    });
  },
};
