// SPDX-License-Identifier: MIT
// Builds the site into the folder given: the page's module bundled with
// CodeMirror, its static files, the README with the files of doc/ after it as
// plain text, the examples as JSON, each with the first line of its
// opening comment as what it shows, and the grammar's railroad diagrams.
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { kindsOf } from './src/kinds.js';
import { diagramOf, rulesOf } from './src/grammar.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2]);
fs.mkdirSync(out, { recursive: true });
const read = (f) => fs.readFileSync(path.join(here, '..', f), 'utf8');
// The reference in the order the README's "Where to go next" gives it.
const docs = ['language', 'warnings', 'trace', 'editors', 'browser', 'platforms', 'performance'];
const readme = [read('README.md'), ...docs.map((d) => read(`doc/${d}.md`))].join('\n');
// The grammar's rules as railroad diagrams, drawn here once.
const railroad = createRequire(import.meta.url)('railroad-diagrams');
const rules = rulesOf(read('doc/language.md'));
const names = new Set(rules.map((r) => r.name));
const grammar = rules.map((r) => ({ name: r.name, text: r.text, svg: diagramOf(railroad, r, names) }));
await build({
  entryPoints: [path.join(here, 'src/app.js')],
  bundle: true,
  format: 'esm',
  minify: true,
  outfile: path.join(out, 'app.js'),
  define: { TINY16_KINDS: JSON.stringify(kindsOf(read('doc/warnings.md'))), TINY16_GRAMMAR: JSON.stringify(grammar) },
  logLevel: 'warning',
});
// The worker reads places and traces with the same code, as a plain script.
await build({
  entryPoints: [path.join(here, 'src/places.js')],
  bundle: true,
  format: 'iife',
  globalName: 'tiny16Places',
  minify: true,
  outfile: path.join(out, 'places.js'),
  logLevel: 'warning',
});
for (const f of fs.readdirSync(path.join(here, 'site'))) fs.copyFileSync(path.join(here, 'site', f), path.join(out, f));
const examples = path.join(here, '../examples');
const list = fs.readdirSync(examples).filter((f) => f.endsWith('.t16')).sort().map((f) => {
  const source = fs.readFileSync(path.join(examples, f), 'utf8');
  const comment = /^'([^']*)'/.exec(source);
  const name = f.slice(0, -4);
  const about = comment ? comment[1].replace(/\s+/g, ' ').trim() : '';
  return { name, about: about.startsWith(`${name}: `) ? about.slice(name.length + 2) : about, source };
});
fs.writeFileSync(path.join(out, 'examples.json'), JSON.stringify(list));
fs.writeFileSync(path.join(out, 'README.txt'), readme);
