// SPDX-License-Identifier: MIT
// The page as one self-contained file, for a USB stick: node single.mjs SITE
// OUT.html, with SITE the built site. The style, the scripts and the examples
// are put in; the worker's script (tiny16.js, places.js, worker.js and the
// wasm's bytes in base64) stands in the page as text, and the page starts
// its workers from it through a blob: address, which a page opened from
// file:// may do.
import fs from 'node:fs';
import path from 'node:path';

const [site, out] = process.argv.slice(2).map((p) => path.resolve(p));
const read = (f) => fs.readFileSync(path.join(site, f), 'utf8');
// Text inside a <script> ends at the first "</script": none may stand in it.
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1');

const wasm = fs.readFileSync(path.join(site, 'tiny16.wasm')).toString('base64');
const worker = [
  `const tiny16Wasm = Uint8Array.from(atob('${wasm}'), (c) => c.charCodeAt(0));`,
  read('tiny16.js'), read('places.js'), read('worker.js'),
].join('\n;\n');
const starter = `window.tiny16WorkerUrl = URL.createObjectURL(new Blob([document.getElementById('tiny16-worker').textContent],
  { type: 'text/javascript' }));
window.tiny16Examples = ${JSON.stringify(JSON.parse(read('examples.json')))};`;
const favicon = `data:image/svg+xml;base64,${Buffer.from(read('favicon.svg')).toString('base64')}`;

let html = read('index.html');
const put = (from, to) => {
  if (!html.includes(from)) throw new Error(`index.html has no ${from}`);
  html = html.replace(from, () => to);
};
put('<link rel="stylesheet" href="style.css">', `<style>\n${read('style.css')}</style>`);
put('<link rel="icon" href="favicon.ico" sizes="32x32">\n', '');
put('<link rel="icon" href="favicon.svg" type="image/svg+xml">', `<link rel="icon" href="${favicon}" type="image/svg+xml">`);
put('<p>The whole description: <a href="README.txt">the README</a>.</p>', '');
put('<script src="run.js"></script>', [
  `<script type="text/plain" id="tiny16-worker">${inScript(worker)}</script>`,
  `<script>${inScript(starter)}</script>`,
  `<script>${inScript(read('run.js'))}</script>`,
].join('\n'));
put('<script type="module" src="app.js"></script>', `<script type="module">${inScript(read('app.js'))}</script>`);
fs.writeFileSync(out, html);
