// The start page's previews: each effect's program in a worker of its own
// (effect.js), drawing on its preview canvas, handed over as an
// OffscreenCanvas. They start once the page has loaded and is idle, each
// when its canvas can be seen and the one before has shown a frame, so that
// the page's own start has the main thread to itself and one program
// compiles at a time (two workers loading their programs at once from the
// service worker's cache, offline, left one without it in WebKitGTK); until
// then the canvas is black, at its final size. Each screen update is an
// `fxframe` event on its canvas ({poll, width, height, pixels}), as on the
// effects' pages; a preview that could not start says why in its canvas's
// data-failed. Where the page has no workers or cannot hand a canvas over,
// the previews stay black (each is a link to its page all the same).
'use strict';

(function () {
  // Starts the program of `canvas` once the previews started before have
  // shown a frame (or failed): one program's compiling at a time.
  let before = Promise.resolve();
  function run(canvas) {
    before = before.then(() => new Promise((started) => {
      const worker = new Worker('effect.js');
      const offscreen = canvas.transferControlToOffscreen();
      // Why a preview did not start, for whoever looks (the link still works).
      const failed = (why) => {
        canvas.dataset.failed = why;
        started();
      };
      worker.onerror = () => failed('effect.js did not load');
      worker.onmessage = ({data}) => {
        if (data.failed || data.aborted)
          failed(data.failed || data.aborted);
        if (data.frame) {
          const {poll, width, height, pixels} = data.frame;
          canvas.dispatchEvent(new CustomEvent('fxframe', {detail: {poll, width, height, pixels}}));
          started();
        }
      };
      worker.postMessage({start: {run: 1, program: canvas.dataset.program, settings: {SDL_VIDEODRIVER: 'dummy'},
                                  files: [], args: []}, canvas: offscreen}, [offscreen]);
    }));
  }

  function whenSeen() {
    const canvases = document.querySelectorAll('canvas[data-program]');
    if (typeof IntersectionObserver !== 'function') {
      canvases.forEach(run);
      return;
    }
    const seen = new IntersectionObserver((entries) => {
      for (const entry of entries)
        if (entry.isIntersecting) {
          seen.unobserve(entry.target);
          run(entry.target);
        }
    });
    canvases.forEach((canvas) => seen.observe(canvas));
  }

  // Then, idle again, offline after one visit (sw.js): filling the worker's
  // cache (every file of the site) waits for the previews' start.
  function offline() {
    if ('serviceWorker' in navigator)
      idle(() => navigator.serviceWorker.register('sw.js').catch(() => {}));
  }

  function idle(then) {
    if (typeof requestIdleCallback === 'function')
      requestIdleCallback(then, {timeout: 2000});
    else
      setTimeout(then, 0);
  }

  addEventListener('load', () => idle(() => {
    if (typeof Worker === 'function' && HTMLCanvasElement.prototype.transferControlToOffscreen)
      whenSeen();
    offline();
  }));
})();
