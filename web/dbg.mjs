import puppeteer from 'puppeteer-core';
const b = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
const p = await b.newPage();
p.on('pageerror', (e) => console.log('pageerror', e.message));
p.on('console', (e) => console.log('console', e.text()));
await p.goto('http://127.0.0.1:8765/README.txt');
await p.evaluate(() => { localStorage.clear(); localStorage.setItem('tiny16.program', `${'print 40000;\n'.repeat(20000)}print 4000.`); });
await p.goto('http://127.0.0.1:8765/index.html');
await p.waitForSelector('body[data-ready="yes"]');
const show = async () => console.log(await p.evaluate(() => [document.querySelector('[data-testid="count"]').textContent, document.querySelector('[data-testid="status"]').textContent, (localStorage.getItem('tiny16.programs') || '').length]));
for (let i = 0; i < 3; ++i) { await new Promise((r) => setTimeout(r, 1000)); await show(); }
await p.click('.cm-content');
await p.keyboard.down('Control'); await p.keyboard.press('End'); await p.keyboard.up('Control');
await p.keyboard.press('ArrowLeft');
await p.keyboard.type('0');
for (let i = 0; i < 5; ++i) { await new Promise((r) => setTimeout(r, 1000)); await show(); }
await b.close();
