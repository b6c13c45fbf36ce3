// The effect's program off the page's main thread: the page (page.js) runs
// this file as its worker, which runs the program and draws its frames on
// the page's canvas, handed over as an OffscreenCanvas; the page's thread
// only passes the visitor's input in and the program's messages out, so
// that the program's work (its frames, its WebAssembly's compiling, the
// canvas's updates) never holds up the page. Where the engine cannot hand
// the canvas over, the worker sends each frame and the page draws it; where
// the page cannot have a worker, it loads this file itself and runs the
// program the same way on its own thread.
//
// Worker message in:  {start, canvas}  runs the program (again; an earlier
//                       run is left asleep): start is {run, program, files:
//                       [{name, bytes}], settings, args}; canvas, the
//                       page's canvas as an OffscreenCanvas, comes once
//                     {input}  an input for the program's next poll
// Worker message out: what runEffect's `tell` gives, with {run} the start's
//                     run, and {failed} why the program could not start (its
//                     script did not load); a frame that the worker drew
//                     has frame.drawn set
'use strict';

// A 24-bit BMP file (bottom-up rows of blue, green, red, each row padded
// to 4 bytes) of RGBA pixels.
function bmp24(rgba, width, height) {
  const stride = (width * 3 + 3) & ~3;
  const bytes = new Uint8Array(54 + stride * height);
  const header = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  header.setUint32(2, bytes.length, true);
  header.setUint32(10, 54, true);
  header.setUint32(14, 40, true);
  header.setInt32(18, width, true);
  header.setInt32(22, height, true);
  header.setUint16(26, 1, true);
  header.setUint16(28, 24, true);
  header.setUint32(34, stride * height, true);
  header.setUint32(38, 2835, true);  // 72 dots an inch
  header.setUint32(42, 2835, true);
  for (let y = 0; y < height; ++y) {
    let out = 54 + (height - 1 - y) * stride;
    for (let i = y * width * 4, end = i + width * 4; i < end; i += 4, out += 3) {
      bytes[out] = rgba[i + 2];
      bytes[out + 1] = rgba[i + 1];
      bytes[out + 2] = rgba[i];
    }
  }
  return bytes;
}


// Each program's sample pictures, as the native build names its BMP files.
const samplePictures = {fadefx: ['quenbrel.bmp'], driftfx: ['img1.bmp', 'img2.bmp', 'img3.bmp', 'img4.bmp']};

// The sample pictures' BMP files, expanded once from their WebP files: the
// very bytes of the BMP files that the native build makes. Rejects with an
// error that names the file that did not load.
let samples = null;

function expandSamples(names) {
  if (!samples)
    samples = Promise.all(names.map(expandSample)).catch((error) => {
      samples = null;
      throw error;
    });
  return samples;
}

// The BMP file NAME.bmp from NAME.webp: its pixels as they are (no colour
// conversion, no premultiplied alpha: the file is opaque and untagged).
async function expandSample(name) {
  const address = name.replace(/\.bmp$/, '.webp');
  let response;
  try {
    response = await fetch(address);
  } catch (error) {
    throw new Error(`${address} did not load`);
  }
  if (!response.ok)
    throw new Error(`${address} did not load (${response.status})`);
  const bitmap = await createImageBitmap(await response.blob(), {colorSpaceConversion: 'none',
                                                                 premultiplyAlpha: 'none'});
  const {width, height} = bitmap;
  let drawn;
  if (typeof OffscreenCanvas === 'function')
    drawn = new OffscreenCanvas(width, height);
  else {
    drawn = document.createElement('canvas');
    drawn.width = width;
    drawn.height = height;
  }
  const context = drawn.getContext('2d', {willReadFrequently: true});
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return {name, bytes: bmp24(context.getImageData(0, 0, width, height).data, width, height)};
}

// Runs start.program (whose script, defining createEffect, is loaded) with
// the environment start.settings, the arguments start.args, and its
// sample pictures (samplePictures, expanded from their WebP files) and then
// start.files written into its in-memory files before
// its main. Tells what the program does through tell(message, transfer):
//   {samples: [{name, bytes}]}              the samples, as written
//   {failed: why}                           the samples did not load
//   {running: true}                         main is about to run
//   {frame: {pixels, width, height, poll}}  the screen after poll number
//                                           `poll`: RGBA bytes, its own copy
//   {taken: {poll, type, which}}            it took an input event
//   {file: {name, bytes}}                   a snapshot to offer
//   {seeded: seed}                          driftfx's random seed
//   {ended: status}, {aborted: what}        it ended
// Gives {input(input), stop()}: input queues an input ({kind, text}, see
// web/layer.js) for the next poll; stop leaves the program asleep for good.
function runEffect(start, tell) {
  const inputs = [];
  let stopped = false;
  // A zero wait still gives the thread its turn, without the timer's delay.
  const channel = new MessageChannel();
  let woken = null;
  channel.port1.onmessage = () => {
    const wake = woken;
    woken = null;
    if (wake && !stopped)
      wake();
  };
  let ended = false;
  const say = (message, transfer) => {
    if (message.ended !== undefined || message.aborted)
      ended = true;
    if (!stopped)
      tell(message, transfer);
  };
  const module = {
    arguments: start.args,
    preRun: [(module) => Object.assign(module.ENV, start.settings)],
    onRuntimeInitialized: () => {
      // After the preloaded files, before the program's main.
      for (const {name, bytes} of files)
        module.FS.writeFile(name, bytes);
      say({running: true});
    },
    fxPresent: (pixels, width, height, poll) => {
      const copy = pixels.slice();
      say({frame: {pixels: copy, width, height, poll}}, [copy.buffer]);
    },
    fxWait: (ms, wake) => {
      if (stopped)
        return;
      if (ms > 0)
        setTimeout(() => stopped || wake(), ms);
      else {
        woken = wake;
        channel.port2.postMessage(0);
      }
    },
    fxTakeInput: () => inputs.shift(),
    fxInputTaken: (poll, type, which) => say({taken: {poll, type, which}}),
    fxOfferFile: (name, bytes) => say({file: {name, bytes}}),
    fxSeeded: (seed) => say({seeded: seed}),
    fxEnded: (status) => say({ended: status}),
    onExit: (status) => say({ended: status}),
    onAbort: (what) => say({aborted: String(what)}),
  };
  let files = [];
  expandSamples(samplePictures[start.program]).then((made) => {
    if (stopped)
      return;
    // Copies, handed over: the page's thread does not copy them again.
    const copies = made.map(({name, bytes}) => ({name, bytes: bytes.slice()}));
    say({samples: copies}, copies.map(({bytes}) => bytes.buffer));
    files = made.concat(start.files);
    // The program's promise fails where its start did (its .wasm did not
    // load, say): the page is told, unless it heard of the end already.
    createEffect(module).catch((error) => {
      if (!ended)
        say({failed: String(error && error.message ? error.message : error)});
    });
  }, (error) => say({failed: error.message}));
  return {
    input: (input) => inputs.push(input),
    stop: () => { stopped = true; },
  };
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  let run = null;
  let context = null;

  const draw = (frame) => {
    const screen = context.canvas;
    if (screen.width !== frame.width || screen.height !== frame.height) {
      screen.width = frame.width;
      screen.height = frame.height;
    }
    context.putImageData(new ImageData(new Uint8ClampedArray(frame.pixels.buffer), frame.width, frame.height), 0, 0);
    frame.drawn = true;
  };

  self.onmessage = ({data}) => {
    if (data.input) {
      if (run)
        run.input(data.input);
      return;
    }
    const {start, canvas} = data;
    if (canvas)
      context = canvas.getContext('2d');
    if (run)
      run.stop();
    run = null;
    const script = `${start.program}.js`;
    try {
      if (typeof createEffect === 'undefined')
        importScripts(script);
    } catch (error) {
      postMessage({run: start.run, failed: `${script} did not load`});
      return;
    }
    run = runEffect(start, (message, transfer) => {
      if (message.frame && context)
        draw(message.frame);
      postMessage({run: start.run, ...message}, transfer || []);
    });
  };
}
