// The page around one effect (fadefx.html, driftfx.html): starts the
// program, shows its screen in the canvas, collects keys and on-screen
// buttons for it, offers its snapshots for download and says when it ended.
//
// Page parameters: ?fps=N the frame rate (the desktop's FX_FPS: 0 unpaced,
// default 30), ?seed=N driftfx's random seed (default the clock).
//
// Events on the canvas, for whoever embeds or tests the page:
//   fxframe  {poll, updates}  the screen was updated after the program's
//                             poll number `poll` (each frame polls once)
//   fxinput  {poll, type, which}  the program took an input event (SDL type,
//                             joystick button or key) in that poll
//   fxended  {status}         the program ended with this exit status
'use strict';

(function () {
  const program = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const ended = document.getElementById('ended');
  const snapshots = document.getElementById('snapshots');

  for (const help of document.querySelectorAll('.help'))
    help.hidden = help.dataset.for !== program;

  // Input waiting for the program's next poll, oldest first.
  let inputs = [];
  let running = false;
  let updates = 0;
  let seedText = '';
  let rateStart = 0;
  let rateUpdates = 0;
  let rateText = '';

  function say(text) {
    status.textContent = [text, seedText, rateText].filter(Boolean).join(' \u00b7 ');
  }

  function fit() {
    const room = stage.getBoundingClientRect();
    let scale = Math.min(room.width / canvas.width, room.height / canvas.height);
    if (scale >= 2)
      scale = Math.floor(scale);  // whole multiples keep every pixel the same size
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
  }
  addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  function toggleFullscreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else if (stage.requestFullscreen)
      stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  // Keys go to the program as they are; F is the page's own full-screen key.
  function onKey(event) {
    if (event.repeat || !running)
      return;
    if (event.code === 'KeyF' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      if (event.type === 'keydown')
        toggleFullscreen();
      event.preventDefault();
      return;
    }
    inputs.push({kind: event.type === 'keydown' ? 1 : 2, text: event.code + ' ' + event.key});
    if (!event.ctrlKey && !event.altKey && !event.metaKey)
      event.preventDefault();  // Space, Tab and the arrows stay with the effect
  }
  addEventListener('keydown', onKey);
  addEventListener('keyup', onKey);

  // The on-screen buttons are the handheld's, pressed while touched.
  for (const button of document.querySelectorAll('#pad [data-button]')) {
    let held = false;
    const press = (down) => (event) => {
      event.preventDefault();
      if (held === down || !running)
        return;
      held = down;
      inputs.push({kind: down ? 3 : 4, text: button.dataset.button});
    };
    button.addEventListener('pointerdown', press(true));
    button.addEventListener('pointerup', press(false));
    button.addEventListener('pointercancel', press(false));
    button.addEventListener('pointerleave', press(false));
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // A zero wait still gives the page its turn, without the timer's delay.
  const channel = new MessageChannel();
  let woken = null;
  channel.port1.onmessage = () => { const wake = woken; woken = null; wake(); };

  function countRate() {
    const now = performance.now();
    if (rateUpdates === 0)
      rateStart = now;
    rateUpdates += 1;
    if (now - rateStart >= 1000) {
      rateText = ((rateUpdates - 1) * 1000 / (now - rateStart)).toFixed(1) + ' frames/s';
      rateUpdates = 0;
    }
  }

  function offerFile(name, bytes) {
    let link = snapshots.querySelector(`a[download="${name}"]`);
    if (link)
      URL.revokeObjectURL(link.href);
    else {
      link = document.createElement('a');
      link.download = name;
      link.textContent = name;
      snapshots.append(link, ' ');
    }
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/bmp'}));
    snapshots.hidden = false;
    say(name + ' saved');
  }

  function finish(text, exitStatus) {
    running = false;
    inputs = [];
    document.getElementById('ended-text').textContent = text;
    ended.hidden = false;
    say(text);
    canvas.dispatchEvent(new CustomEvent('fxended', {detail: {status: exitStatus}}));
    document.getElementById('restart').focus();
  }

  function programEnded(exitStatus) {
    finish(exitStatus === 0 ? `${program} ended.` : `${program} could not start (exit status ${exitStatus}).`,
           exitStatus);
  }

  function start() {
    inputs = [];
    updates = 0;
    rateUpdates = 0;
    rateText = '';
    ended.hidden = true;
    running = true;
    say('Loading\u2026');
    const settings = {SDL_VIDEODRIVER: 'dummy'};
    if (params.has('fps'))
      settings.FX_FPS = params.get('fps');
    if (params.has('seed'))
      settings.FX_SEED = params.get('seed');
    createEffect({
      preRun: [(module) => Object.assign(module.ENV, settings)],
      onRuntimeInitialized: () => say('Running'),
      fxPresent(pixels, width, height, poll) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
          fit();
        }
        const image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length),
                                    width, height);
        context.putImageData(image, 0, 0);
        updates += 1;
        countRate();
        canvas.dispatchEvent(new CustomEvent('fxframe', {detail: {poll, updates}}));
        if (rateUpdates === 0)
          say('Running');
      },
      fxWait(ms, wake) {
        if (ms > 0)
          setTimeout(wake, ms);
        else {
          woken = wake;
          channel.port2.postMessage(0);
        }
      },
      fxTakeInput: () => inputs.shift(),
      fxInputTaken(poll, type, which) {
        canvas.dispatchEvent(new CustomEvent('fxinput', {detail: {poll, type, which}}));
      },
      fxOfferFile: offerFile,
      fxSeeded(seed) {
        seedText = 'seed ' + seed;
      },
      fxEnded: programEnded,
      onExit: programEnded,
      onAbort(what) {
        finish(`${program} stopped: ${what}`, -1);
      },
    });
  }

  document.getElementById('restart').addEventListener('click', start);
  addEventListener('load', () => { fit(); start(); });
})();
