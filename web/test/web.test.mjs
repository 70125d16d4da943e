// The browser build against the native binary: the same programs give the
// same output, standard error and status. The page is served from
// build/web/site on 127.0.0.1 and run in Debian's chromium, headless.
//   TINY16_NATIVE  the native binary (default build/release/tiny16)
//   TINY16_CASES   a folder of cases as the language table writes them (TINY16_CORPUS)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build/web/site');
const native = process.env.TINY16_NATIVE || path.join(root, 'build/release/tiny16');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

let server;
let browser;
let page;

function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium is not on PATH');
}

before(async () => {
  server = http.createServer((req, res) => {
    const file = path.join(site, path.normalize(decodeURIComponent(req.url.split('?')[0])).replace(/^\/*$/, '/index.html'));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args });
  page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Bytes travel as strings of Latin-1 characters, one a byte.
async function inBrowser(source, stdin) {
  return page.evaluate(async (s, i) => {
    const r = await window.tiny16.run(s, i);
    const text = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');
    return { stdout: text(r.stdout), stderr: text(r.stderr), status: r.status };
  }, source, stdin);
}

function natively(source, stdin) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiny16-web-'));
  fs.writeFileSync(path.join(dir, 'program.t16'), Buffer.from(source, 'latin1'));
  const r = spawnSync(native, ['program.t16'], { cwd: dir, input: Buffer.from(stdin, 'latin1') });
  fs.rmSync(dir, { recursive: true });
  return { stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString('latin1'), status: r.status };
}

const examples = path.join(root, 'examples');
const read = (file) => fs.readFileSync(file).toString('latin1');

test('the worked example, typed 3, Enter, 4, Enter', async () => {
  const r = await inBrowser(read(path.join(examples, 'sum.t16')), '3\n4\n\n');
  assert.deepEqual(r, { stdout: read(path.join(examples, 'sum.out')), stderr: '', status: 0 });
});

test('each example gives its transcript', async () => {
  for (const name of fs.readdirSync(examples).filter((f) => f.endsWith('.t16'))) {
    const base = path.join(examples, name.slice(0, -4));
    const input = fs.existsSync(`${base}.in`) ? read(`${base}.in`) : '\n\n';
    const r = await inBrowser(read(path.join(examples, name)), input);
    assert.equal(r.stdout, read(`${base}.out`), name);
    assert.equal(r.status, 0, name);
  }
});

test('a divide error keeps the output before it', async () => {
  const r = await inBrowser('a = 7; print a / 0.', '');
  assert.deepEqual(r, { stdout: 'a[0] = 7\nPRINT ', stderr: 'Divide error\r\n', status: 3 });
});

test('the nesting bound of the browser build ends the run cleanly', async () => {
  const fits = await inBrowser(`print ${'('.repeat(2000)}1.`, '');
  assert.deepEqual(fits, { stdout: 'PRINT 1\nSTOP\n\n\n', stderr: '', status: 0 });
  const over = await inBrowser(`print ${'('.repeat(2001)}1.`, '');
  assert.deepEqual(over, {
    stdout: 'PRINT ',
    stderr: 'tiny16:program.t16:1:2007: expression nested too deeply (limit is 2000)\n',
    status: 4,
  });
});

test('every case of the language table, as the native binary runs it', async (t) => {
  const dir = process.env.TINY16_CASES;
  if (!dir) return t.skip('TINY16_CASES names no folder of cases');
  const names = fs.readdirSync(dir).sort();
  assert.ok(names.length > 50, `only ${names.length} cases`);
  for (const name of names) {
    // One byte for the length of standard input, one for how the source
    // arrives, then the source and standard input.
    const bytes = read(path.join(dir, name));
    const inputLength = Math.min(bytes.charCodeAt(0), bytes.length - 2);
    const source = bytes.slice(2, bytes.length - inputLength);
    const input = bytes.slice(bytes.length - inputLength);
    assert.deepEqual(await inBrowser(source, input), natively(source, input), name);
  }
});
