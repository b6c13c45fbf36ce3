// Measures the web build in headless Chromium: each page's download size,
// and each program's screen updates a second, paced (the default 30) and
// unpaced (?fps=0), over a few seconds after a second of warming up.
// Run by bash scripts/test-web.sh --measure (same environment as the tests).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {serve, launch} = require('./browser');

const site = process.env.FX_SITE;
const seconds = Number(process.env.FX_MEASURE_SECONDS || 5);

function pageSize(program) {
  const files = ['index.html', 'page.css', 'page.js', `${program}.html`, `${program}.js`, `${program}.wasm`,
                 `${program}.data`].map((name) => fs.readFileSync(path.join(site, name)));
  const raw = files.reduce((sum, bytes) => sum + bytes.length, 0);
  const gzip = files.reduce((sum, bytes) => sum + zlib.gzipSync(bytes, {level: 9}).length, 0);
  return `${(raw / 1024).toFixed(0)} KiB (${(gzip / 1024).toFixed(0)} KiB gzip -9)`;
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fx-web-measure-'));
  const {server, origin} = await serve(site);
  const browser = await launch(process.env.FX_BROWSER, process.env.FX_BROWSER_PATH, path.join(work, 'profile'));
  try {
    for (const program of ['fadefx', 'driftfx'])
      console.log(`${program}: start page + ${program}.html download ${pageSize(program)}`);
    for (const program of ['fadefx', 'driftfx']) {
      for (const query of ['', '?fps=0']) {
        const page = await browser.newPage();
        await page.evaluateOnNewDocument(() => {
          window.fxUpdates = 0;
          document.addEventListener('DOMContentLoaded', () => document.getElementById('screen')
            .addEventListener('fxframe', () => { window.fxUpdates += 1; }));
        });
        await page.goto(`${origin}${program}.html${query}`);
        await page.waitForFunction(() => window.fxUpdates > 0, {timeout: 30000});
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const count = () => page.evaluate(() => [window.fxUpdates, performance.now()]);
        const [n0, t0] = await count();
        await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
        const [n1, t1] = await count();
        console.log(`${program}${query || ' (default)'}: ${((n1 - n0) * 1000 / (t1 - t0)).toFixed(1)} updates/s`);
        await page.close();
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
})().catch((error) => { console.error(error); process.exit(1); });
