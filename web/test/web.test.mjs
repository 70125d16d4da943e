// SPDX-License-Identifier: MIT
// The browser build against the native binary, and the page as a person
// meets it: the same programs give the same output, standard error and
// status, and the page answers clicks, keys and links. The page is served
// from build/web/site on 127.0.0.1, and every test runs in Debian's chromium
// and in firefox-esr (over WebDriver BiDi), headless.
//   TINY16_NATIVE    the native binary (default build/release/tiny16)
//   TINY16_CASES     a folder of cases as the language table writes them (TINY16_CORPUS)
//   TINY16_BROWSERS  the engines, of chromium and firefox (default both)
//   TINY16_FIGURES   a file that gets the measured figures as JSON lines
import { after, before, describe, test } from 'node:test';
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
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain',
  '.ico': 'image/x-icon',
};

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} is not on PATH`);
}

const engines = {
  chromium: () => {
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return puppeteer.launch({ executablePath: onPath('chromium'), headless: true, args });
  },
  firefox: () => puppeteer.launch({ browser: 'firefox', executablePath: onPath('firefox-esr'), headless: true }),
};

// The site, and under /bare/ the same site without tiny16.wasm.
let server;
before(async () => {
  server = http.createServer((req, res) => {
    let url = decodeURIComponent(req.url.split('?')[0]);
    const bare = url.startsWith('/bare/');
    if (bare) url = url.slice(5);
    const file = path.join(site, path.normalize(url).replace(/^\/*$/, '/index.html'));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()
      || (bare && file.endsWith('.wasm'))) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});
after(() => server?.close());

const origin = () => `http://127.0.0.1:${server.address().port}`;

function figure(name, engine, value) {
  const line = JSON.stringify({ name, engine, value });
  console.log(`# figure ${line}`);
  if (process.env.TINY16_FIGURES) fs.appendFileSync(process.env.TINY16_FIGURES, `${line}\n`);
}

const examples = path.join(root, 'examples');
const read = (file) => fs.readFileSync(file).toString('latin1');
const exampleNames = fs.readdirSync(examples).filter((f) => f.endsWith('.t16')).sort();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function natively(source, stdin, args = ['program.t16']) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiny16-web-'));
  fs.writeFileSync(path.join(dir, 'program.t16'), Buffer.from(source, 'latin1'));
  const r = spawnSync(native, args, { cwd: dir, input: Buffer.from(stdin, 'latin1') });
  fs.rmSync(dir, { recursive: true });
  return { stdout: r.stdout.toString('latin1'), stderr: r.stderr.toString('latin1'), status: r.status };
}

// A program whose output passes the console's cap: 130000 assignments of
// "a[0] = 1\n", 9 characters each, then "PRINT 2\n" and "STOP\n\n\n".
const kBigOutput = `${'a=1;'.repeat(130000)}print 2.`;
const kBigLength = 130000 * 9 + 8 + 7;
const kCap = 1 << 20;

const byId = (id) => `[data-testid="${id}"]`;

// The accessible name of an element, as far as this page gives names: its
// aria-label, the text of what aria-labelledby names, its label, or its text.
function accessibleName(e) {
  const by = e.getAttribute('aria-labelledby');
  if (by) return by.split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ').trim();
  return (e.getAttribute('aria-label') || e.labels?.[0]?.textContent || e.textContent || '').trim();
}

function suite(engine) {
  let browser;
  let page;
  let pageErrors = [];

  before(async () => {
    browser = await engines[engine]();
    page = await browser.newPage();
    page.on('pageerror', (e) => pageErrors.push(String(e.message || e)));
    await page.setViewport({ width: 900, height: 900 });
    await page.goto(`${origin()}/index.html`);
  });
  after(async () => browser?.close());

  // The page anew, with nothing kept unless keep: the kept program is cleared
  // from a page of the site that keeps nothing when it is left.
  async function freshPage(hash = '', { keep = false } = {}) {
    await page.goto(`${origin()}/README.txt`);
    if (!keep) await page.evaluate(() => localStorage.clear());
    pageErrors = [];
    await page.goto(`${origin()}/index.html${hash}`);
    await page.waitForSelector('body[data-ready="yes"]');
  }

  const text = (id) => page.$eval(byId(id), (e) => e.textContent);

  // The visible element of role (a CSS selector) whose accessible name is name.
  async function named(role, name) {
    const handle = await page.evaluateHandle((r, n, f) => {
      const nameOf = new Function(`return ${f}`)();
      return [...document.querySelectorAll(r)].find((e) => e.getClientRects().length > 0 && nameOf(e) === n) ?? null;
    }, role, name, accessibleName.toString());
    const element = handle.asElement();
    assert.ok(element, `a visible ${role} named "${name}"`);
    return element;
  }
  const press = async (name) => (await named('button', name)).click();
  const source = () => page.evaluate(() => document.querySelector('.cm-content').innerText.replace(/\u00a0/g, ' '));
  const kept = () => page.evaluate(() => localStorage.getItem('tiny16.program'));

  // The longest main-thread task from now on (Long Tasks, where the engine has
  // them; they report only tasks of 50 ms or more) and the longest gap between
  // ticks of a 10 ms timer, in window.longest.
  const watchMainThread = () => page.evaluate(() => {
    window.longest = { task: 0, gap: 0 };
    if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longest.task = Math.max(window.longest.task, e.duration);
      }).observe({ type: 'longtask' });
    } else {
      window.longest.task = null;
    }
    let last = performance.now();
    window.ticking = setInterval(() => {
      const now = performance.now();
      window.longest.gap = Math.max(window.longest.gap, now - last);
      last = now;
    }, 10);
  });
  const longestTask = (task) => (task === null ? 'not measured: no Long Tasks API' : Math.round(task) || 'none of 50 ms or more');

  async function finished() {
    await page.waitForFunction((s) => /^(exit status|stopped|the run failed)/.test(document.querySelector(s).textContent),
      { timeout: 20000 }, byId('status'));
    return text('status');
  }

  async function typeAtPrompt(line) {
    await page.waitForSelector(byId('stdin'));
    await page.type(byId('stdin'), line);
    await page.keyboard.press('Enter');
  }

  async function chord(modifier, key) {
    await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    await page.keyboard.up(modifier);
  }

  async function replaceSource(program) {
    await page.click('.cm-content');
    await chord('Control', 'a');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(program);
  }

  // The page anew with program in the editor, as it comes back when kept.
  async function setSource(program) {
    await page.goto(`${origin()}/README.txt`);
    await page.evaluate((p) => {
      localStorage.clear();
      localStorage.setItem('tiny16.program', p);
    }, program);
    await freshPage('', { keep: true });
  }

  // Bytes travel as strings of Latin-1 characters, one a byte.
  async function inBrowser(program, stdin) {
    return page.evaluate(async (s, i) => {
      const r = await window.tiny16.run(s, i);
      const text = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');
      return { stdout: text(r.stdout), stderr: text(r.stderr), status: r.status };
    }, program, stdin);
  }

  test('the worked example, typed 3, Enter, 4, Enter', async () => {
    const r = await inBrowser(read(path.join(examples, 'sum.t16')), '3\n4\n\n');
    assert.deepEqual(r, { stdout: read(path.join(examples, 'sum.out')), stderr: '', status: 0 });
  });

  test('each example gives its transcript', async () => {
    for (const name of exampleNames) {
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

  test('the nesting bound: 2000 levels run, one more ends with status 4, not the engine\'s stack error', async () => {
    const fits = await inBrowser(`print ${'('.repeat(2000)}1.`, '');
    assert.deepEqual(fits, { stdout: 'PRINT 1\nSTOP\n\n\n', stderr: '', status: 0 });
    const over = await inBrowser(`print ${'('.repeat(2001)}1.`, '');
    assert.deepEqual(over, {
      stdout: 'PRINT ',
      stderr: 'program.t16:1:2007: error: expression nested too deeply (limit is 2000)\n',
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
      const program = bytes.slice(3, bytes.length - inputLength);
      const input = bytes.slice(bytes.length - inputLength);
      assert.deepEqual(await inBrowser(program, input), natively(program, input), name);
    }
  });

  test('without tiny16.wasm a run ends with a message, and window.tiny16.run rejects', async () => {
    await page.goto(`${origin()}/bare/index.html`);
    await page.waitForSelector('body[data-ready="yes"]');
    await page.click(byId('run'));
    assert.match(await finished(), /^the run failed: /);
    assert.equal(await page.$eval(byId('run'), (e) => e.disabled), false);
    const settled = await page.evaluate(() => window.tiny16.run('print 1.').then(() => 'resolved', (e) => `rejected: ${e.message}`));
    assert.match(settled, /^rejected: ./);
  });

  // ---- the page ----

  test('the page: the worked example typed at the prompt, as the console shows it', async () => {
    await freshPage();
    await page.click(byId('run'));
    await typeAtPrompt('3');
    await typeAtPrompt('4');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await text('console'), 'INPUT a[0] : 3\nINPUT b[1] : 4\nc[2] = 14\nPRINT 13\nSTOP\n\n\n');
    assert.deepEqual(pageErrors, []);
  });

  test('the page: each example from the menu, with its input typed, gives its transcript', async () => {
    for (const name of exampleNames) {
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

  test('the page: each example says what it shows, and a CR LF line end shows as nothing', async () => {
    await freshPage();
    const options = await page.$$eval(`${byId('examples')} option`, (os) => os.slice(1).map((o) => o.textContent));
    assert.equal(options.length, exampleNames.length);
    for (const o of options) assert.match(o, /^\w+: \S.{10,}/);
    const crlf = exampleNames.find((n) => read(path.join(examples, n)).includes('\r\n'));
    assert.ok(crlf, 'an example with CR LF line ends');
    const program = read(path.join(examples, crlf));
    await page.select(byId('examples'), program);
    const marks = await page.$$eval('.cm-crlf, .cm-quietChar', (ms) => ms.map((m) => [m.className, m.textContent, m.title]));
    assert.deepEqual(marks, program.match(/\r\n/g).map(() => ['cm-crlf', '', 'CR LF line end']));
    assert.equal((await page.$$('.cm-specialChar')).length, 0);
    // The carriage returns stay in the text; one that ends no line shows as a quiet arrow.
    assert.equal(await page.evaluate(() => localStorage.getItem('tiny16.program')), program);
    await setSource('print 1;\r print 2;\r\r\nprint 3.');
    assert.deepEqual(await page.$$eval('.cm-quietChar, .cm-crlf', (ms) => ms.map((m) => m.textContent)), ['\u21b5', '\u21b5', '']);
  });

  test('the page: a divide error shows status 3 and keeps the output before it', async () => {
    await freshPage();
    await replaceSource('a = 7; print a / 0.');
    await page.click(byId('run'));
    assert.equal(await finished(), 'exit status 3: divide error');
    assert.equal(await text('console'), 'a[0] = 7\nPRINT Divide error\r\n');
    assert.equal(await page.$eval('.cm-lintRange-error.place', (e) => e.textContent), '/');
  });

  // The place of a limit message, as the editor marks it, from the text that
  // was run: line 2 of each, after a tab, or after a byte order mark.
  test('the page: a limit marks its place in the editor', async () => {
    for (const program of ['a = 1;\n\tcounter1 = 2.', '\ufeffa = 1;\n\tcounter1 = 2.', '\ufeffcounter1 = 2.']) {
      await freshPage();
      await setSource(program);
      await page.click(byId('run'));
      assert.equal(await finished(),
        'exit status 4: a limit was exceeded: name too long: counter1 (at most 7 characters)', program);
      assert.equal(await page.$eval('.place', (e) => e.textContent), 'counter1', program);
    }
  });

  test('the page: a shared link opens the same program, byte order mark and input included', async () => {
    for (const [program, input, output] of [
      ["'shared'\nprint 2 * (3 + 4) + 5.", '', 'PRINT 24\nSTOP\n\n\n'],
      ['\ufeffinput a; print a.', '21', 'INPUT a[0] : PRINT 21\nSTOP\n\n\n'],
    ]) {
      await freshPage();
      await setSource(program);
      await page.evaluate((i) => { document.querySelector('details.ahead').open = true; }, input);
      if (input) await page.type(byId('input-ahead'), input);
      await page.click(byId('share'));
      await page.waitForFunction(() => location.hash.startsWith('#p='));
      const link = await page.evaluate(() => location.href);
      await page.evaluate(() => localStorage.clear());
      await page.goto('about:blank');
      await page.goto(link);
      await page.waitForSelector('body[data-ready="yes"]');
      await page.waitForFunction((p) => localStorage.getItem('tiny16.program') === p, {}, program);
      assert.equal(await page.$eval(byId('input-ahead'), (e) => e.value), input);
      await page.click(byId('run'));
      assert.equal(await finished(), 'exit status 0: ran to its end');
      assert.equal(await text('console'), output);
    }
  });

  test('the page: a damaged link says so, keeps the last program, and throws nothing', async () => {
    const good = "'a program long enough to be cut'\nprint 2 * (3 + 4) + 5.";
    await freshPage();
    await setSource(good);
    await page.click(byId('share'));
    await page.waitForFunction(() => location.hash.startsWith('#p='));
    const link = await page.evaluate(() => location.hash);
    const random = Buffer.from(Array.from({ length: 60 }, (_, i) => (i * 151 + 7) & 0xff)).toString('base64url');
    const bomb = await page.evaluate(async () => {
      const stream = new Blob([new Uint8Array((1 << 20) + 1)]).stream().pipeThrough(new CompressionStream('deflate-raw'));
      const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
      return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    });
    for (const [hash, reason] of [
      ['#p=A', /damaged/],
      ['#p=', /damaged/],
      [`#p=${random}`, /damaged/],
      [link.slice(0, -1), /damaged/],
      [`#p=${bomb}`, /longer than 1048576 bytes/],
    ]) {
      await freshPage(hash, { keep: true });
      assert.match(await text('status'), reason, hash.slice(0, 20));
      assert.match(await text('status'), /the editor keeps the last program/);
      assert.equal(await source(), good);
      assert.deepEqual(pageErrors, [], hash.slice(0, 20));
    }
  });

  test('the page: a reload keeps the program and the prepared input', async () => {
    await freshPage();
    await replaceSource('input a; print a * 2.');
    await page.click('details.ahead summary');
    await page.type(byId('input-ahead'), '5');
    await page.waitForFunction(() => localStorage.getItem('tiny16.input') === '5');
    await page.reload();
    await page.waitForSelector('body[data-ready="yes"]');
    assert.equal(await source(), 'input a; print a * 2.');
    await page.click(byId('run'));
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await text('console'), 'INPUT a[0] : PRINT 10\nSTOP\n\n\n');
  });

  test('the page: a link opened in the open tab, then Back and Forward, load their programs', async () => {
    const links = [];
    await freshPage();
    for (const program of ['print 1.', 'print 2.']) {
      await setSource(program);
      await page.click(byId('share'));
      await page.waitForFunction((n) => location.hash.startsWith('#p=') && history.length >= n, {}, 0);
      links.push(await page.evaluate(() => location.hash));
    }
    await freshPage(links[0]);
    assert.equal(await source(), 'print 1.');
    // As a link pasted into the address bar: the same document, a new fragment.
    await page.evaluate((h) => { location.hash = h; }, links[1]);
    await page.waitForFunction(() => document.querySelector('.cm-content').innerText === 'print 2.');
    await page.goBack();
    await page.waitForFunction(() => document.querySelector('.cm-content').innerText === 'print 1.');
    await page.goForward();
    await page.waitForFunction(() => document.querySelector('.cm-content').innerText === 'print 2.');
  });

  // Where a click lands in the console while a read waits, as fractions of its box.
  test('the page: a click anywhere in the console, then typed keys, answers the prompt', async () => {
    for (const [x, y] of [[0.02, 0.05], [0.5, 0.5], [0.95, 0.9], [0.08, 0.08]]) {
      await freshPage();
      await page.click(byId('run'));
      await page.waitForSelector(byId('stdin'));
      await page.click(byId('source'));
      const box = await (await page.$(byId('console'))).boundingBox();
      await page.mouse.click(box.x + box.width * x, box.y + box.height * y);
      await page.keyboard.type('3');
      await page.keyboard.press('Enter');
      // The next input line has the keys at once.
      await page.waitForFunction((s) => document.activeElement === document.querySelector(s), {}, byId('stdin'));
      assert.equal(await page.$eval(byId('stdin'), (e) => e.getAttribute('aria-label')), 'INPUT b[1] :');
      await page.keyboard.type('4');
      await page.keyboard.press('Enter');
      assert.equal(await finished(), 'exit status 0: ran to its end', `${x},${y}`);
      assert.equal(await text('console'), 'INPUT a[0] : 3\nINPUT b[1] : 4\nc[2] = 14\nPRINT 13\nSTOP\n\n\n');
    }
  });

  test('the page: a key typed in the console goes to the input line, which says what it wants', async () => {
    await freshPage();
    await page.click(byId('run'));
    await page.waitForSelector(byId('stdin'));
    await page.focus(byId('console'));
    await page.keyboard.type('12 30');
    await page.keyboard.press('Enter');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await text('console'), 'INPUT a[0] : 12 30\nINPUT b[1] : c[2] = 84\nPRINT 83\nSTOP\n\n\n');
    await page.click(byId('run'));
    const line = await page.waitForSelector(byId('stdin'));
    assert.deepEqual(await line.evaluate((e) => [e.inputMode, e.placeholder !== '', e.getAttribute('aria-label')]),
      ['numeric', true, 'INPUT a[0] :']);
  });

  // Ctrl+D on an empty line ends input; after typed characters it sends
  // them without a line end, as at a terminal.
  test('the page: Ctrl+D at the prompt', async () => {
    for (const [typed, console] of [
      [[''], 'INPUT a[0] : PRINT 0\nSTOP\n\n\n'],
      [['5', ''], 'INPUT a[0] : 5PRINT 5\nSTOP\n\n\n'],
      [['-7', '3'], 'INPUT a[0] : -73\nPRINT -73\nSTOP\n\n\n'],
    ]) {
      await freshPage();
      await replaceSource('input a; print a.');
      await page.click(byId('run'));
      for (const keys of typed) {
        await page.waitForSelector(byId('stdin'));
        await page.type(byId('stdin'), keys);
        if (keys === '3') await page.keyboard.press('Enter');
        else await chord('Control', 'd');
        await sleep(50);
      }
      assert.equal(await finished(), 'exit status 0: ran to its end', typed.join('|'));
      assert.equal(await text('console'), console, typed.join('|'));
    }
  });

  // Standard input from the box is a file: no echo, and its end is the end of input.
  test('the page: prepared input is read as from a file', async () => {
    for (const [input, output] of [
      ['3\n4\n', 'INPUT a[0] : INPUT b[1] : c[2] = 14\nPRINT 13\nSTOP\n\n\n'],
      ['3', 'INPUT a[0] : INPUT b[1] : c[2] = 6\nPRINT 5\nSTOP\n\n\n'],
    ]) {
      await freshPage();
      await page.click('details.ahead summary');
      await page.type(byId('input-ahead'), input);
      await page.click(byId('run'));
      assert.equal(await finished(), 'exit status 0: ran to its end');
      assert.equal(await text('console'), output);
    }
  });

  test('the page: a click in the editor\'s empty lower part focuses it, and Ctrl+A selects its text only', async () => {
    await freshPage();
    await replaceSource('print 1;\nprint 2;\nprint 3.');
    await page.click(byId('share'));
    const box = await (await page.$(byId('source'))).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.85);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true);
    await chord('Control', 'a');
    assert.equal(await page.evaluate(() => document.getSelection().toString().replace(/\n+/g, '\n')),
      'print 1;\nprint 2;\nprint 3.');
  });

  test('the page: the editor keeps its height, and Ctrl+Enter runs from anywhere', async () => {
    await freshPage();
    await setSource(`${'print 1;\n'.repeat(100)}print 2.`);
    const [editor, run] = await Promise.all([byId('source'), byId('run')].map(async (s) => (await page.$(s)).boundingBox()));
    assert.ok(editor.height < 600, `the editor is ${editor.height} px high`);
    assert.ok(run.y + run.height < 900, 'Run is in view');
    await page.click('h1');
    await chord('Control', 'Enter');
    assert.equal(await finished(), 'exit status 0: ran to its end');
  });

  test('the page: the text cannot change while a run goes on, and focus comes back to the editor', async () => {
    await freshPage();
    await replaceSource('input a; print a.');
    await page.click(byId('run'));
    await page.waitForSelector(byId('stdin'));
    await page.click('.cm-content');
    await page.keyboard.type('xyz');
    assert.equal(await source(), 'input a; print a.');
    await page.click(byId('stop'));
    assert.equal(await text('status'), 'stopped');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true);
    await page.click(byId('run'));
    await typeAtPrompt('1');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true);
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
    await setSource(`print ${'('.repeat(2001)}1.`);
    await page.click(byId('run'));
    assert.equal(await finished(),
      'exit status 4: a limit was exceeded: expression nested too deeply (limit is 2000)');
    assert.equal(await page.$eval('.place', (e) => e.textContent), '(');
  });

  test('the page: past the cap, a note says how much was cut, and the status is still the exit status', async () => {
    await freshPage();
    await setSource(kBigOutput);
    await page.click(byId('run'));
    assert.equal(await finished(), 'exit status 0: ran to its end');
    const shown = await page.$eval(byId('console'), (e) => {
      const note = e.querySelector('.note');
      return { note: note?.textContent, kept: e.textContent.length - (note ? note.textContent.length : 0),
        start: e.textContent.slice(0, 18) };
    });
    assert.deepEqual(shown, {
      note: `[${kBigLength - kCap} more characters of output were cut: the console keeps the first ${kCap}]`,
      kept: kCap,
      start: 'a[0] = 1\na[0] = 1\n',
    });
  });

  // A 1 MB output arrives: the longest main-thread task (Long Tasks, where the
  // engine has them) and the longest gap between ticks of a 10 ms timer, measured.
  test('the page: responsive while a 1 MB output arrives, and Stop answers at once', async () => {
    await freshPage();
    await setSource(kBigOutput);
    await watchMainThread();
    await page.click(byId('run'));
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await sleep(100);
    const longest = await page.evaluate(() => window.longest);
    // Long Tasks reports only tasks of 50 ms or more; Firefox has no such entries.
    figure('longest main-thread task during a 1 MB output, ms', engine, longestTask(longest.task));
    figure('longest gap of a 10 ms timer during a 1 MB output, ms', engine, Math.round(longest.gap));
    assert.ok(longest.gap < 1000, `the page did not answer for ${longest.gap} ms`);

    // Stop, pressed while the output streams: from the click's time stamp to the end of its handling.
    await freshPage();
    await setSource(kBigOutput);
    await page.evaluate(() => {
      document.querySelector('[data-testid="stop"]').addEventListener('click', (e) => {
        window.stopLatency = performance.now() - e.timeStamp;
        window.stopStatus = document.querySelector('[data-testid="status"]').textContent;
      });
    });
    await page.click(byId('run'));
    await page.waitForFunction((s) => document.querySelector(s).textContent.length > 100000, { polling: 10 }, byId('console'));
    await page.click(byId('stop'));
    const [latency, status] = await page.evaluate(() => [window.stopLatency, window.stopStatus]);
    figure('Stop while output streams, ms', engine, Math.round(latency));
    assert.equal(status, 'stopped');
    assert.ok(latency < 200, `Stop took ${latency} ms`);
  });

  // A number past 32767, typed: its warning is marked over it (line 2,
  // column 7) while typing, and goes when the number is mended.
  test('the page: a warning is marked as it is typed, and goes when it is fixed', async () => {
    await freshPage();
    await replaceSource('a = 1;\nprint 4000.');
    await page.waitForFunction(() => document.querySelector('.cm-lint-marker') === null);
    await page.keyboard.press('ArrowLeft');
    await page.evaluate(() => {
      window.markSeen = null;
      document.querySelector('.cm-content').addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, { once: true });
      new MutationObserver((_, observer) => {
        if (document.querySelector('.cm-lintRange-warning')) {
          window.markSeen = performance.now() - window.keyAt;
          observer.disconnect();
        }
      }).observe(document.querySelector('.cm-editor'), { subtree: true, childList: true, attributes: true });
    });
    await page.keyboard.type('0');
    const mark = await page.waitForSelector('.cm-lintRange-warning', { timeout: 10000 });
    figure('keystroke to its warning mark, ms', engine, Math.round(await page.evaluate(() => window.markSeen)));
    assert.equal(await mark.evaluate((e) => e.textContent), '40000');
    assert.ok(await page.$('.cm-lint-marker-warning'), 'a mark in the gutter');
    const listed = await page.$$eval(`${byId('problems')} li`, (bs) => bs.map((b) => b.textContent));
    assert.equal(listed.length, 1);
    assert.match(listed[0], /^2:7 warning: '40000' .*\[-Wbig-number\]$/);
    await mark.hover();
    assert.match(await (await page.waitForSelector('.cm-tooltip-lint')).evaluate((e) => e.textContent), /'40000'/);
    // The list goes to the place: the first digit.
    await page.click(`${byId('problems')} button`);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true);
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => !document.querySelector('.cm-lintRange-warning, .cm-lint-marker'));
    assert.equal(await page.$eval(byId('problems'), (e) => e.hidden), true);
    assert.equal(await source(), 'a = 1;\nprint 0000.');
  });

  // The groups example: a run marks its warnings at the two "(" whose groups
  // take in what follows them, at the ")" with no "(" open, and, as only a
  // run can see, at the "*" of 200 * 200, which wraps.
  test('the page: a run marks its warnings, in the editor and in the list', async () => {
    await freshPage();
    await page.select(byId('examples'), read(path.join(examples, 'groups.t16')));
    await page.click(byId('run'));
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await text('console'), read(path.join(examples, 'groups.out')));
    await page.waitForFunction(() => document.querySelectorAll('.cm-lintRange-warning').length === 4);
    assert.deepEqual(await page.$$eval('.cm-lintRange-warning', (ms) => ms.map((m) => m.textContent)), ['(', '(', ')', '*']);
    const listed = await page.$$eval(`${byId('problems')} li`, (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(listed.map((l) => l.replace(/ warning: .*\[/, ' [')),
      ['2:9 [-Wgroup]', '3:10 [-Wgroup]', '5:7 [-Wstray-paren]', '7:11 [-Wwrap]']);
    if (process.env.TINY16_SCREENSHOT && engine === 'chromium') {
      await page.setViewport({ width: 900, height: 1000 });
      await page.screenshot({ path: process.env.TINY16_SCREENSHOT });
      await page.setViewport({ width: 900, height: 900 });
    }
  });

  test('the page: Download gives the whole output, Clear empties the console', async () => {
    await freshPage();
    await page.click(byId('run'));
    await typeAtPrompt('3 4');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    const saved = await page.evaluate(() => new Promise((resolve) => {
      HTMLAnchorElement.prototype.click = function () {
        fetch(this.href).then((r) => r.text()).then((t) => resolve([this.download, t]));
      };
      document.querySelector('[data-testid="download"]').click();
    }));
    assert.deepEqual(saved, ['output.txt', 'INPUT a[0] : 3 4\nINPUT b[1] : c[2] = 14\nPRINT 13\nSTOP\n\n\n']);
    assert.equal(await text('status'), 'the output is downloaded as output.txt');
    await page.click(byId('clear'));
    assert.equal(await text('console'), '');
  });

  test('the page: on a phone\'s width every button is at least 44 px high', async () => {
    await page.setViewport({ width: 390, height: 800 });
    try {
      await freshPage();
      const low = await page.$$eval('button, select, summary', (es) => es
        .filter((e) => e.getClientRects().length > 0 && e.getBoundingClientRect().height < 44)
        .map((e) => `${e.textContent.trim().slice(0, 20)}: ${e.getBoundingClientRect().height}`));
      assert.deepEqual(low, []);
    } finally {
      await page.setViewport({ width: 900, height: 900 });
    }
  });

  // ---- never lose work ----

  test('the page: a shared program, edited, comes back edited after a reload', async () => {
    await freshPage();
    await replaceSource('print 1.');
    await press('Share');
    await page.waitForFunction(() => location.hash.startsWith('#p='));
    await page.click('.cm-content');
    await page.keyboard.press('End');
    await page.keyboard.type(' print 2.');
    // The first edit drops the link from the address bar.
    await page.waitForFunction(() => location.hash === '');
    await page.waitForFunction(() => localStorage.getItem('tiny16.program') === 'print 1. print 2.');
    await page.reload();
    await page.waitForSelector('body[data-ready="yes"]');
    assert.equal(await source(), 'print 1. print 2.');
  });

  // A program typed in one tab, then a link opened in a second: the link's
  // program is loaded without asking, and the typed one is among "Your
  // programs" there, restorable; the first tab hears of the second's.
  test('the page: a link opened in a new tab keeps one\'s own program among "Your programs"', async () => {
    await freshPage();
    await replaceSource('print 2.');
    await press('Share');
    await page.waitForFunction(() => location.hash.startsWith('#p='));
    const link = await page.evaluate(() => location.href);
    await replaceSource("'mine'\nprint 111.");
    await page.waitForFunction(() => /mine/.test(localStorage.getItem('tiny16.programs') ?? ''));
    const second = await browser.newPage();
    try {
      await second.goto(link);
      await second.waitForSelector('body[data-ready="yes"]');
      assert.equal(await second.evaluate(() => document.querySelector('.cm-content').innerText), 'print 2.');
      const choices = await second.$$eval('[data-testid="programs"] option', (os) => os.map((o) => [o.value, o.textContent]));
      const mine = choices.find(([, t]) => t.startsWith("'mine' (2 lines, "));
      assert.ok(mine, JSON.stringify(choices));
      await second.select('[data-testid="programs"]', mine[0]);
      assert.equal(await second.evaluate(() => document.querySelector('.cm-content').innerText), "'mine'\nprint 111.");
      // Typed in the second tab, it is in the first tab's list at once.
      await second.click('.cm-content');
      await second.keyboard.press('End');
      await second.keyboard.type(" 'and more'");
      await second.waitForFunction(() => /and more/.test(localStorage.getItem('tiny16.programs')), { polling: 100 });
      await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="programs"] option')]
        .some((o) => /^'mine' \(2 lines/.test(o.textContent)) && /and more/.test(localStorage.getItem('tiny16.programs')),
      { polling: 100 }).catch(async (e) => {
        console.log(await page.evaluate(() => [localStorage.getItem('tiny16.programs'), document.visibilityState]));
        throw e;
      });
    } finally {
      await second.close();
    }
    await page.bringToFront();
    assert.equal(await source(), "'mine'\nprint 111.");
  });

  test('the page: Back to a link asks before it replaces a program of one\'s own', async () => {
    // Share print 1, share print 2, type print 3, Back: each edit dropped its
    // link from the address bar, so Back names no program and nothing is replaced.
    await freshPage();
    const links = [];
    for (const program of ['print 1.', 'print 2.']) {
      await replaceSource(program);
      await press('Share');
      await page.waitForFunction(() => location.hash.startsWith('#p='));
      links.push(await page.evaluate(() => location.hash));
    }
    await replaceSource('print 3.');
    await page.goBack();
    await sleep(300);
    assert.equal(await source(), 'print 3.');
    // Links opened in the tab, then an edit, then Back to the first: the page asks.
    for (const [answer, kept] of [['Keep my program', 'print 3.'], ["Open the link's program", 'print 1.']]) {
      await freshPage(links[0]);
      await page.evaluate((h) => { location.hash = h; }, links[1]);
      await page.waitForFunction(() => document.querySelector('.cm-content').innerText === 'print 2.');
      await replaceSource('print 3.');
      await page.goBack();
      await page.waitForSelector(`${byId('ask')}:not([hidden])`);
      assert.equal(await source(), 'print 3.');
      await press(answer);
      assert.equal(await source(), kept, answer);
      assert.equal(await page.$eval(byId('ask'), (e) => e.hidden), true);
      await page.waitForFunction((p) => localStorage.getItem('tiny16.program') === p, {}, kept);
    }
  });

  // ---- layout and traps ----

  test('the page: at 1280 by 800 the output stands beside the editor and its end in view', async () => {
    await page.setViewport({ width: 1280, height: 800 });
    try {
      await setSource(`${'print 1;\n'.repeat(60)}print 2.`);
      assert.equal(await text('status'), '');
      assert.match(await page.$eval('.hint', (e) => e.textContent), /Write a program, then Run or Ctrl\+Enter/);
      await press('Run');
      assert.equal(await finished(), 'exit status 0: ran to its end');
      const [editorBox, consoleBox, runBox, statusBox] = await Promise.all(
        [byId('source'), byId('console'), byId('run'), byId('status')].map(async (s) => (await page.$(s)).boundingBox()));
      assert.ok(consoleBox.x >= editorBox.x + editorBox.width, 'the output beside the editor');
      assert.ok(consoleBox.y + consoleBox.height <= 800, `the output ends at ${consoleBox.y + consoleBox.height}`);
      assert.ok(Math.abs(statusBox.y + statusBox.height / 2 - (runBox.y + runBox.height / 2)) < runBox.height,
        'the status beside Run');
      assert.ok(statusBox.y + statusBox.height <= 800);
      // The console shows its end: STOP.
      assert.equal(await page.$eval(byId('console'), (e) => e.scrollTop + e.clientHeight >= e.scrollHeight - 2), true);
    } finally {
      await page.setViewport({ width: 900, height: 900 });
    }
  });

  test('the page: on a phone a run brings the output into view and leaves the keyboard closed', async () => {
    await page.setViewport({ width: 390, height: 800 });
    try {
      await setSource(`'a longer program'\n${'a = 1;\n'.repeat(30)}print 2.`);
      await press('Run');
      assert.equal(await finished(), 'exit status 0: ran to its end');
      await sleep(100);
      const box = await (await page.$(byId('console'))).boundingBox();
      assert.ok(box.y < 800 && box.y + box.height > 0, `the output at ${box.y}`);
      assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), false);
    } finally {
      await page.setViewport({ width: 900, height: 900 });
    }
  });

  test('the page: Clear while a read waits keeps the input line, and the run goes on', async () => {
    await freshPage();
    await press('Run');
    await typeAtPrompt('3');
    await page.waitForFunction((s) => document.querySelector(s)?.getAttribute('aria-label') === 'INPUT b[1] :', {}, byId('stdin'));
    await press('Clear');
    assert.equal(await text('console'), '');
    await typeAtPrompt('4');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await text('console'), '4\nc[2] = 14\nPRINT 13\nSTOP\n\n\n');
  });

  test('the page: after Stop nothing more of the output is drawn', async () => {
    await freshPage();
    await setSource(kBigOutput);
    await press('Run');
    await page.waitForFunction((s) => document.querySelector(s).textContent.length > 50000, { polling: 10 }, byId('console'));
    await press('Stop');
    assert.equal(await text('status'), 'stopped');
    const shown = (await text('console')).length;
    await sleep(400);
    assert.equal((await text('console')).length, shown);
    assert.match(await text('console'), /\[stopped\]$/);
  });

  test('the page: an example chosen during a run is loaded, and the run ends', async () => {
    await freshPage();
    await press('Run');
    await page.waitForSelector(byId('stdin'));
    const program = read(path.join(examples, 'groups.t16'));
    await page.select(byId('examples'), program);
    await page.waitForFunction((p) => localStorage.getItem('tiny16.program') === p, {}, program);
    assert.match(await text('status'), /^example groups/);
    assert.equal(await page.$eval(byId('run'), (e) => e.disabled), false);
  });

  test('the page: a program over 1 MiB is refused and the last output stays', async () => {
    await freshPage();
    await replaceSource('print 5.');
    await press('Run');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await setSource(`'${'x'.repeat(1 << 20)}' print 6.`);
    await page.evaluate(() => { document.querySelector('[data-testid="console"]').dataset.before = 'yes'; });
    await press('Run');
    assert.match(await text('status'), /too long to run here/);
    assert.equal(await page.$eval(byId('console'), (e) => e.dataset.before), 'yes');
  });

  test('the page: a run keeps running while keys typed into the editor are answered', async () => {
    await freshPage();
    await replaceSource('input a; print a.');
    await press('Run');
    await page.waitForSelector(byId('stdin'));
    await page.click('.cm-content');
    await page.keyboard.type('x');
    assert.equal(await source(), 'input a; print a.');
    await page.waitForFunction((s) => /cannot change while it runs/.test(document.querySelector(s).textContent), {}, byId('status'));
  });

  test('the page: the warnings found before a divide error stay after it', async () => {
    await freshPage();
    await replaceSource('a = 7 / 0;\nprint 70000.');
    await page.waitForSelector('.cm-lintRange-warning');
    await press('Run');
    assert.equal(await finished(), 'exit status 3: divide error');
    await sleep(100);
    assert.equal(await page.$eval('.cm-lintRange-error.place', (e) => e.textContent), '/');
    assert.deepEqual(await page.$$eval('.cm-lintRange-warning', (ms) => ms.map((m) => m.textContent)), ['70000']);
  });

  test('the page: a warning\'s tooltip on line 2 stays off the buttons', async () => {
    await freshPage();
    await replaceSource('a = 1;\nprint 40000.');
    const mark = await page.waitForSelector('.cm-lintRange-warning');
    await mark.hover();
    const tip = await (await page.waitForSelector('.cm-tooltip-lint')).boundingBox();
    const buttons = await page.$$eval('.buttons button', (bs) => bs.map((b) => b.getBoundingClientRect().toJSON()));
    for (const b of buttons) {
      const apart = tip.x >= b.right || tip.x + tip.width <= b.left || tip.y >= b.bottom || tip.y + tip.height <= b.top;
      assert.ok(apart, `the tooltip ${JSON.stringify(tip)} covers a button ${JSON.stringify(b)}`);
    }
  });

  // ---- warnings that teach ----

  test('the page: a warning\'s name tells what happened and what to write instead', async () => {
    await freshPage();
    await replaceSource('a = 1;\nprint 70000.');
    await page.waitForSelector(`${byId('problems')} li`);
    await press('[-Wbig-number]');
    const about = await page.$eval(byId('about'), (e) => (e.hidden ? null : e.innerText));
    assert.match(about, /\[-Wbig-number\]/);
    assert.match(about, /What happened: a number keeps its low 16 bits: 4464/);
    assert.match(about, /What to write instead: print 7000\./);
    await press('Close');
    assert.equal(await page.$eval(byId('about'), (e) => e.hidden), true);
  });

  test('the page: F8 and Shift+F8 go from warning to warning, and the count is announced', async () => {
    await freshPage();
    await replaceSource('print 40000;\nprint 1;\nprint 50000;\nprint 60000.');
    await page.waitForFunction((s) => /^3 warnings/.test(document.querySelector(s).textContent), {}, byId('count'));
    assert.equal(await page.$eval(byId('count'), (e) => e.getAttribute('role')), 'status');
    const line = () => page.evaluate(() => {
      const node = document.getSelection().anchorNode;
      const at = (node.nodeType === Node.TEXT_NODE ? node.parentElement : node).closest('.cm-line');
      return [...document.querySelectorAll('.cm-line')].indexOf(at) + 1;
    });
    await page.click('h1');
    await page.keyboard.press('F8');
    const first = await line();
    await page.keyboard.press('F8');
    const second = await line();
    await chord('Shift', 'F8');
    const back = await line();
    // From the end of the text F8 goes round to the first.
    assert.deepEqual([first, second, back], [1, 3, 1]);
  });

  test('the page: warnings that follow from one cause are shown as such', async () => {
    await freshPage();
    // tiny16 itself leaves out what follows from a keyword in upper case.
    await replaceSource('PRINT (a + b) / 2.');
    await page.waitForFunction((s) => /^1 warning/.test(document.querySelector(s).textContent), {}, byId('count'));
    assert.match(await page.$eval(`${byId('problems')} li`, (l) => l.textContent), /^1:1 warning: 'PRINT' is a name/);
    // After a statement's first warning, the page marks those it brings.
    await replaceSource('print 1 ; input 5 + 2.');
    await page.waitForFunction((s) => document.querySelectorAll(`${s} li`).length === 2, {}, byId('problems'));
    const listed = await page.$$eval(`${byId('problems')} li`, (ls) => ls.map((l) => [l.className, l.textContent]));
    assert.match(listed[0][1], /^1:17 warning: '5' is not a name/);
    assert.equal(listed[0][0], '');
    assert.equal(listed[1][0], 'follows');
    assert.match(listed[1][1], /^1:19 knock-on: follows from the warning at 1:17: /);
    assert.match(await text('count'), /^2 warnings/);
  });

  // Twenty thousand lines that each warn: the list shows its first few
  // hundred, and a key typed at the end is marked without freezing the page.
  test('the page: 20,000 warnings while typing: a short list, a mark soon, no long pause', async () => {
    await freshPage();
    await setSource(`${'print 40000;\n'.repeat(20000)}print 4000.`);
    await page.waitForFunction((s) => /^20000 warnings/.test(document.querySelector(s).textContent),
      { timeout: 20000 }, byId('count'));
    assert.equal(await page.$$eval(`${byId('problems')} li`, (ls) => ls.length), 301);
    assert.equal(await page.$eval(`${byId('problems')} li.more`, (e) => e.textContent), '19700 more');
    await page.click('.cm-content');
    await chord('Control', 'End');
    await page.keyboard.press('ArrowLeft');
    await watchMainThread();
    await page.evaluate(() => {
      window.markSeen = null;
      document.querySelector('.cm-content').addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, { once: true });
      const count = document.querySelector('[data-testid="count"]');
      new MutationObserver((_, observer) => {
        if (/^20001 warnings/.test(count.textContent)) {
          window.markSeen = performance.now() - window.keyAt;
          observer.disconnect();
        }
      }).observe(count, { subtree: true, childList: true, characterData: true });
    });
    await page.keyboard.type('0');
    await page.waitForFunction(() => window.markSeen !== null, { timeout: 20000 });
    const [seen, longest] = await page.evaluate(() => [window.markSeen, window.longest]);
    figure('keystroke to its mark on a 20,000-line program, ms', engine, Math.round(seen));
    figure('longest main-thread task while typing on a 20,000-line program, ms', engine, longestTask(longest.task));
    figure('longest gap of a 10 ms timer while typing on a 20,000-line program, ms', engine, Math.round(longest.gap));
    assert.ok(seen < 5000, `the mark came after ${seen} ms`);
  });

  test('the page: a run with 100,000 warnings reaches its status, and the page answers', async () => {
    await freshPage();
    await setSource(`${'a=200*200;'.repeat(100000)}print 1.`);
    await watchMainThread();
    await page.evaluate(() => {
      document.querySelector('[data-testid="run"]').addEventListener('click', () => { window.ranAt = performance.now(); });
      new MutationObserver((_, observer) => {
        if (/^exit status/.test(document.querySelector('[data-testid="status"]').textContent)) {
          window.endedAt = performance.now();
          observer.disconnect();
        }
      }).observe(document.querySelector('[data-testid="status"]'), { childList: true, characterData: true, subtree: true });
    });
    await press('Run');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await page.waitForFunction((s) => /^100000 warnings/.test(document.querySelector(s).textContent), {}, byId('count'));
    const [took, longest] = await page.evaluate(() => [window.endedAt - window.ranAt, window.longest]);
    figure('a run with 100,000 warnings, Run to its status, ms', engine, Math.round(took));
    figure('longest main-thread task during it, ms', engine, longestTask(longest.task));
    figure('longest gap of a 10 ms timer during it, ms', engine, Math.round(longest.gap));
    assert.equal(await page.$eval(`${byId('problems')} li.more`, (e) => e.textContent), '99700 more');
    assert.ok(longest.gap < 2000, `the page did not answer for ${longest.gap} ms`);
  });

  // ---- the stepper ----

  test('window.tiny16.trace gives the events that tiny16 --trace=json writes', async () => {
    for (const [program, stdin] of [
      [read(path.join(examples, 'walk.t16')), ''],
      [read(path.join(examples, 'sum.t16')), '3\n4\n'],
      ['input a; input b.', 'x'],
      ['a_b = 3;\tprint a * 200 * 200.', ''],
      ['a = 7; print a / 0.', ''],
      ['print 1. print 2.', ''],
      ['a = 1 ) + 2; print (1 - (2) * 3.', ''],
    ]) {
      const expected = natively(program, stdin, ['--trace=json', 'program.t16']).stderr.split('\n')
        .filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
      assert.ok(expected.length > 2, program);
      const traced = await page.evaluate((p, i) => window.tiny16.trace(p, i), program, stdin);
      assert.deepEqual(traced, expected, program.slice(0, 30));
    }
    // The trace that the unit tests replay is the binary's.
    const fixture = fs.readFileSync(path.join(root, 'web/test/walk.trace.jsonl'), 'latin1');
    assert.equal(natively('x = 2 * (3 + 4) + 5;\nprint ) * 2.', '', ['--trace=json', 'program.t16']).stderr, fixture);
  });

  // The walk example: 2 * (3 + 4) + 5, where the group's value, 7, is
  // parked and then read back by the ')' of the next statement.
  const stepState = () => page.evaluate(() => {
    const stepper = document.querySelector('[data-testid="stepper"]');
    return {
      stack: [...stepper.querySelectorAll('[aria-label="Call stack"] li')].map((l) => l.firstChild.textContent),
      variables: [...stepper.querySelectorAll('[aria-label="Variables"] tbody tr')]
        .map((r) => [...r.cells].map((c) => c.textContent).join(' ')),
      group: stepper.querySelector('[aria-label="Group value"]').textContent,
      output: stepper.querySelector('[aria-label="Output up to this step"]').textContent,
      symbol: document.querySelector('.cm-stepSymbol')?.textContent ?? null,
      span: [...document.querySelectorAll('.cm-stepSpan')].map((e) => e.textContent).join('') || null,
    };
  });
  const now = () => text('step-now');

  test('the page: Step walks through 2 * (3 + 4) + 5, forward and back', async () => {
    await freshPage();
    assert.match(await page.$eval('.hint', (e) => e.textContent), /Step to walk through the run/);
    const program = read(path.join(examples, 'walk.t16'));
    await page.select(byId('examples'), program);
    // Its two warnings listed first, so that the list does not move the stepper.
    await page.waitForFunction((s) => /^2 warnings/.test(document.querySelector(s).textContent), {}, byId('count'));
    await press('Step');
    await page.waitForSelector(`${byId('stepper')}:not([hidden])`);
    assert.equal(await finished(), 'exit status 0: ran to its end');
    // Nothing of a later step shows: the whole run's output is held, out of sight.
    assert.equal(await page.$eval(byId('console'), (e) => e.getClientRects().length), 0);
    assert.match(await text('held'), /the stepper shows the output up to its step/);
    // By expressions: the first stop is the start, then 3 + 4.
    assert.equal(await (await named('select', 'Step by')).evaluate((e) => e.value), 'expression');
    assert.match(await now(), /^Step 1 of \d+: the run starts$/);
    await press('Step');
    assert.match(await now(), /^Step 2 of \d+: 3 \+ 4 is 7$/);
    let s = await stepState();
    assert.deepEqual(s.stack, ['Program', 'StatSeq', 'Stat', 'Expr', 'Mul, value so far 2, waits on *', 'Operand',
      'Expr, value so far 7']);
    // The operation's span and the symbol just read are marked apart.
    assert.deepEqual([s.span, s.symbol], ['3 + 4', ')']);
    const slider = await named('input', 'Steps');
    assert.match(await slider.evaluate((e) => e.getAttribute('aria-valuetext')), /^step 2 of \d+: 3 \+ 4 is 7$/);
    const scrolled = await page.evaluate(() => scrollY);
    await press('Step forward');
    assert.match(await now(), /: the group value is 7$/);
    s = await stepState();
    assert.deepEqual([s.group, s.span], ['7', '(3 + 4)']);
    await press('Step forward');
    assert.match(await now(), /: the \) reads back the group value 7$/);
    assert.equal((await stepState()).span, ')');
    await press('Step');
    assert.match(await now(), /: 7 \+ 5 is 12$/);
    await press('Step');
    assert.match(await now(), /: 2 \* 12 is 24$/);
    assert.equal((await stepState()).span, '2 * (3 + 4) + 5');
    await press('Step');
    s = await stepState();
    assert.match(await now(), /: x\[0\] = 24$/);
    assert.deepEqual(s.variables, ['0 x 24 (just changed)']);
    assert.equal(s.output, 'x[0] = 24\n');
    // The editor shows the step; the page stays where the learner steps.
    assert.equal(await page.evaluate(() => scrollY), scrolled);
    // Back, and the keys while the stepper has focus.
    await press('Back');
    assert.match(await now(), /: 2 \* 12 is 24$/);
    assert.equal((await stepState()).output, '');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.match(await now(), /: the \) reads back the group value 7$/);
    await page.keyboard.press('ArrowRight');
    assert.match(await now(), /: 7 \* 2 is 14$/);
    assert.equal((await stepState()).group, '7');
    await press('To end');
    s = await stepState();
    assert.match(await now(), /the run ends with status 0$/);
    assert.equal(s.output, read(path.join(examples, 'walk.out')));
    assert.deepEqual(s.variables, ['0 x 24']);
    await page.keyboard.press('Home');
    assert.match(await now(), /^Step 1 of \d+: the run starts$/);
    // A step by symbols, in plain words: the slider goes over every one.
    await page.select('[aria-label="Step by"]', 'symbol');
    const max = Number(await slider.evaluate((e) => e.max));
    await slider.evaluate((e) => { e.value = '3'; e.dispatchEvent(new Event('input', { bubbles: true })); });
    assert.match(await now(), /^Step 4 of (\d+): reads the number 2 at 2:5$/);
    assert.equal(await page.$eval(byId('step-now'), (e) => e.title), 'SCONST');
    assert.equal((await stepState()).symbol, '2');
    assert.equal(max + 1, Number(/of (\d+)/.exec(await now())[1]));
    assert.equal(await page.$eval(byId('step-now'), (e) => e.getAttribute('aria-live')), 'polite');
    // Each routine explains itself on focus.
    await page.focus('[aria-label="Call stack"] li');
    assert.match(await page.$eval('[aria-label="Call stack"] li', (e) => e.innerText), /Program: the whole text/);
    // The parse tree, opened, has the routines.
    await page.click('.treeBox summary');
    await page.waitForFunction(() => /^Program/.test(document.querySelector('[aria-label="Parse tree"]').textContent));
    // The grammar, opened, has a diagram for each rule, the one walked marked.
    await page.click('.grammarBox summary');
    const rules = await page.$$eval('[aria-label="Grammar"] figure', (fs) => fs.map((f) => [f.querySelector('figcaption').textContent,
      f.getAttribute('aria-current'), f.querySelector('svg') !== null]));
    assert.deepEqual(rules.map(([t]) => t.split(' ')[0]), ['Program', 'StatSeq', 'Stat', 'Expr', 'Sum', 'Mul', 'Operand']);
    assert.deepEqual(rules.filter(([, current]) => current === 'true').map(([t]) => t.split(' ')[0]), ['Stat']);
    assert.ok(rules.every(([, , drawn]) => drawn));
    // An edit closes the stepper.
    await page.click('.cm-content');
    await page.keyboard.type(' ');
    await page.waitForSelector(`${byId('stepper')}[hidden]`);
    assert.equal(await page.$('.cm-stepSymbol'), null);
    assert.equal(await page.$eval(byId('console'), (e) => e.getClientRects().length > 0), true);
    assert.deepEqual(pageErrors, []);
  });

  test('the page: the stepper from the keyboard alone', async () => {
    await freshPage();
    await replaceSource('a = 1 + 2;\nprint a * 4.');
    await page.focus(byId('step'));
    await page.keyboard.press('Enter');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.match(await now(), /^Step 1 of \d+: the run starts$/);
    await page.keyboard.press('ArrowRight');
    assert.match(await now(), /^Step 2 of \d+: 1 \+ 2 is 3$/);
    await page.keyboard.press('End');
    assert.match(await now(), /the run ends with status 0$/);
    await page.keyboard.press('ArrowLeft');
    assert.match(await now(), /: prints 12$/);
    // Tab goes on to every way to move, and Enter presses them.
    const order = [];
    for (let k = 0; k < 4; ++k) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.textContent));
    }
    assert.deepEqual(order, ['To start', 'Back', 'Step forward', 'To end']);
    await page.keyboard.press('Enter');
    assert.match(await now(), /the run ends with status 0$/);
    await chord('Shift', 'Tab');
    await page.keyboard.press('Enter');
    assert.match(await now(), /the run ends with status 0$/);
  });

  // With the standard input box filled, Run and Step read it the same way,
  // as a file whose end is the end of input.
  test('the page: Run and Step take the standard input box the same way', async () => {
    await freshPage();
    await replaceSource('input a; input b; print a + b.');
    await page.click('details.ahead summary');
    await page.type(byId('input-ahead'), '3');
    await press('Run');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await text('console'), 'INPUT a[0] : INPUT b[1] : PRINT 3\nSTOP\n\n\n');
    await press('Step');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await press('To end');
    assert.equal((await stepState()).output, 'INPUT a[0] : INPUT b[1] : PRINT 3\nSTOP\n\n\n');
  });

  // Without it, the stepper asks when the steps reach the read, shows what
  // was typed as the console does, and gives the focus back to the steps.
  test('the page: the stepper asks when the steps reach the read, and the keys step again after', async () => {
    await freshPage();
    await replaceSource('print 1; input a; input b; print a + b.');
    await page.select('[aria-label="Step by"]', 'statement');
    await press('Step');
    await page.waitForFunction((s) => /waits for input/.test(document.querySelector(s).textContent), {}, byId('status'));
    // At the first step nothing is asked yet.
    assert.match(await now(), /^Step 1 of 2: the run starts$/);
    assert.equal(await page.$(byId('stdin')), null);
    await page.keyboard.press('ArrowRight');
    assert.match(await now(), /^Step 2 of 2 \(the run waits for input\): prints 1$/);
    const line = await page.waitForSelector(byId('stdin'));
    assert.equal(await line.evaluate((e) => e.getAttribute('aria-label')), 'INPUT a[0] :');
    assert.equal((await stepState()).output, 'PRINT 1\nINPUT a[0] : ');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    // The focus is back on the stepper: the arrow keys step, the editor is untouched.
    await page.waitForFunction((s) => document.querySelector(s).contains(document.activeElement), {}, byId('stepper'));
    await page.waitForFunction(() => /Step 2 of 3/.test(document.querySelector('[data-testid="step-now"]').textContent));
    await page.keyboard.press('ArrowRight');
    assert.match(await now(), /: reads 3 into a\[0\]$/);
    await page.waitForSelector(byId('stdin'));
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await page.keyboard.press('End');
    assert.equal((await stepState()).output, 'PRINT 1\nINPUT a[0] : 3\nINPUT b[1] : 4\nPRINT 7\nSTOP\n\n\n');
    assert.equal(await source(), 'print 1; input a; input b; print a + b.');
    assert.deepEqual(await page.$$eval('[aria-label="Variables"] tbody tr', (rs) => rs.map((r) => r.textContent)),
      ['0a3', '1b4']);
  });

  test('the page: Stop during a walk ends it where it is, and says so', async () => {
    await freshPage();
    await replaceSource('print 1; input a; print a.');
    await press('Step');
    await page.waitForFunction((s) => /waits for input/.test(document.querySelector(s).textContent), {}, byId('status'));
    await press('Stop');
    assert.equal(await text('status'), 'stopped');
    await press('To end');
    assert.match(await now(), /^Step (\d+) of \1: Stop ended the run here: the steps after it were not made$/);
    assert.match(await text('step-note'), /^Stop ended the run after \d+ events: the walk ends there$/);
    await press('Back');
    assert.doesNotMatch(await now(), /goes on|waits/);
  });

  test('the page: a divide error is the last step, marked, with "Divide error" in its output', async () => {
    await freshPage();
    await replaceSource('a = 7; print a / 0.');
    await press('Step');
    assert.equal(await finished(), 'exit status 3: divide error');
    await press('To end');
    assert.match(await now(), /Divide error: the run ends with status 3$/);
    const s = await stepState();
    assert.equal(s.span, '/');
    assert.equal(s.output, 'a[0] = 7\nPRINT Divide error\n');
  });

  test('the page: the nesting limit is the last step, at its "(", with the message in its output', async () => {
    await freshPage();
    // Whichever bound strikes first, the trace's or the run's, its message names it.
    await setSource(`print ${'('.repeat(2001)}1.`);
    await press('Step');
    assert.match(await finished(), /^exit status 4: a limit was exceeded: expression nested too deeply \(limit is \d+\)$/);
    // The stepper takes the walk in once the run has ended: its buttons are
    // pressed once it shows, as a user could press them.
    await page.waitForSelector(`${byId('stepper')}:not([hidden])`);
    await press('To end');
    assert.match(await now(), /the run ends with status 4: expression nested too deeply \(limit is \d+\)$/);
    const s = await stepState();
    // The "(" at the limit is marked.
    assert.equal(s.span, '(');
    assert.equal(await page.evaluate(() => document.querySelector('.cm-stepSpan').getBoundingClientRect().width > 0), true);
    assert.match(s.output, /^PRINT program\.t16:1:\d+: error: expression nested too deeply \(limit is \d+\)\n$/);
  });

  test('the page: a run of more events than the stepper holds says so, and its last step says the run went on', async () => {
    await freshPage();
    await setSource(`${'a = 1;'.repeat(20000)}print 2.`);
    await press('Step');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await page.waitForFunction((s) => document.querySelector(s).textContent !== '', {}, byId('step-note'));
    assert.match(await text('step-note'), /^this run has \d+ events: the stepper holds the first 200000$/);
    await press('To end');
    assert.match(await now(), /^Step \d+ of \d+: the run went on: \d+ more events were not kept \(the stepper holds the first 200000\)$/);
  });

  // A Step and a Back late in a walk of 10,000 statements, and a held arrow
  // key forward and back, timed in the page from the key to the step drawn.
  test('the page: a late step costs what an early one does, back as forward', async () => {
    await freshPage();
    await setSource(`${'a = a + 1;\n'.repeat(10000)}print a.`);
    await page.select('[aria-label="Step by"]', 'statement');
    await press('Step');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    const timed = (key, times) => page.evaluate((k, n) => {
      const stepper = document.querySelector('[data-testid="stepper"]');
      stepper.focus();
      const t0 = performance.now();
      // Each step laid out before the next, as a frame would show it.
      for (let i = 0; i < n; ++i) {
        stepper.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
        void document.querySelector('.cm-editor').getBoundingClientRect().height;
        void stepper.getBoundingClientRect().height;
      }
      return (performance.now() - t0) / n;
    }, key, times);
    await page.focus(byId('stepper'));
    const early = await timed('ArrowRight', 20);
    await page.keyboard.press('End');
    await timed('ArrowLeft', 5);
    const lateBack = await timed('ArrowLeft', 20);
    const lateForward = await timed('ArrowRight', 20);
    await timed('ArrowLeft', 300);
    const heldBack = await timed('ArrowLeft', 200);
    const heldForward = await timed('ArrowRight', 200);
    figure('a Step early in a walk of 10,000 statements, ms', engine, early.toFixed(2));
    figure('a Step late in it, ms', engine, lateForward.toFixed(2));
    figure('a Back late in it, ms', engine, lateBack.toFixed(2));
    figure('held arrow late in it, back, ms a step', engine, heldBack.toFixed(2));
    figure('held arrow late in it, forward, ms a step', engine, heldForward.toFixed(2));
    assert.match(await now(), /: a\[0\] = \d+$/);
    assert.ok(lateBack < 50 && lateForward < 50, `a late step took ${lateForward} ms, back ${lateBack} ms`);
    // The parse tree of so long a walk shows the last few statements, and how many came before.
    await page.click('.treeBox summary');
    await page.waitForSelector('[aria-label="Parse tree"] li.earlier');
    const tree = await page.$eval('[aria-label="Parse tree"]', (e) => [e.querySelectorAll('li').length, e.querySelector('li.earlier').textContent]);
    assert.ok(tree[0] < 300, `${tree[0]} items`);
    assert.match(tree[1], /^\d{4} earlier$/);
  });

  test('the page: a byte order mark, control and bidi-override characters are shown', async () => {
    await setSource('\ufeffprint 1;\u0007 print\u202e 2;\u200b print 3.');
    assert.deepEqual(await page.$$eval('.cm-quietChar', (ms) => ms.map((m) => m.title)), ['byte order mark']);
    assert.equal((await page.$$('.cm-specialChar')).length, 3);
    assert.deepEqual(pageErrors, []);
    // The text is kept as it was.
    assert.equal(await kept(), '\ufeffprint 1;\u0007 print\u202e 2;\u200b print 3.');
  });

  // axe-core over the page in each of its states: nothing found.
  test('the page: axe finds nothing, at the start, warned, stepping, at a prompt, explaining', async () => {
    const axe = fs.readFileSync(path.join(root, 'web/node_modules/axe-core/axe.min.js'), 'utf8');
    const check = async (state) => {
      if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axe });
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      assert.deepEqual(found, [], state);
    };
    await freshPage();
    await check('initial');
    await replaceSource('a = 1;\nprint 70000;\ninput b.');
    await page.waitForSelector(`${byId('problems')} li`);
    await check('warned');
    await press('[-Wbig-number]');
    await check('explanation open');
    await press('Close');
    await press('Step');
    await page.waitForFunction((s) => /waits for input/.test(document.querySelector(s).textContent), {}, byId('status'));
    await press('Step forward');
    await page.click('.treeBox summary');
    await page.click('.grammarBox summary');
    await page.waitForSelector('[aria-label="Parse tree"] li');
    await check('stepping, with the parse tree and the grammar open');
    await press('To end');
    await page.waitForSelector(byId('stdin'));
    await check('at the stepper\'s prompt');
    await press('Close');
    await press('Run');
    await page.waitForSelector(byId('stdin'));
    await check('at a prompt');
  });

  test('the page: a long run\'s output is summed up for a screen reader, not read line by line', async () => {
    await freshPage();
    await replaceSource(`${'print 1;'.repeat(100)}print 2.`);
    await press('Run');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await page.$eval(byId('console'), (e) => e.getAttribute('aria-live')), 'off');
    await page.waitForFunction((s) => document.querySelector(s).textContent !== '', {}, byId('output-summary'));
    assert.equal(await text('output-summary'), 'the run wrote 104 lines: they are in the Output box');
    await replaceSource('print 1.');
    await press('Run');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    assert.equal(await page.$eval(byId('console'), (e) => e.getAttribute('aria-live')), 'polite');
    assert.equal(await text('output-summary'), '');
  });

  // ---- a teacher's ----

  test('the page: a link to a step opens the walk there, and ?embed shows the editor, Run, Step and the stepper', async () => {
    await freshPage();
    await replaceSource('print 2 * (3 + 4) + 5.');
    await press('Step');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await press('Step');
    await press('Step');
    assert.match(await now(), /^Step 3 of \d+: the group value is 7$/);
    await press('Share');
    await page.waitForFunction(() => /&step=3&by=expression$/.test(location.hash));
    const link = await page.evaluate(() => location.href);
    for (const [address, embedded] of [[link, false], [link.replace('index.html#', 'index.html?embed#'), true]]) {
      await page.goto(`${origin()}/README.txt`);
      await page.evaluate(() => localStorage.clear());
      await page.goto('about:blank');
      const opened = Date.now();
      await page.goto(address);
      await page.waitForFunction(() => /^Step 3 of/.test(document.querySelector('[data-testid="step-now"]')?.textContent));
      figure(`a step link opened${embedded ? ' in ?embed' : ''}, to its step shown, ms`, engine, Date.now() - opened);
      assert.match(await now(), /^Step 3 of \d+: the group value is 7$/);
      assert.equal((await stepState()).span, '(3 + 4)');
      const visible = (s) => page.$eval(s, (e) => e.getClientRects().length > 0);
      assert.equal(await visible('header'), !embedded);
      assert.equal(await visible('.help'), !embedded);
      for (const name of ['Run', 'Step', 'Share', 'Step forward']) await named('button', name);
    }
    // In a frame, input works: the box, and the prompt when the steps reach the read.
    await replaceSource('input a; print a.');
    await press('Step');
    await page.waitForSelector(byId('stdin'));
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await press('To end');
    assert.equal((await stepState()).output, 'INPUT a[0] : 5\nPRINT 5\nSTOP\n\n\n');
  });

  // In a course page's frame: Step, the prompt when the steps reach the read, and the steps after it.
  test('the page: ?embed in a frame steps, asks and answers', async () => {
    await freshPage();
    await page.setContent(`<!doctype html><title>course</title><h1>A course page</h1>
      <iframe title="tiny16" src="${origin()}/index.html?embed" width="900" height="700"></iframe>`);
    const frame = await (await page.waitForSelector('iframe')).contentFrame();
    await frame.waitForSelector('body[data-ready="yes"]');
    assert.equal(await frame.$eval('header', (e) => e.getClientRects().length), 0);
    await frame.evaluate(() => localStorage.clear());
    await frame.click('.cm-content');
    await chord('Control', 'a');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('input a; print a * 3.');
    await frame.click('[data-testid="step"]');
    await frame.waitForSelector('[data-testid="stdin"]');
    await frame.focus('[data-testid="stdin"]');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await frame.waitForFunction(() => /^exit status 0/.test(document.querySelector('[data-testid="status"]').textContent));
    await page.keyboard.press('End');
    assert.equal(await frame.$eval('[aria-label="Output up to this step"]', (e) => e.textContent),
      'INPUT a[0] : 7\nPRINT 21\nSTOP\n\n\n');
  });

  test('the page: at 960 by 540 the source, its marks, the step, the call stack and the group value are in view', async () => {
    await page.setViewport({ width: 960, height: 540 });
    try {
      // The walk at the ")" read back, with ten routines open, after a dozen lines.
      await setSource(`${"'a line'\n".repeat(12)}${read(path.join(examples, 'walk.t16'))}`);
      await press('Step');
      assert.equal(await finished(), 'exit status 0: ran to its end');
      for (let k = 0; k < 3; ++k) await press('Step forward');
      assert.match(await now(), /reads back the group value 7$/);
      assert.equal(await page.$$eval('[aria-label="Call stack"] li', (ls) => ls.length), 10);
      const inView = await page.evaluate(() => ['.cm-stepSpan', '[data-testid="step-now"]', '[aria-label="Call stack"]',
        '[aria-label="Group value"]', '.cm-content'].map((s) => {
        const b = document.querySelector(s).getBoundingClientRect();
        return [s, b.top >= 0 && b.bottom <= innerHeight && b.left >= 0 && b.right <= innerWidth && b.height > 0];
      }));
      assert.deepEqual(inView.filter(([, ok]) => !ok), []);
    } finally {
      await page.setViewport({ width: 900, height: 900 });
    }
  });

  test('the page: with forced colours the margin\'s marks keep a colour', async (t) => {
    if (engine !== 'chromium') return t.skip('forced colours are emulated in Chromium');
    await freshPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
    assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
    try {
      await replaceSource('print 70000.');
      await press('Run');
      assert.equal(await finished(), 'exit status 0: ran to its end');
      await page.waitForSelector('.cm-lint-marker-warning');
      // The mark stands out from the gutter it is in, whose colour forced colours set.
      const [marks, gutter] = await page.evaluate(() => [[...document.querySelectorAll('.cm-lint-marker-warning')]
        .map((m) => getComputedStyle(m).backgroundColor), getComputedStyle(document.querySelector('.cm-gutters')).backgroundColor]);
      assert.ok(marks.length > 0);
      assert.ok(marks.every((c) => c !== gutter && !/rgba\(0, 0, 0, 0\)|transparent/.test(c)), `${marks.join()} on ${gutter}`);
    } finally {
      await cdp.send('Emulation.setEmulatedMedia', { features: [] });
      await cdp.detach();
    }
  });

  test('the page: printed while stepping, the program, the step, the call stack, the variables and the output', async (t) => {
    await freshPage();
    await replaceSource('x = 2 * (3 + 4) + 5;\nprint x.');
    await page.select('[aria-label="Step by"]', 'statement');
    await press('Step');
    assert.equal(await finished(), 'exit status 0: ran to its end');
    await press('Step');
    if (engine !== 'chromium') return t.skip('the PDF is printed in Chromium');
    const file = path.join(os.tmpdir(), `tiny16-print-${process.pid}.pdf`);
    await page.pdf({ path: file, format: 'A4' });
    const r = spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    fs.rmSync(file, { force: true });
    assert.equal(r.status, 0, r.stderr);
    const printed = r.stdout;
    for (const want of [/x = 2 \* \(3 \+ 4\) \+ 5;/, /print x\./, /Step 2 of 4: x\[0\] = 24/, /Call stack/, /Program/,
      /Variables/, /24 \(just changed\)/, /x\[0\] = 24/]) {
      assert.match(printed, want);
    }
    // No buttons on paper.
    assert.doesNotMatch(printed, /Step forward|Copy output/);
  });

  test('the page: opened from disk, it says how to serve it', async () => {
    await page.goto(`file://${site}/index.html`);
    await page.waitForSelector(`${byId('served')}:not([hidden])`);
    assert.match(await text('status'), /python3 -m http\.server -d build\/web\/site/);
    assert.equal(await page.$eval(byId('run'), (e) => e.disabled), true);
  });

  // The single file, opened from disk: its worker comes with it.
  test('the page as one file, opened from disk, runs and steps', async () => {
    const single = path.join(root, 'build/web/tiny16.html');
    figure('the single-file page, bytes', engine, fs.statSync(single).size);
    const asked = [];
    const seen = (r) => !r.url().startsWith('file:') && !r.url().startsWith('blob:') && !r.url().startsWith('data:')
      && asked.push(r.url());
    page.on('request', seen);
    try {
      await page.goto(`file://${single}`);
      await page.waitForSelector('body[data-ready="yes"]');
      assert.equal(await page.$eval(byId('served'), (e) => e.hidden), true);
      await page.evaluate(() => localStorage.clear());
      await replaceSource('input a; print a * 2.');
      await press('Run');
      await typeAtPrompt('21');
      assert.equal(await finished(), 'exit status 0: ran to its end');
      assert.equal(await text('console'), 'INPUT a[0] : 21\nPRINT 42\nSTOP\n\n\n');
      await press('Step');
      await page.waitForSelector(byId('stdin'));
      await page.keyboard.type('4');
      await page.keyboard.press('Enter');
      assert.equal(await finished(), 'exit status 0: ran to its end');
      await press('To end');
      assert.equal((await stepState()).output, 'INPUT a[0] : 4\nPRINT 8\nSTOP\n\n\n');
      // Its warnings are read through as in the served page.
      await replaceSource('print 70000.');
      await page.waitForSelector('.cm-lintRange-warning');
      const options = await page.$$eval(`${byId('examples')} option`, (os) => os.length);
      assert.equal(options, exampleNames.length + 1);
      assert.deepEqual(asked, []);
    } finally {
      page.off('request', seen);
    }
  });

  test('the page: nothing it asks for is missing, and every control has a name', async () => {
    const missing = [];
    const seen = (r) => r.status() >= 400 && missing.push(r.url());
    page.on('response', seen);
    await freshPage();
    await sleep(300);
    page.off('response', seen);
    assert.deepEqual(missing, []);
    const nameless = await page.$$eval('button, select, textarea, input, [role=log], [role=status]', (es, f) => {
      const nameOf = new Function(`return ${f}`)();
      return es.filter((e) => e.getAttribute('role') !== 'status' && !nameOf(e)).map((e) => e.outerHTML.slice(0, 60));
    }, accessibleName.toString());
    assert.deepEqual(nameless, []);
    assert.equal(await (await named('[role=log]', 'Output')).evaluate((e) => e.dataset.testid), 'console');
  });
}

for (const engine of (process.env.TINY16_BROWSERS || 'chromium firefox').split(/[ ,]+/).filter(Boolean)) {
  describe(engine, () => suite(engine));
}
