// Measures the web build in one browser (FX_BROWSER, as in the tests;
// Chromium unless test-web.sh is told another): each page's download size,
// each program's screen updates a second, paced (the default 30) and
// unpaced (?fps=0), over a few seconds after a second of warming up, and
// for a visitor's photo of 12 and of 50 megapixels (made here with
// ImageMagick) the time from choosing it to the effect's first frame on it
// and the longest time the page's main thread was busy meanwhile.
// Run by bash scripts/test-web.sh --measure (same environment as the tests).
'use strict';

const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {serve, launch} = require('./browser');

const site = process.env.FX_SITE;
const seconds = Number(process.env.FX_MEASURE_SECONDS || 5);

function size(names) {
  const files = names.map((name) => fs.readFileSync(path.join(site, name)));
  const raw = files.reduce((sum, bytes) => sum + bytes.length, 0);
  const gzip = files.reduce((sum, bytes) => sum + zlib.gzipSync(bytes, {level: 9}).length, 0);
  return `${(raw / 1024).toFixed(0)} KiB (${(gzip / 1024).toFixed(0)} KiB gzip -9)`;
}

// Chooses a photo of 12 and one of 50 megapixels on each page (fadefx: its
// picture, driftfx: one for all four) and reports the time from the choice
// to the first frame on it, and the longest gap between turns of a timer
// loop on the page's main thread in that time (how long the page froze).
async function photos(browser, origin, work) {
  for (const [megapixels, width, height] of [[12, 4000, 3000], [50, 8660, 5774]]) {
    const photo = path.join(work, `photo-${megapixels}mp.jpg`);
    execFileSync('convert', ['-size', '400x300', '-seed', '1', 'plasma:fractal', '-resize', `${width}x${height}!`,
                             '-attenuate', '0.4', '+noise', 'Gaussian', '-quality', '90', photo]);
    const bytes = fs.statSync(photo).size;
    for (const program of ['fadefx', 'driftfx']) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(() => {
        const watch = window.fxWatch = {chosen: 0, first: 0, gap: 0, restarted: false};
        document.addEventListener('DOMContentLoaded', () => {
          const canvas = document.getElementById('screen');
          document.getElementById('picture-files').addEventListener('change', () => {
            watch.chosen = performance.now();
            let last = watch.chosen;
            const tick = () => {
              const now = performance.now();
              watch.gap = Math.max(watch.gap, now - last);
              last = now;
              if (!watch.first)
                setTimeout(tick, 0);
            };
            setTimeout(tick, 0);
          }, true);
          canvas.addEventListener('fxpictures', () => { watch.restarted = true; });
          canvas.addEventListener('fxframe', () => {
            if (watch.restarted && !watch.first)
              watch.first = performance.now();
          });
        });
      });
      await page.goto(`${origin}${program}.html`);
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Running'),
                                 {timeout: 30000});
      await (await page.$('#picture-files')).uploadFile(photo);
      await page.waitForFunction(() => window.fxWatch.first > 0, {timeout: 120000});
      const watch = await page.evaluate(() => window.fxWatch);
      console.log(`${program}, ${megapixels}-megapixel photo (${width} x ${height} JPEG, ${(bytes / 1048576).toFixed(1)} MiB):`
                  + ` ${(watch.first - watch.chosen).toFixed(0)} ms from choosing it to the first frame,`
                  + ` main thread busy at most ${watch.gap.toFixed(0)} ms at a time`);
      await page.close();
    }
  }
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fx-web-measure-'));
  const served = await serve(site);
  const {server, origin} = served;
  const browser = await launch(process.env.FX_BROWSER, process.env.FX_BROWSER_PATH, path.join(work, 'profile'),
                               undefined, served);
  try {
    const programFiles = (program) => [`${program}.html`, `${program}.js`, `${program}.wasm`,
                                       ...fs.readdirSync(site).filter((name) => name === `${program}.data`),
                                       ...(program === 'fadefx' ? ['quenbrel.webp']
                                           : ['img1.webp', 'img2.webp', 'img3.webp', 'img4.webp'])];
    const shared = ['page.css', 'page.js', 'scale.js', 'effect.js', 'icon-32.png'];
    // The start page runs both programs in its previews, without the
    // effects' pages.
    const start = ['index.html', 'page.css', 'previews.js', 'effect.js', 'icon-32.png'];
    const program = (name) => programFiles(name).filter((file) => file !== `${name}.html`);
    console.log(`start page download ${size([...start, ...program('fadefx'), ...program('driftfx')])}`);
    for (const program of ['fadefx', 'driftfx'])
      console.log(`${program}.html alone download ${size([...shared, ...programFiles(program)])}`);
    await photos(browser, origin, work);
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
