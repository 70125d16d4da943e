// SPDX-License-Identifier: MIT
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
const types = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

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

const origin = () => `http://127.0.0.1:${server.address().port}`;

async function freshPage(hash = '') {
  await page.goto(`${origin()}/index.html${hash}`);
  await page.waitForSelector('body[data-ready="yes"]');
}

const byId = (id) => `[data-testid="${id}"]`;
const text = (id) => page.$eval(byId(id), (e) => e.textContent);

async function finished() {
  await page.waitForFunction((s) => document.querySelector(s).textContent.startsWith('exit status'), {},
    byId('status'));
  return text('status');
}

async function typeAtPrompt(line) {
  await page.waitForSelector(byId('stdin'));
  await page.type(byId('stdin'), line);
  await page.keyboard.press('Enter');
}

async function replaceSource(source) {
  await page.click('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(source);
}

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
    // One byte for the length of standard input, two for how the source and
    // standard input arrive, then the source and standard input.
    const bytes = read(path.join(dir, name));
    const inputLength = Math.min(bytes.charCodeAt(0), bytes.length - 3);
    const source = bytes.slice(3, bytes.length - inputLength);
    const input = bytes.slice(bytes.length - inputLength);
    assert.deepEqual(await inBrowser(source, input), natively(source, input), name);
  }
});

// ---- the page ----

test('the page: the worked example typed at the prompt, as the console shows it', async () => {
  await freshPage();
  await page.setViewport({ width: 900, height: 720 });
  await page.click(byId('run'));
  await typeAtPrompt('3');
  await typeAtPrompt('4');
  assert.equal(await finished(), 'exit status 0: ran to its end');
  assert.equal(await text('console'), 'INPUT a[0] : 3\nINPUT b[1] : 4\nc[2] = 14\nPRINT 13\nSTOP\n\n\n');
  if (process.env.TINY16_SCREENSHOT) await page.screenshot({ path: process.env.TINY16_SCREENSHOT });
});

test('the page: each example from the menu, with its input typed, gives its transcript', async () => {
  for (const name of fs.readdirSync(examples).filter((f) => f.endsWith('.t16'))) {
    await freshPage();
    const base = path.join(examples, name.slice(0, -4));
    await page.select(byId('examples'), read(path.join(examples, name)));
    await page.click(byId('run'));
    const lines = fs.existsSync(`${base}.in`) ? read(`${base}.in`).split('\n').filter((l) => l !== '') : [];
    for (const line of lines) await typeAtPrompt(line);
    assert.equal(await finished(), 'exit status 0: ran to its end', name);
    // The console echoes what was typed after each prompt, as a terminal does.
    let expected = read(`${base}.out`);
    for (const line of lines) expected = expected.replace(/ : (?!\d)/, ` : ${line}\n`);
    assert.equal(await text('console'), expected, name);
  }
});

test('the page: a divide error shows status 3 and keeps the output before it', async () => {
  await freshPage();
  await replaceSource('a = 7; print a / 0.');
  await page.click(byId('run'));
  assert.equal(await finished(), 'exit status 3: divide error');
  assert.equal(await text('console'), 'a[0] = 7\nPRINT Divide error\r\n');
});

test('the page: a limit marks its place in the editor', async () => {
  await freshPage();
  await replaceSource('a = 1;\n\tcounter1 = 2.');
  await page.click(byId('run'));
  assert.equal(await finished(),
    'exit status 4: a limit was exceeded: name too long: counter1 (at most 7 characters)');
  assert.equal(await page.$eval('.place', (e) => e.textContent), 'c');
});

test('the page: a shared link opens the same program', async () => {
  await freshPage();
  const program = "'shared'\nprint 2 * (3 + 4) + 5.";
  await replaceSource(program);
  await page.click(byId('share'));
  await page.waitForFunction(() => location.hash.startsWith('#p='));
  const link = await page.evaluate(() => location.href);
  await page.goto('about:blank');
  await page.goto(link);
  await page.waitForSelector('body[data-ready="yes"]');
  assert.equal(await page.$eval('.cm-content', (e) => e.innerText.replace(/\u00a0/g, ' ')), program);
  await page.click(byId('run'));
  assert.equal(await finished(), 'exit status 0: ran to its end');
  assert.equal(await text('console'), 'PRINT 24\nSTOP\n\n\n');
});

test('the page: Stop ends a run that waits for input', async () => {
  await freshPage();
  await page.click(byId('run'));
  await page.waitForSelector(byId('stdin'));
  await page.click(byId('stop'));
  assert.equal(await text('status'), 'stopped');
  assert.equal(await page.$(byId('stdin')), null);
  assert.equal(await page.$eval(byId('run'), (e) => e.disabled), false);
});

test('the page: past the nesting bound, status 4 and the place of the "("', async () => {
  await freshPage();
  await page.evaluate(() => {});
  await replaceSource(`print ${'('.repeat(2001)}1.`);
  await page.click(byId('run'));
  assert.equal(await finished(),
    'exit status 4: a limit was exceeded: expression nested too deeply (limit is 2000)');
  assert.equal(await page.$eval('.place', (e) => e.textContent), '(');
});
