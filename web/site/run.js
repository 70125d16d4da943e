// SPDX-License-Identifier: MIT
// window.tiny16.run(source, stdin, args): one run in a worker, from the same
// wasm build the page uses, and window.tiny16.trace(source, stdin): the
// events of its trace. source is a string of Latin-1 bytes or a Uint8Array;
// stdin is given whole; args default to the program alone. In messages the
// program is program.t16. The promise settles however the run ends: with the
// status, or rejected with the reason it could not run.
// Opened from disk, the page says how to serve it, since no worker starts
// there; the single-file page brings its worker with it.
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

// One run in a worker of its own; take gets each message. The promise
// settles with the exit status, or is rejected with the reason.
function inWorker(message, take) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(window.tiny16WorkerUrl ?? 'worker.js');
    worker.onmessage = (event) => {
      const m = event.data;
      take(m);
      if (m.type === 'done' || m.type === 'failed') {
        worker.terminate();
        if (m.type === 'failed') reject(new Error(m.text));
        else resolve(m.status);
      }
    };
    worker.onerror = (e) => {
      e.preventDefault();
      worker.terminate();
      reject(new Error(e.message || 'the worker could not start'));
    };
    worker.onmessageerror = () => {
      worker.terminate();
      reject(new Error('a message from the worker could not be read'));
    };
    worker.postMessage(message);
  });
}

window.tiny16 = {
  async run(source, stdin = '', args = ['program.t16']) {
    const out = [];
    const err = [];
    const status = await inWorker({ type: 'run', source: bytesOf(source), stdin: bytesOf(stdin), stdinEnded: true, args },
      (m) => {
        if (m.type === 'output') for (const [fd, bytes] of m.chunks) (fd === 1 ? out : err).push(bytes);
      });
    return { stdout: joined(out), stderr: joined(err), status };
  },

  // The events of a run as tiny16 --trace=json writes them: the worker takes
  // each line of standard error that begins with "{".
  async trace(source, stdin = '') {
    const events = [];
    await inWorker({ type: 'run', source: bytesOf(source), stdin: bytesOf(stdin), stdinEnded: true,
      args: ['--trace=json', 'program.t16'], trace: Infinity }, (m) => {
      if (m.type === 'trace') for (const e of m.events) events.push(e);
    });
    return events;
  },
};

if (location.protocol === 'file:' && !window.tiny16WorkerUrl) {
  document.querySelector('[data-testid="served"]').hidden = false;
  document.querySelector('[data-testid="run"]').disabled = true;
  document.querySelector('[data-testid="status"]').textContent =
    'opened from disk: serve the folder (python3 -m http.server -d build/web/site) to run programs';
}
