// SPDX-License-Identifier: MIT
// One run of tiny16 in a worker of its own: the page sends the source and
// what is typed, and gets the output as it comes and the status at the end.
importScripts('tiny16.js');

let input = new Uint8Array(0);  // typed and not yet read
let inputEnded = false;
let wake = null;  // the read waiting for more input

function take(module, buf, n) {
  const k = Math.min(n, input.length);
  module.HEAPU8.set(input.subarray(0, k), buf);
  input = input.subarray(k);
  return k;
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'input') {
    const more = new Uint8Array(input.length + message.bytes.length);
    more.set(input);
    more.set(message.bytes, input.length);
    input = more;
    if (message.end) inputEnded = true;
    if (wake) wake();
    return;
  }
  if (message.type !== 'run') return;
  input = message.stdin || new Uint8Array(0);
  inputEnded = !!message.stdinEnded;
  const module = {
    print() {},
    printErr() {},
    async readInput(buf, n) {
      while (input.length === 0 && !inputEnded) {
        postMessage({ type: 'waiting' });
        await new Promise((resolve) => { wake = resolve; });
        wake = null;
      }
      return take(module, buf, n);
    },
    writeOutput(fd, bytes) {
      postMessage({ type: 'output', fd, bytes }, [bytes.buffer]);
    },
  };
  await createTiny16(module);
  module.FS.writeFile('/program.t16', message.source);
  const argv = module._malloc(12);
  const words = ['tiny16', 'program.t16'].map((word) => {
    const at = module._malloc(word.length + 1);
    for (let i = 0; i < word.length; ++i) module.HEAPU8[at + i] = word.charCodeAt(i);
    module.HEAPU8[at + word.length] = 0;
    return at;
  });
  module.HEAPU32[argv >> 2] = words[0];
  module.HEAPU32[(argv >> 2) + 1] = words[1];
  module.HEAPU32[(argv >> 2) + 2] = 0;
  let status;
  try {
    status = await module.ccall('main', 'number', ['number', 'number'], [2, argv], { async: true });
  } catch (e) {
    if (e && e.name === 'ExitStatus') {
      status = e.status;
    } else {
      postMessage({ type: 'failed', text: String(e) });
      return;
    }
  }
  postMessage({ type: 'done', status });
};
