// SPDX-License-Identifier: MIT
// The browser build's run of one program in node, as the page's worker runs
// it (standard input ended, the output taken as it comes), and the time of
// its main alone, the fastest of several runs:
//   node bench/web.mjs build/web/site PROGRAM [RUNS]
import fs from 'node:fs';
import vm from 'node:vm';

const [site, program, runs = '5'] = process.argv.slice(2);
globalThis.importScripts = () => {};  // tiny16.js is built for a worker
globalThis.self = globalThis;
globalThis.location = { href: 'file:///' };
vm.runInThisContext(fs.readFileSync(`${site}/tiny16.js`, 'utf8'));
const wasmBinary = fs.readFileSync(`${site}/tiny16.wasm`);
const source = fs.readFileSync(program);

let fastest = Infinity;
let written = 0;
for (let run = 0; run < Number(runs); ++run) {
  written = 0;
  const module = {
    wasmBinary,
    print() {},
    printErr(text) { process.stderr.write(`${text}\n`); },
    async readInput() { return 0; },
    writeOutput(fd, bytes) { if (fd === 1) written += bytes.length; },
  };
  await createTiny16(module);
  module.FS.writeFile('/program.t16', source);
  const words = ['tiny16', 'program.t16'];
  const argv = module._malloc(4 * (words.length + 1));
  words.forEach((word, i) => {
    const at = module._malloc(word.length + 1);
    for (let k = 0; k < word.length; ++k) module.HEAPU8[at + k] = word.charCodeAt(k);
    module.HEAPU8[at + word.length] = 0;
    module.HEAPU32[(argv >> 2) + i] = at;
  });
  module.HEAPU32[(argv >> 2) + words.length] = 0;
  const start = performance.now();
  try {
    await module.ccall('main', 'number', ['number', 'number'], [words.length, argv], { async: true });
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) throw e;
  }
  fastest = Math.min(fastest, (performance.now() - start) / 1000);
}
console.log(`${fastest.toFixed(4)} s, ${written} bytes of output`);
