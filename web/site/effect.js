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

// Runs start.program (whose script, defining createEffect, is loaded) with
// the environment start.settings, the arguments start.args and the files
// start.files written into its in-memory files before its main. Tells what
// the program does through tell(message, transfer):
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
  const say = (message, transfer) => {
    if (!stopped)
      tell(message, transfer);
  };
  const module = {
    arguments: start.args,
    preRun: [(module) => Object.assign(module.ENV, start.settings)],
    onRuntimeInitialized: () => {
      // After the preloaded files, before the program's main.
      for (const {name, bytes} of start.files)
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
  createEffect(module);
  return {
    input: (input) => inputs.push(input),
    stop: () => { stopped = true; },
  };
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  let run = null;
  let context = null;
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
      const frame = message.frame;
      if (frame && context) {
        const screen = context.canvas;
        if (screen.width !== frame.width || screen.height !== frame.height) {
          screen.width = frame.width;
          screen.height = frame.height;
        }
        context.putImageData(new ImageData(new Uint8ClampedArray(frame.pixels.buffer), frame.width, frame.height),
                             0, 0);
        frame.drawn = true;
      }
      postMessage({run: start.run, ...message}, transfer || []);
    });
  };
}
