// Browser tests of the web build: the pages in headless Chromium, driven by
// puppeteer-core, against the recorder's frames and the desktop driftfx's
// snapshot for the same seed. Run by scripts/test-web.sh, which builds
// everything and sets:
//   FX_SITE      build-web/site          FX_RUN      build/run (pictures, font)
//   FX_RECORDER  the native recorder     FX_DRIFTFX  the native driftfx
//   FX_HOOK      the test hook library   FX_CHROMIUM the browser
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {serve, launch} = require('./browser');

const env = (name) => {
  const value = process.env[name];
  assert.ok(value, `${name} is not set (run bash scripts/test-web.sh)`);
  return value;
};
const site = env('FX_SITE');
const runDir = env('FX_RUN');

const SDL_KEYDOWN = 2;
const SDL_JOYBUTTONDOWN = 10;
const SDL_JOYBUTTONUP = 11;
const BUTTON_SELECT = 9;
const BUTTON_B = 13;

let work;
let server;
let origin;
let browser;

// --- pictures ---------------------------------------------------------------

// The 8-bit RGB pixels of a PNG file as the recorder writes them (colour
// type 2, not interlaced).
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let width = 0, height = 0;
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.deepEqual([data[8], data[9], data[12]], [8, 2, 0], `${file}: not 8-bit RGB without interlace`);
    } else if (type === 'IDAT') {
      chunks.push(data);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? rgb[y * stride + i - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rgb[y * stride + i] = (line[i] + predictor) & 255;
    }
  }
  return {width, height, rgb};
}

// The canvas pixels (RGBA, base64) as RGB.
function canvasRgb(frame) {
  const rgba = Buffer.from(frame.data, 'base64');
  const rgb = Buffer.alloc(frame.width * frame.height * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
    assert.equal(rgba[i + 3], 255);
  }
  return rgb;
}

function firstDifference(a, b, width) {
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i]) {
      const pixel = Math.floor(i / 3);
      return `first difference at (${pixel % width}, ${Math.floor(pixel / width)})`;
    }
  return 'equal';
}

// --- pages ------------------------------------------------------------------

// Opens a page of the site. The page's own events are collected in
// window.fxTest: the canvas at the updates after the polls in `grab`, the
// inputs the program took, its exit status. Console errors and warnings,
// page errors and failed requests are collected in `problems`.
async function open(address, grab = []) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    // The tests' own reads of the canvas make Chromium suggest a canvas
    // made for reading; that note is not the page's.
    if ((message.type() === 'error' || message.type() === 'warn')
        && !message.text().startsWith('Canvas2D: Multiple readback operations'))
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400)
      problems.push(`${response.status()} ${response.url()}`);
  });
  await page.evaluateOnNewDocument((wanted) => {
    const fxTest = window.fxTest = {frames: {}, inputs: [], ended: null, poll: -1};
    document.addEventListener('DOMContentLoaded', () => {
      const canvas = document.getElementById('screen');
      if (!canvas)
        return;
      canvas.addEventListener('fxframe', (event) => {
        fxTest.poll = event.detail.poll;
        if (!wanted.includes(event.detail.poll))
          return;
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < pixels.length; i += 0x8000)
          text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
        fxTest.frames[event.detail.poll] = {width: canvas.width, height: canvas.height, data: btoa(text)};
      });
      canvas.addEventListener('fxinput', (event) => fxTest.inputs.push(event.detail));
      canvas.addEventListener('fxended', (event) => { fxTest.ended = event.detail.status; });
    });
  }, grab);
  await page.goto(origin + address);
  return {page, problems};
}

async function close({page, problems}) {
  await page.close();
  assert.deepEqual(problems, [], 'the page had console errors or failed requests');
}

const until = (page, condition, ...args) => page.waitForFunction(condition, {timeout: 30000}, ...args);

async function endedText(page) {
  return page.evaluate(() => (document.getElementById('ended').hidden ? '' : document.getElementById('ended-text').textContent));
}

function record(effect, frames, seed) {
  const out = path.join(work, `recording-${effect}`);
  execFileSync(env('FX_RECORDER'), [effect, '--frames', String(frames), '--seed', String(seed), '--out', out],
               {cwd: runDir, stdio: ['ignore', 'ignore', 'inherit']});
  return (k) => readPng(path.join(out, `frame${String(k).padStart(4, '0')}.png`));
}

// ---------------------------------------------------------------------------

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'fx-web-'));
  ({server, origin} = await serve(site));
  browser = await launch(env('FX_CHROMIUM'), path.join(work, 'profile'));
});

after(async () => {
  if (browser)
    await browser.close();
  if (server)
    server.close();
  if (work)
    fs.rmSync(work, {recursive: true, force: true});
});

test('the start page links to both effects', async () => {
  const opened = await open('');
  const links = await opened.page.$$eval('a', (anchors) => anchors.map((a) => a.getAttribute('href')));
  assert.ok(links.includes('fadefx.html') && links.includes('driftfx.html'), links.join(' '));
  await close(opened);
});

// Frames 1, 2 and a later one of each program, read from the canvas at the
// program's own size, against the recorder's frames for the same seed.
for (const [effect, size, seed] of [['fadefx', [480, 272], 1], ['driftfx', [320, 240], 7]]) {
  test(`${effect}: frames 1, 2 and 20 equal the recorder's`, async () => {
    const polls = [1, 2, 20];
    const recorded = record(effect, 20, seed);
    const opened = await open(`${effect}.html?fps=0&seed=${seed}`, polls);
    await until(opened.page, (wanted) => wanted.every((k) => window.fxTest.frames[k]), polls);
    const frames = await opened.page.evaluate(() => window.fxTest.frames);
    for (const k of polls) {
      assert.deepEqual([frames[k].width, frames[k].height], size);
      const expected = recorded(k);
      const shown = canvasRgb(frames[k]);
      assert.ok(shown.equals(expected.rgb), `${effect} frame ${k}: ${firstDifference(shown, expected.rgb, size[0])}`);
    }
    await close(opened);
  });
}

// B then Space: the snapshot that the page offers is the desktop driftfx's
// snapshot with the same presses in the same polls, byte for byte; Escape
// then ends the effect and the page says so.
test('driftfx: B then Space offer tovi1.bmp, the desktop\'s snapshot of that frame; Escape ends it', async () => {
  const seed = 11;
  const opened = await open(`driftfx.html?seed=${seed}`);
  const {page} = opened;
  await until(page, () => window.fxTest.poll >= 3);
  await page.keyboard.press('b');
  await until(page, (b) => window.fxTest.inputs.some((i) => i.which === b && i.type === 11), BUTTON_B);
  await page.keyboard.press('Space');
  await page.waitForSelector('#snapshots a[download="tovi1.bmp"]', {timeout: 30000});
  const inputs = await page.evaluate(() => window.fxTest.inputs);
  const snapshot = inputs.find((i) => i.which === BUTTON_SELECT && i.type === SDL_JOYBUTTONDOWN);
  assert.ok(snapshot, JSON.stringify(inputs));

  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.click('#snapshots a[download="tovi1.bmp"]');
  const downloaded = path.join(downloads, 'tovi1.bmp');
  for (let i = 0; i < 300 && !fs.existsSync(downloaded); ++i)
    await new Promise((resolve) => setTimeout(resolve, 100));
  const offered = fs.readFileSync(downloaded);
  assert.equal(offered.length, 54 + 240 * 960);

  // The desktop program with the same seed and the same presses in the same
  // polls, ending after the snapshot's poll.
  const desktop = path.join(work, 'desktop');
  fs.mkdirSync(desktop);
  for (const file of ['img1.bmp', 'img2.bmp', 'img3.bmp', 'img4.bmp', 'font.mxf'])
    fs.copyFileSync(path.join(runDir, file), path.join(desktop, file));
  const script = inputs.filter((i) => i.type === SDL_JOYBUTTONDOWN || i.type === SDL_JOYBUTTONUP)
    .map((i) => `${i.poll}:${i.type === SDL_JOYBUTTONDOWN ? 'jd' : 'ju'}${i.which}`).join(';');
  try {
    execFileSync(env('FX_DRIFTFX'), [], {
      cwd: desktop, stdio: 'ignore',
      env: {...process.env, LD_PRELOAD: env('FX_HOOK'), SDL_VIDEODRIVER: 'dummy', FX_FPS: '0',
            FXHOOK_TIME: String(seed), FXHOOK_EVENTS: script, FXHOOK_MAX_POLLS: String(snapshot.poll)},
    });
    assert.fail('the desktop driftfx did not stop at the poll limit');
  } catch (error) {
    assert.equal(error.status, 98, `desktop driftfx: ${error.message}`);
  }
  const expected = fs.readFileSync(path.join(desktop, 'tovi1.bmp'));
  assert.ok(offered.equals(expected), `tovi1.bmp differs from the desktop's (events ${script})`);

  await page.keyboard.press('Escape');
  await until(page, () => window.fxTest.ended !== null);
  assert.equal(await page.evaluate(() => window.fxTest.ended), 0);
  assert.equal(await endedText(page), 'driftfx ended.');
  await close(opened);
});

// Any key or button ends fadefx: a key the key map leaves alone, a mapped
// key, an on-screen button; the page says so and starts it again on request.
test('fadefx: any key or button ends it, and it starts again', async () => {
  const presses = [
    ['key Q', (page) => page.keyboard.press('q'), SDL_KEYDOWN],
    ['key Enter', (page) => page.keyboard.press('Enter'), SDL_JOYBUTTONDOWN],
    ['button A', (page) => page.click('#pad [data-button="A"]'), SDL_JOYBUTTONDOWN],
  ];
  for (const [name, press, type] of presses) {
    const opened = await open('fadefx.html');
    const {page} = opened;
    await until(page, () => window.fxTest.poll >= 2);
    await press(page);
    await until(page, () => window.fxTest.ended !== null);
    assert.equal(await page.evaluate(() => window.fxTest.ended), 0, name);
    assert.equal(await endedText(page), 'fadefx ended.', name);
    const taken = await page.evaluate(() => window.fxTest.inputs);
    assert.equal(taken[0].type, type, `${name}: ${JSON.stringify(taken)}`);
    if (name === 'button A') {
      await page.click('#restart');
      await page.evaluate(() => { window.fxTest.poll = -1; });
      await until(page, () => window.fxTest.poll >= 2);
      assert.equal(await endedText(page), '');
    }
    await close(opened);
  }
});
