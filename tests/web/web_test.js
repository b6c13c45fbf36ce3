// Browser tests of the web build: the pages in headless Chromium or Firefox,
// driven by puppeteer-core, against the recorder's frames, the desktop
// driftfx's snapshot for the same seed and run.sh's pictures. Run by
// scripts/test-web.sh, once in each browser, which builds everything and
// sets:
//   FX_SITE      build-web/site          FX_RUN      build/run (pictures, font)
//   FX_RECORDER  the native recorder     FX_DRIFTFX  the native driftfx
//   FX_HOOK      the test hook library   FX_BROWSER  chromium or firefox
//   FX_BROWSER_PATH  that browser's executable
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
const browserKind = env('FX_BROWSER');

const SDL_KEYDOWN = 2;
const SDL_JOYBUTTONDOWN = 10;
const SDL_JOYBUTTONUP = 11;
const BUTTON_SELECT = 9;
const BUTTON_B = 13;
const BUTTONS = {START: 8, A: 12};

let work;
let served;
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

// The pixels of a 24-bit BMP file (bottom-up, no compression) as top-down RGB.
function readBmp(bytes, name) {
  assert.equal(bytes.toString('latin1', 0, 2), 'BM', name);
  const offset = bytes.readUInt32LE(10);
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  assert.deepEqual([bytes.readUInt16LE(28), bytes.readUInt32LE(30), height > 0], [24, 0, true],
                   `${name}: not an uncompressed bottom-up 24-bit BMP`);
  const stride = (width * 3 + 3) & ~3;
  assert.equal(bytes.length, offset + stride * height, `${name}: size`);
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const at = offset + (height - 1 - y) * stride + x * 3;
      rgb.set([bytes[at + 2], bytes[at + 1], bytes[at]], (y * width + x) * 3);
    }
  return {width, height, rgb};
}

// A copy of a JPEG file that carries an Exif orientation tag (1 to 8), put
// after its JFIF segment.
function withOrientation(jpeg, orientation) {
  const tiff = Buffer.from([0x49, 0x49, 0x2a, 0, 8, 0, 0, 0,  // little-endian, first directory at 8
                            1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const segment = Buffer.concat([Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255]), body]);
  const at = jpeg[3] === 0xe0 ? 4 + jpeg.readUInt16BE(4) : 2;
  return Buffer.concat([jpeg.subarray(0, at), segment, jpeg.subarray(at)]);
}

// --- pages ------------------------------------------------------------------

// Opens a page of the site. The page's own events are collected in
// window.fxTest: the frames shown at the updates after the polls in `grab`
// (more can be added to fxTest.wanted), the
// inputs the program took, its exit status. Console errors and warnings,
// page errors and failed requests are collected in `problems`. `noWorkers`
// takes the workers away from the page before its scripts run.
async function open(address, grab = [], noWorkers = false) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    // The tests' own reads of the canvas make Chromium suggest a canvas
    // made for reading; that note is not the page's.
    if ((message.type() === 'error' || message.type() === 'warn' || message.type() === 'warning')
        && !message.text().startsWith('Canvas2D: Multiple readback operations'))
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400)
      problems.push(`${response.status()} ${response.url()}`);
  });
  await page.evaluateOnNewDocument((wanted, noWorkers) => {
    if (noWorkers)
      delete window.Worker;
    // Bytes as base64, and a canvas's pixels so, to hand them to the test.
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const grab = (canvas) => ({width: canvas.width, height: canvas.height,
                               data: base64(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data)});
    const fxTest = window.fxTest = {frames: {}, inputs: [], ended: null, poll: -1, grab, wanted};
    document.addEventListener('DOMContentLoaded', () => {
      const canvas = document.getElementById('screen');
      if (!canvas)
        return;
      canvas.addEventListener('fxframe', (event) => {
        fxTest.poll = event.detail.poll;
        if (!fxTest.wanted.includes(event.detail.poll))
          return;
        // The frame as drawn (by the page's worker on the canvas it was
        // handed, which the page can no longer read, or by the page).
        const {width, height, pixels} = event.detail;
        fxTest.frames[event.detail.poll] = {width, height, data: base64(pixels)};
      });
      canvas.addEventListener('fxinput', (event) => fxTest.inputs.push(event.detail));
      canvas.addEventListener('fxended', (event) => { fxTest.ended = event.detail.status; });
      canvas.addEventListener('fxsamples', (event) => {
        fxTest.samples = event.detail.pictures.map(({name, bytes}) => ({name, data: base64(bytes)}));
      });
      // The program starts again on the visitor's pictures: polls count anew.
      canvas.addEventListener('fxpictures', (event) => {
        fxTest.pictureStarts = (fxTest.pictureStarts || 0) + 1;
        fxTest.frames = {};
        fxTest.poll = -1;
        fxTest.pictures = event.detail.pictures.map(({name, bytes}) => ({name, data: base64(bytes)}));
      });
    });
  }, grab, noWorkers);
  await page.goto(/^http/.test(address) ? address : origin + address);
  return {page, problems};
}

// Closes the page; it must not have had console errors or failed requests,
// but for those that match `expected`.
async function close({page, problems}, expected = null) {
  await page.close();
  assert.deepEqual(problems.filter((problem) => !(expected && expected.test(problem))), [],
                   'the page had console errors or failed requests');
}

const until = (page, condition, ...args) => page.waitForFunction(condition, {timeout: 30000}, ...args);

async function endedText(page) {
  return page.evaluate(() => (document.getElementById('ended').hidden ? '' : document.getElementById('ended-text').textContent));
}

// The recorder's frames (in `folder`, with `options`): a function from the
// frame number to its pixels.
function record(effect, frames, seed, folder = runDir, options = []) {
  const out = fs.mkdtempSync(path.join(work, `recording-${effect}-`));
  execFileSync(env('FX_RECORDER'), [effect, '--frames', String(frames), '--seed', String(seed), '--out', out,
                                    ...options],
               {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
  return (k) => readPng(path.join(out, `frame${String(k).padStart(4, '0')}.png`));
}

// ---------------------------------------------------------------------------

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'fx-web-'));
  served = await serve(site);
  origin = served.origin;
  fs.mkdirSync(path.join(work, 'downloads'));
  browser = await launch(browserKind, env('FX_BROWSER_PATH'), path.join(work, 'profile'), path.join(work, 'downloads'),
                         served);
});

after(async () => {
  if (browser)
    await browser.close();
  if (served)
    served.server.close();
  if (work)
    fs.rmSync(work, {recursive: true, force: true});
});

// Each preview on the start page (the page at `page`) changes from one
// screen update to the next.
async function previewsMove(page) {
  for (const effect of ['fadefx', 'driftfx']) {
    const selector = `a[href="${effect}.html"] canvas[data-program="${effect}"]`;
    assert.ok(await page.$(selector), effect);
    await page.evaluate((selector, effect) => {
      const seen = window.previewSeen = window.previewSeen || {};
      seen[effect] = {updates: 0, sum: 0};
      document.querySelector(selector).addEventListener('fxframe', ({detail: {pixels}}) => {
        let sum = 0;
        for (let i = 0; i < pixels.length; i += 4)
          sum = (sum * 31 + pixels[i] + 7 * pixels[i + 1] + 13 * pixels[i + 2]) % 1000000007;
        seen[effect] = {updates: seen[effect].updates + 1, sum};
      });
    }, selector, effect);
  }
  for (const effect of ['fadefx', 'driftfx']) {
    const look = () => page.evaluate((effect) => window.previewSeen[effect], effect);
    await until(page, (effect) => window.previewSeen[effect].updates >= 2, effect).catch(async (error) => {
      const failed = await page.evaluate((effect) => document.querySelector(`canvas[data-program="${effect}"]`)
        .dataset.failed, effect);
      throw failed ? new Error(`${effect}'s preview: ${failed}`) : error;
    });
    const before = await look();
    await until(page, (effect, seen) => window.previewSeen[effect].updates >= seen + 2, effect, before.updates);
    const after = await look();
    assert.notEqual(after.sum, before.sum, `${effect}: the preview did not change`);
  }
}

// Each effect runs in a small preview inside the link to its page.
test('the start page links to both effects, which move in their previews', async () => {
  const opened = await open('');
  const {page} = opened;
  const links = await page.$$eval('a', (anchors) => anchors.map((a) => a.getAttribute('href')));
  assert.ok(links.includes('fadefx.html') && links.includes('driftfx.html'), links.join(' '));
  await previewsMove(page);
  await close(opened);
});

// The sample pictures that the page expands from its WebP files, byte for
// byte the native build's BMP files.
async function checkSamples(page, effect) {
  const samples = await page.evaluate(() => window.fxTest.samples);
  const names = effect === 'fadefx' ? ['quenbrel.bmp'] : ['img1.bmp', 'img2.bmp', 'img3.bmp', 'img4.bmp'];
  assert.deepEqual((samples || []).map(({name}) => name), names);
  for (const {name, data} of samples)
    assert.ok(Buffer.from(data, 'base64').equals(fs.readFileSync(path.join(runDir, name))),
              `${effect}: ${name} is not the native build's file`);
}

// Frames 1, 2 and a later one of each program, read from the canvas at the
// program's own size, against the recorder's frames for the same seed; the
// sample pictures that the program read are the native build's files. The
// program runs in its worker; once more, started again on a page without
// workers, on the page's own thread.
for (const [effect, size, seed, here] of [['fadefx', [480, 272], 1], ['driftfx', [320, 240], 7],
                                          ['driftfx', [320, 240], 7, 'here']]) {
  test(`${effect}: the samples expand to the native BMP files; frames 1, 2 and 20 equal the recorder's`
       + (here ? ', run on the page\'s thread' : ''), async () => {
    const polls = [1, 2, 20];
    const recorded = record(effect, 20, seed);
    const opened = await open(`${effect}.html?fps=0&seed=${seed}`, polls, here);
    await until(opened.page, (wanted) => wanted.every((k) => window.fxTest.frames[k]), polls);
    assert.equal(await opened.page.evaluate((name) => document.querySelector(`script[src="${name}"]`) !== null,
                                             `${effect}.js`),
                 Boolean(here), 'where the program ran');
    await checkSamples(opened.page, effect);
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
  await page.keyboard.press(' ');  // Space, by the name both browsers' drivers know
  await page.waitForSelector('#snapshots a[download="tovi1.bmp"]', {timeout: 30000});
  const inputs = await page.evaluate(() => window.fxTest.inputs);
  const snapshot = inputs.find((i) => i.which === BUTTON_SELECT && i.type === SDL_JOYBUTTONDOWN);
  assert.ok(snapshot, JSON.stringify(inputs));

  const downloads = path.join(work, 'downloads');
  if (browserKind === 'chromium') {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  }
  await page.click('#snapshots a[download="tovi1.bmp"]');
  const downloaded = path.join(downloads, 'tovi1.bmp');
  const complete = () => fs.existsSync(downloaded) && fs.statSync(downloaded).size >= 54 + 240 * 960;
  for (let i = 0; i < 300 && !complete(); ++i)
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

// A button held down while the program ends and let go only after it ended,
// then "Start again" by a click or by Enter (the key goes down before the
// new run and up in it): the new run takes neither release, and takes the
// next press of that button.
for (const [effect, button, way] of [['driftfx', 'START', 'a click'], ['fadefx', 'A', 'Enter']]) {
  test(`${effect}: ${button} held across the end, then "Start again" by ${way}: the next press is taken`, async () => {
    const opened = await open(`${effect}.html`);
    const {page} = opened;
    const selector = `#pad [data-button="${button}"]`;
    await until(page, () => window.fxTest.poll >= 2);
    await page.hover(selector);
    await page.mouse.down();
    await until(page, () => window.fxTest.ended !== null);
    await page.mouse.up();
    await page.evaluate(() => Object.assign(window.fxTest, {poll: -1, inputs: [], ended: null}));
    await (way === 'Enter' ? page.keyboard.press('Enter') : page.click('#restart'));
    await until(page, () => window.fxTest.poll >= 3);
    assert.deepEqual(await page.evaluate(() => window.fxTest.inputs), [], 'the new run took a release');
    await page.click(selector);
    await until(page, () => window.fxTest.ended !== null);
    const taken = await page.evaluate(() => window.fxTest.inputs);
    assert.deepEqual([taken[0].type, taken[0].which], [SDL_JOYBUTTONDOWN, BUTTONS[button]], JSON.stringify(taken));
    assert.equal(await endedText(page), `${effect} ended.`);
    await close(opened);
  });
}

// A key or a button held while the page loses the focus (the window's blur,
// or the page hidden) is let go then: no release comes later, and the next
// press of it is taken, not swallowed as a repeat. (Synthetic events: a
// headless browser's window cannot lose the focus to another.)
const lostFocus = [
  ['key B', 'blur', (down) => dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup', {code: 'KeyB', key: 'b'}))],
  ['button B', 'hidden', (down) => document.querySelector('#pad [data-button="B"]')
    .dispatchEvent(new PointerEvent(down ? 'pointerdown' : 'pointerup', {bubbles: true, cancelable: true}))],
];
for (const [name, loss, press] of lostFocus) {
  test(`driftfx: ${name} held when the page ${loss === 'blur' ? 'loses the focus' : 'is hidden'}: the next press is taken`,
       async () => {
    const opened = await open('driftfx.html');
    const {page} = opened;
    await until(page, () => window.fxTest.poll >= 2);
    const taken = (count) => until(page, (n) => window.fxTest.inputs.filter((i) => i.which === 13).length >= n, count);
    await page.evaluate(press, true);
    await taken(1);
    await page.evaluate((how) => {
      if (how === 'blur')
        return dispatchEvent(new Event('blur'));
      Object.defineProperty(document, 'hidden', {value: true, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
      delete document.hidden;
    }, loss);
    await page.evaluate(press, true);
    await taken(3);
    const inputs = await page.evaluate(() => window.fxTest.inputs.filter((i) => i.which === 13).map((i) => i.type));
    assert.deepEqual(inputs, [SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_JOYBUTTONDOWN]);
    await close(opened);
  });
}

// The program's script does not arrive: the page says so, instead of
// "Loading" for ever, and offers to try again. (A copy of the site without
// it, on a server of its own: an origin that no service worker serves.)
test('fadefx: its script missing, the page says that it could not start', async () => {
  const copy = path.join(work, 'site-without-fadefx-js');
  fs.cpSync(site, copy, {recursive: true});
  fs.rmSync(path.join(copy, 'fadefx.js'));
  const other = await serve(copy);
  try {
    const opened = await open(`${other.origin}fadefx.html`);
    const {page} = opened;
    await until(page, () => !document.getElementById('ended').hidden);
    assert.equal(await endedText(page),
                 'fadefx could not start: fadefx.js did not load. Check the connection, then try again.');
    assert.equal(await page.evaluate(() => document.getElementById('restart').textContent), 'Try again');
    assert.match(await page.evaluate(() => document.getElementById('status').textContent), /could not start/);
    // (Chromium's console names no address for a 404.)
    await close(opened, /fadefx\.js$|status of 404 \(Not Found\)$/);
  } finally {
    other.server.close();
  }
});

// --- the visitor's pictures -------------------------------------------------

// The test pictures, made at test time: four coloured quarters, 300 x 200;
// as a PNG with a transparent hole in the middle, as a JPEG whose Exif tag
// turns it upright (6: a quarter turn clockwise, so 200 x 300), as a plain
// JPEG and as a TIFF (which no browser here decodes).
let fixtures;
function pictures() {
  if (fixtures)
    return fixtures;
  const folder = path.join(work, 'pictures');
  fs.mkdirSync(folder);
  const quarters = ['-size', '150x100', 'xc:red', 'xc:lime', '+append', '(', '-size', '150x100', 'xc:blue',
                    'xc:white', '+append', ')', '-append'];
  const file = (name) => path.join(folder, name);
  execFileSync('convert', [...quarters, '(', '-size', '300x200', 'xc:white', '-fill', 'black', '-draw',
                           'circle 150,100 150,140', ')', '-alpha', 'off', '-compose', 'CopyOpacity', '-composite',
                           file('holed.png')]);
  execFileSync('convert', [...quarters, '-quality', '92', file('plain.jpg')]);
  fs.writeFileSync(file('turned.jpg'), withOrientation(fs.readFileSync(file('plain.jpg')), 6));
  execFileSync('convert', [...quarters, file('scan.tif')]);
  fs.writeFileSync(file('notes.txt'), 'not a picture\n');
  fixtures = file;
  return file;
}

// What run.sh makes of the same files with ImageMagick: name -> pixels.
function runShPictures(effect, files) {
  const folder = fs.mkdtempSync(path.join(work, `run-sh-${effect}-`));
  execFileSync('bash', [path.join(__dirname, '..', '..', 'scripts', 'run.sh'), effect, ...files], {
    stdio: 'ignore',
    env: {...process.env, FX_BUILD_DIR: path.dirname(runDir), FX_PICTURES_DIR: folder, FX_FRAMES: '1',
          DISPLAY: '', WAYLAND_DISPLAY: ''},
  });
  return (name) => readBmp(fs.readFileSync(path.join(folder, name)), name);
}

function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; ++i)
    sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

// Replaces the page's Worker, before the page makes its picture worker, by
// one that lacks something: 'offscreen' no OffscreenCanvas, 'orientation' a
// createImageBitmap that refuses imageOrientation 'from-image' (as engines
// that predate it), 'missing' a script that does not load.
function limitWorker(limit) {
  const Original = window.Worker;
  window.Worker = function (url, options) {
    if (!String(url).endsWith('scale.js'))
      return new Original(url, options);  // the effect's own worker as it is
    if (limit === 'missing')
      return new Original(`missing-${url}`, options);
    const setup = {
      offscreen: 'delete self.OffscreenCanvas;',
      orientation: 'const decode = self.createImageBitmap;'
        + ' self.createImageBitmap = (...args) => (args.some((arg) => arg && arg.imageOrientation === "from-image")'
        + ' ? Promise.reject(new TypeError("imageOrientation")) : decode.apply(self, args));',
    }[limit];
    const script = `${setup}\nimportScripts(${JSON.stringify(new URL(url, location.href).href)});`;
    return new Original(URL.createObjectURL(new Blob([script], {type: 'text/javascript'})), options);
  };
}

// Pictures through the file input: the BMP files that the page writes hold
// the pixels of its own preview canvases, the picture as the browser decoded
// and scaled it (run.sh's picture give or take the scaling filter); the
// effect then starts again on them, and its first frames are the
// recorder's on the same files. Where the worker cannot decode and scale
// them, the page does it itself, still turned by the Exif tag.
const limits = {
  offscreen: ', the worker without OffscreenCanvas',
  orientation: ', the worker without imageOrientation',
  missing: ', the worker\'s script missing',
};
const cases = [
  ['fadefx', [480, 272], ['turned.jpg'], ['picture.bmp']],
  ['driftfx', [320, 240], ['holed.png', 'turned.jpg'], ['img1.bmp', 'img2.bmp', 'img3.bmp', 'img4.bmp']],
  ...Object.keys(limits).map((limit) => ['fadefx', [480, 272], ['turned.jpg'], ['picture.bmp'], limit]),
];
for (const [effect, [width, height], chosen, names, limit] of cases) {
  test(`${effect}: ${chosen.join(' and ')} through the file input become ${names.join(', ')}${limits[limit] || ''}`,
       async () => {
    const seed = 5;
    const files = chosen.map(pictures());
    const opened = await open(`${effect}.html?fps=0&seed=${seed}`, [1, 2]);
    const {page} = opened;
    await until(page, () => window.fxTest.poll >= 2);
    if (limit)
      await page.evaluate(limitWorker, limit);
    await (await page.$('#picture-files')).uploadFile(...files);
    await until(page, () => window.fxTest.pictures && window.fxTest.frames[1] && window.fxTest.frames[2]);
    const {made, frames, previews} = await page.evaluate(() => ({
      made: window.fxTest.pictures,
      frames: window.fxTest.frames,
      previews: Array.from(document.querySelectorAll('#pictures canvas'),
                           (canvas) => ({name: canvas.dataset.name, ...window.fxTest.grab(canvas)})),
    }));
    assert.deepEqual(made.map((picture) => picture.name), names);
    assert.deepEqual(previews.map((preview) => preview.name), names.slice(0, chosen.length));

    const folder = fs.mkdtempSync(path.join(work, `page-${effect}-`));
    const imageMagick = runShPictures(effect, files);
    made.forEach(({name, data}, i) => {
      const bytes = Buffer.from(data, 'base64');
      fs.writeFileSync(path.join(folder, name), bytes);
      const written = readBmp(bytes, name);
      assert.deepEqual([written.width, written.height], [width, height], name);
      const preview = previews[i % chosen.length];
      const shown = canvasRgb(preview);
      assert.ok(written.rgb.equals(shown), `${name} and its preview: ${firstDifference(written.rgb, shown, width)}`);
      const difference = meanDifference(written.rgb, imageMagick(name).rgb);
      assert.ok(difference < 2, `${name}: ${difference.toFixed(2)} from run.sh's on average`);
    });

    if (effect === 'driftfx')
      fs.copyFileSync(path.join(runDir, 'font.mxf'), path.join(folder, 'font.mxf'));
    const recorded = record(effect, 2, seed, folder, effect === 'fadefx' ? ['--picture', names[0]] : []);
    for (const k of [1, 2]) {
      const shown = canvasRgb(frames[k]);
      assert.ok(shown.equals(recorded(k).rgb), `${effect} frame ${k} on the pictures: `
                + firstDifference(shown, recorded(k).rgb, width));
    }
    await close(opened, limit === 'missing' ? /missing-scale\.js/ : null);
  });
}

// Makes the page's picture worker (made at the first choice) hold back its
// answer to the first request until window.fxHeld's functions are called.
function holdFirstAnswer() {
  const held = window.fxHeld = [];
  window.Worker = class extends window.Worker {
    constructor(url, options) {
      super(url, options);
      this.picturesOnly = !String(url).endsWith('scale.js');  // the effect's own worker as it is
    }

    set onmessage(handler) {
      if (this.picturesOnly) {
        super.onmessage = handler;
        return;
      }
      let first = true;
      super.onmessage = (event) => {
        if (first)
          held.push(() => handler.call(this, event));
        else
          handler.call(this, event);
        first = false;
      };
    }
  };
}

// A choice of pictures that is still loading when the visitor makes another
// is dropped when it finishes: the newer choice stays, and the program is
// not started again.
for (const [newer, choose, starts] of [
  ['holed.png through the file input', async (page) => (await page.$('#picture-files')).uploadFile(pictures()('holed.png')), 1],
  ['"Sample pictures"', (page) => page.click('#sample-pictures'), 0],
]) {
  test(`fadefx: plain.jpg still loading, then ${newer}: the newer choice wins`, async () => {
    const opened = await open('fadefx.html?fps=0');
    const {page} = opened;
    await until(page, () => window.fxTest.poll >= 2);
    await page.evaluate(holdFirstAnswer);
    await (await page.$('#picture-files')).uploadFile(pictures()('plain.jpg'));
    await until(page, () => window.fxHeld.length === 1);
    await page.evaluate(() => { window.fxTest.poll = -1; });
    await choose(page);
    await until(page, () => window.fxTest.poll >= 2);
    await page.evaluate(() => window.fxHeld.forEach((answer) => answer()));
    const poll = await page.evaluate(() => window.fxTest.poll);
    await until(page, (seen) => window.fxTest.poll >= seen + 5, poll);
    assert.equal(await page.evaluate(() => window.fxTest.pictureStarts || 0), starts);
    assert.deepEqual(await page.$$eval('#pictures canvas', (canvases) => canvases.map((canvas) => canvas.title)),
                     starts ? ['picture.bmp from holed.png'] : []);
    assert.equal(await page.evaluate(() => document.getElementById('picture-message').hidden), true);
    await close(opened);
  });
}

// A file that is not a picture and a picture that this browser cannot
// decode among the chosen ones: the page names each with its cause, and the
// effect goes on as it was, frame for frame the recorder's on the samples.
test('driftfx: a file that is not a picture, or a picture this browser cannot decode, leaves the effect as it was',
     async () => {
  const seed = 3;
  const opened = await open(`driftfx.html?seed=${seed}`);
  const {page} = opened;
  await until(page, () => window.fxTest.poll >= 2);
  await (await page.$('#picture-files')).uploadFile(...['holed.png', 'notes.txt', 'scan.tif'].map(pictures()));
  await until(page, () => !/Reading/.test(document.getElementById('picture-message').textContent));
  const message = await page.evaluate(() => document.getElementById('picture-message').textContent);
  assert.match(message, /notes\.txt: not a picture/);
  assert.match(message, /scan\.tif: a picture \(TIFF\) that this browser cannot decode here/);
  assert.doesNotMatch(message, /scan\.tif: not a picture|holed\.png/);
  const later = await page.evaluate(() => window.fxTest.wanted.push(window.fxTest.poll + 3) && window.fxTest.poll + 3);
  const recorded = record('driftfx', later, seed);
  await until(page, (k) => window.fxTest.frames[k], later);
  const frame = await page.evaluate((k) => window.fxTest.frames[k], later);
  assert.ok(canvasRgb(frame).equals(recorded(later).rgb), `frame ${later} is not the samples' frame`);
  assert.equal(await page.evaluate(() => window.fxTest.pictures), undefined);
  assert.equal(await page.$$eval('#pictures canvas', (canvases) => canvases.length), 0);
  assert.equal(await page.evaluate(() => document.getElementById('picture-message').hidden), false);
  await close(opened);
});

// Offline: the start page opened once on a server of its own (an origin of
// its own), its service worker in control; the server stopped; then every
// page loaded again works from the worker's cache: the start page with both
// previews running, each effect with the recorder's frames.
test('offline: after one visit, every page works with the server stopped, with the same frames', async () => {
  const own = await serve(site, served);
  const seed = 4;
  const recorded = {fadefx: record('fadefx', 2, seed), driftfx: record('driftfx', 2, seed)};
  let opened;
  try {
    opened = await open(`${own.origin}index.html`, [1, 2]);
    const {page} = opened;
    await until(page, () => navigator.serviceWorker && navigator.serviceWorker.controller !== null);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  } finally {
    own.server.close();
    own.server.closeAllConnections();
  }
  const {page} = opened;
  for (const effect of ['', 'fadefx', 'driftfx']) {
    await page.goto(`${own.origin}${effect ? `${effect}.html?fps=0&seed=${seed}` : ''}`);
    if (!effect) {
      await previewsMove(page);
      continue;
    }
    await until(page, () => window.fxTest.frames[1] && window.fxTest.frames[2]);
    const frames = await page.evaluate(() => window.fxTest.frames);
    for (const k of [1, 2]) {
      const shown = canvasRgb(frames[k]);
      assert.ok(shown.equals(recorded[effect](k).rgb), `${effect} frame ${k} offline: `
                + firstDifference(shown, recorded[effect](k).rgb, frames[k].width));
    }
  }
  // (Firefox reports the requests that went to the network first, and
  // failed there, before the service worker answered them.)
  const offline = new RegExp(`^request failed: ${own.origin.replace(/[.]/g, '\\.')}`);
  await close(opened, offline);
});

// A new build (a changed file, so another version in sw.js) on the same
// server: its service worker fills a cache of its own with the new files
// and deletes the old build's, so that no page is left on the old one.
test('a new build: its service worker replaces the old cache with the new files', async () => {
  const copy = path.join(work, 'site-next-build');
  fs.cpSync(site, copy, {recursive: true});
  const own = await serve(copy, served);
  try {
    const opened = await open(`${own.origin}index.html`);
    const {page} = opened;
    await until(page, () => navigator.serviceWorker && navigator.serviceWorker.controller !== null);
    const cached = () => page.evaluate(async () => {
      const names = await caches.keys();
      const style = await caches.match('page.css');
      return {names, style: style ? await style.text() : ''};
    });
    const before = await cached();
    assert.equal(before.names.length, 1, before.names.join(', '));
    assert.match(before.names[0], / [0-9a-f]{16}$/);

    fs.appendFileSync(path.join(copy, 'page.css'), '/* the next build */\n');
    const worker = path.join(copy, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/const version = '[0-9a-f]{16}'/,
                                                                     'const version = \'0123456789abcdef\''));
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((registration) => registration.update()));
    let after = before;
    for (let i = 0; i < 300 && !(after.names.length === 1 && after.names[0] !== before.names[0]); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      after = await cached();
    }
    assert.deepEqual(after.names, [before.names[0].replace(/[0-9a-f]{16}$/, '0123456789abcdef')]);
    assert.ok(after.style.endsWith('/* the next build */\n'), 'the new cache holds the old page.css');
    await close(opened);
  } finally {
    own.server.close();
  }
});
