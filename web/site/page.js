// The page around one effect (fadefx.html, driftfx.html): starts the
// program (in its worker, effect.js, which draws on the canvas), collects
// keys and on-screen buttons for it, offers its snapshots for download and
// says when it ended, or that it could not start.
//
// Page parameters: ?fps=N the frame rate (the desktop's FX_FPS: 0 unpaced,
// default 30), ?seed=N driftfx's random seed (default the clock).
//
// Events on the canvas, for whoever embeds or tests the page:
//   fxframe  {poll, updates, width, height, pixels}  the screen was updated
//                             after the program's poll number `poll` (each
//                             frame polls once); pixels: its RGBA bytes (the
//                             canvas may belong to the program's worker)
//   fxinput  {poll, type, which}  the program took an input event (SDL type,
//                             joystick button or key) in that poll
//   fxended  {status}         the program ended with this exit status
//   fxpictures {pictures}     the visitor's pictures were made into BMP files
//                             ({name, bytes} each); the program starts again
//                             on them
//   fxsamples {pictures}      the sample pictures were expanded into their
//                             BMP files ({name, bytes} each), before the
//                             program's first start
//
// The sample pictures come as lossless WebP files (a fraction of the BMP
// files' size) that the program's worker (effect.js) expands into the very
// bytes of the BMP files that the native build makes, and writes into the
// program's in-memory files before its main.
//
// The visitor's own pictures (file picker, drop, paste) are decoded and
// scaled by the page's worker (scale.js), drawn 1:1 into the page's preview
// canvases and written from there as 24-bit BMP files into the program's
// in-memory files: picture.bmp for fadefx (its argument), img1.bmp to
// img4.bmp for driftfx (the pictures used in turn), as scripts/run.sh makes
// them on the desktop. Nothing leaves the visitor's machine.
'use strict';

(function () {
  const program = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  // The canvas's drawing context, for frames that the page draws itself.
  let drawing = null;
  const context = () => drawing || (drawing = canvas.getContext('2d'));
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const ended = document.getElementById('ended');
  const restart = document.getElementById('restart');
  const snapshots = document.getElementById('snapshots');
  const screens = {fadefx: {width: 480, height: 272, names: ['picture.bmp']},
                   driftfx: {width: 320, height: 240, names: ['img1.bmp', 'img2.bmp', 'img3.bmp', 'img4.bmp']}};
  const screen = screens[program];

  // Input for the program while it is not launched yet, oldest first.
  let inputs = [];
  let running = false;
  let updates = 0;
  let seedText = '';
  let rateStart = 0;
  let rateUpdates = 0;
  let rateText = '';
  // Each start is a generation; a program of an older one is left asleep.
  let generation = 0;
  // The visitor's pictures as BMP files ({name, bytes}), or null for the
  // samples that come with the program.
  let pictures = null;

  function say(text) {
    status.textContent = [text, seedText, rateText].filter(Boolean).join(' \u00b7 ');
  }

  // The style sheet has the canvas fill the stage and show the screen
  // contained in it, so that its box is there from the first paint and
  // never moves; where the screen fits twice or more, the canvas takes a
  // whole multiple of its size instead, which keeps every pixel the same
  // size.
  function fit() {
    const room = stage.getBoundingClientRect();
    const scale = Math.floor(Math.min(room.width / canvas.width, room.height / canvas.height));
    canvas.style.width = scale >= 2 ? canvas.width * scale + 'px' : '';
    canvas.style.height = scale >= 2 ? canvas.height * scale + 'px' : '';
  }
  fit();
  addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  function toggleFullscreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else if (stage.requestFullscreen)
      stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  // What the running program holds down: key codes and button names, each
  // with the input that releases it. A release goes to the program only
  // after it took the press, and a press only when it is not held already;
  // each start begins with nothing held, so a press or release that spans a
  // restart is not cut in half.
  const held = new Map();

  function hand(down, name, input) {
    if (down ? held.has(name) || !running : !held.has(name))
      return;
    if (down)
      held.set(name, {kind: input.kind + 1, text: input.text});
    else
      held.delete(name);
    if (running)
      send(input);
  }

  // A page that loses the focus (another window, another tab, the phone's
  // screen off) gets no release of what is held then: everything is let go
  // at once, so that the next press of it is not taken for a repeat.
  function releaseAll() {
    for (const name of Array.from(held.keys()))
      hand(false, name, held.get(name));
  }
  addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden)
      releaseAll();
  });

  // Keys go to the program as they are; F is the page's own full-screen key.
  function onKey(event) {
    if (event.repeat || !running)
      return;
    if (event.target.closest && event.target.closest('#own'))
      return;  // the picture chooser's own keys
    if (event.code === 'KeyF' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      if (event.type === 'keydown')
        toggleFullscreen();
      event.preventDefault();
      return;
    }
    const down = event.type === 'keydown';
    hand(down, event.code, {kind: down ? 1 : 2, text: event.code + ' ' + event.key});
    if (!event.ctrlKey && !event.altKey && !event.metaKey)
      event.preventDefault();  // Space, Tab and the arrows stay with the effect
  }
  addEventListener('keydown', onKey);
  addEventListener('keyup', onKey);

  // The on-screen buttons are the handheld's, pressed while touched.
  for (const button of document.querySelectorAll('#pad [data-button]')) {
    const name = button.dataset.button;
    const press = (down) => (event) => {
      event.preventDefault();
      hand(down, name, {kind: down ? 3 : 4, text: name});
    };
    button.addEventListener('pointerdown', press(true));
    button.addEventListener('pointerup', press(false));
    button.addEventListener('pointercancel', press(false));
    button.addEventListener('pointerleave', press(false));
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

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

  function stop(text, button) {
    running = false;
    inputs = [];
    if (effect)
      effect.stop();
    effect = null;
    document.getElementById('ended-text').textContent = text;
    restart.textContent = button;
    ended.hidden = false;
    say(text);
  }

  function finish(text, exitStatus) {
    stop(text, 'Start again');
    canvas.dispatchEvent(new CustomEvent('fxended', {detail: {status: exitStatus}}));
    restart.focus();
  }

  function programEnded(exitStatus) {
    finish(exitStatus === 0 ? `${program} ended.` : `${program} could not start (exit status ${exitStatus}).`,
           exitStatus);
  }

  // Scripts that the page loads itself, once each has loaded; a load that
  // failed is tried again when asked again.
  const scripts = new Map();

  function loadScript(name) {
    if (!scripts.has(name))
      scripts.set(name, new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = name;
        script.onload = resolve;
        script.onerror = () => {
          script.remove();
          scripts.delete(name);
          reject(new Error(`${name} did not load`));
        };
        document.body.append(script);
      }));
    return scripts.get(name);
  }

  // The running program: {input(input), stop()}, in its worker or here.
  let effect = null;

  function send(input) {
    if (effect)
      effect.input(input);
    else
      inputs.push(input);
  }

  // What the program tells the page (effect.js's runEffect).
  function heard(message) {
    if (message.running)
      say('Running');
    else if (message.frame) {
      const {pixels, width, height, poll, drawn} = message.frame;
      if (!drawn) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
          fit();
        }
        context().putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length),
                                             width, height), 0, 0);
      }
      updates += 1;
      if (updates === 1)
        offline();
      countRate();
      canvas.dispatchEvent(new CustomEvent('fxframe', {detail: {poll, updates, width, height, pixels}}));
      if (rateUpdates === 0)
        say('Running');
    } else if (message.taken)
      canvas.dispatchEvent(new CustomEvent('fxinput', {detail: message.taken}));
    else if (message.file)
      offerFile(message.file.name, message.file.bytes);
    else if (message.samples)
      canvas.dispatchEvent(new CustomEvent('fxsamples', {detail: {pictures: message.samples}}));
    else if (message.seeded !== undefined)
      seedText = 'seed ' + message.seeded;
    else if (message.ended !== undefined)
      programEnded(message.ended);
    else if (message.aborted)
      finish(`${program} stopped: ${message.aborted}`, -1);
    else if (message.failed)
      cannotStart(message.failed);
  }

  // Offline after one visit (sw.js): registered once the program has shown
  // a frame and the page is idle, so that filling the worker's cache (every
  // file of the site) does not compete with the page's start.
  let registering = false;
  function offline() {
    if (registering || !('serviceWorker' in navigator))
      return;
    registering = true;
    const register = () => navigator.serviceWorker.register('sw.js').catch(() => {});
    if (typeof requestIdleCallback === 'function')
      requestIdleCallback(register, {timeout: 2000});
    else
      setTimeout(register, 0);
  }

  function cannotStart(why) {
    stop(`${program} could not start: ${why}. Check the connection, then try again.`, 'Try again');
  }

  // The page's worker (effect.js), made at the first start; null where the
  // page has no workers, or no OffscreenCanvas (which the worker decodes the
  // sample pictures with), or the worker's script did not load.
  let programWorker = typeof Worker === 'function' && typeof OffscreenCanvas === 'function' ? undefined : null;
  // Whether the canvas went to the worker (then only it draws there).
  let handedOver = false;
  let heardFromWorker = false;
  // Where the worker's messages go: the latest start's `tell`.
  let toPage = null;

  // Runs the program in the page's worker, or here where there is none.
  function launch(run, tell) {
    if (programWorker === undefined) {
      programWorker = new Worker('effect.js');
      programWorker.onmessage = ({data}) => {
        heardFromWorker = true;
        if (toPage)
          toPage(data);
      };
      programWorker.onerror = (event) => {
        if (heardFromWorker)
          return;
        event.preventDefault();
        programWorker.terminate();
        programWorker = null;
        if (toPage)
          toPage(handedOver ? {failed: 'effect.js did not load'} : {here: true});
      };
    }
    if (!programWorker)
      return launchHere(run, tell);
    let here = null;
    toPage = (message) => {
      if (message.here)
        here = launchHere(run, tell);
      else if (message.run === run.run)
        tell(message);
    };
    let canvasTransfer = [];
    if (!handedOver && canvas.transferControlToOffscreen) {
      canvasTransfer = [canvas.transferControlToOffscreen()];
      handedOver = true;
    }
    programWorker.postMessage({start: run, canvas: canvasTransfer[0]}, canvasTransfer);
    return {
      input: (input) => (here ? here.input(input) : programWorker && programWorker.postMessage({input})),
      stop: () => here && here.stop(),
    };
  }

  // The program on the page's own thread: its script loaded here. Inputs
  // wait for it.
  function launchHere(run, tell) {
    const waiting = [];
    let stopped = false;
    let here = null;
    loadScript(`${program}.js`).then(() => {
      if (stopped)
        return;
      here = runEffect(run, tell);
      waiting.forEach(here.input);
    }, (error) => tell({failed: error.message}));
    return {
      input: (input) => (here ? here.input(input) : waiting.push(input)),
      stop: () => {
        stopped = true;
        if (here)
          here.stop();
      },
    };
  }

  function start() {
    const mine = ++generation;
    if (effect)
      effect.stop();
    effect = null;
    inputs = [];
    held.clear();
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
    effect = launch({
      run: mine, program, settings,
      files: pictures || [],
      args: pictures && program === 'fadefx' ? [pictures[0].name] : [],
    }, (message) => {
      if (mine === generation)
        heard(message);
    });
    inputs.forEach(effect.input);
    inputs = [];
  }

  // --- the visitor's pictures -----------------------------------------------

  const message = document.getElementById('picture-message');
  const previews = document.getElementById('pictures');
  const chooser = document.getElementById('picture-files');
  chooser.multiple = screen.names.length > 1;
  let worker = null;
  // Why the worker cannot decode and scale here, once it said so (or its
  // script did not load); the page then does it itself.
  let workerUnable = '';
  let requests = 0;
  const waiting = new Map();
  // The visitor's latest choice of pictures: a choice still loading when a
  // newer one is made is dropped.
  let choice = 0;

  // Decodes and scales one file, in the worker or, where it cannot, here:
  // {picture} of the screen's size (an ImageBitmap or a canvas), {error}
  // the error that decoding gave, or {cause} why it could not be tried.
  async function scale(file) {
    if (!workerUnable) {
      const answer = await inWorker(file);
      if (!answer.unable)
        return answer;
      workerUnable = answer.unable;
    }
    return scaleHere(file);
  }

  function inWorker(file) {
    if (!worker) {
      worker = new Worker('scale.js');
      worker.onmessage = ({data}) => {
        waiting.get(data.id)(data);
        waiting.delete(data.id);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        worker.terminate();
        workerUnable = 'the worker did not load';
        for (const answer of waiting.values())
          answer({unable: workerUnable});
        waiting.clear();
      };
    }
    const id = ++requests;
    worker.postMessage({id, file, width: screen.width, height: screen.height});
    return new Promise((resolve) => waiting.set(id, resolve));
  }

  // Decodes and scales one file on the page's main thread. A picture element
  // turns a photo by its orientation tag where the engine does so (the
  // image-orientation default).
  async function scaleHere(file) {
    if (typeof drawCovering !== 'function')
      return {cause: 'this page could not load its picture code (scale.js)'};
    const image = new Image();
    image.src = URL.createObjectURL(file);
    try {
      await image.decode();
      const picture = document.createElement('canvas');
      picture.width = screen.width;
      picture.height = screen.height;
      drawCovering(picture.getContext('2d', {alpha: false}), image, image.naturalWidth, image.naturalHeight,
                   screen.width, screen.height);
      return {picture};
    } catch (error) {
      return {error: error && error.name ? error.name : String(error)};
    } finally {
      URL.revokeObjectURL(image.src);
    }
  }

  // Picture formats by their first bytes: name, where, bytes (as text).
  const formats = [
    ['JPEG', 0, '\xff\xd8\xff'], ['PNG', 0, '\x89PNG'], ['GIF', 0, 'GIF8'], ['BMP', 0, 'BM'], ['WebP', 8, 'WEBP'],
    ['TIFF', 0, 'II*\0'], ['TIFF', 0, 'MM\0*'], ['HEIF', 4, 'ftypheic'], ['HEIF', 4, 'ftypheix'],
    ['HEIF', 4, 'ftypmif1'], ['AVIF', 4, 'ftypavif'], ['JPEG XL', 0, '\xff\x0a'], ['JPEG XL', 4, 'JXL '],
  ];

  // Why a file gave no picture, for the visitor: a picture of a format that
  // this browser cannot decode here (by its first bytes, or an SVG file by
  // its type), not a picture, or that it could not be read.
  async function cause(file, result) {
    if (result.cause)
      return result.cause;
    let head;
    try {
      head = new Uint8Array(await file.slice(0, 16).arrayBuffer());
    } catch (error) {
      return `could not be read (${error.name})`;
    }
    const found = formats.find(([, at, bytes]) => Array.from(bytes).every((c, i) => head[at + i] === c.charCodeAt(0)));
    const format = found ? found[0] : file.type === 'image/svg+xml' ? 'SVG' : '';
    return format ? `a picture (${format}) that this browser cannot decode here` : 'not a picture';
  }

  function release(results) {
    for (const {picture} of results)
      if (picture && picture.close)
        picture.close();
  }

  function tell(text) {
    message.textContent = text;
    message.hidden = !text;
  }

  // Takes up to as many pictures as the program uses; any file that gives
  // no picture leaves everything as it was, and so does a newer choice made
  // while these load.
  async function usePictures(fileList) {
    const files = Array.from(fileList).slice(0, screen.names.length);
    if (files.length === 0)
      return;
    const mine = ++choice;
    const extra = fileList.length - files.length;
    tell(`Reading ${files.map((file) => file.name).join(', ')}\u2026`);
    const results = await Promise.all(files.map(scale));
    const failed = files.map((file, i) => [file, results[i]]).filter(([, result]) => !result.picture);
    const causes = await Promise.all(failed.map(([file, result]) => cause(file, result)));
    if (mine !== choice || failed.length > 0) {
      release(results);
      if (mine === choice)
        tell(`${failed.map(([file], i) => `${file.name || 'The pasted file'}: ${causes[i]}`).join('; ')}. `
             + 'The effect goes on as it was.');
      return;
    }
    previews.replaceChildren();
    const made = screen.names.map((name, i) => {
      const preview = document.createElement('canvas');
      preview.width = screen.width;
      preview.height = screen.height;
      preview.dataset.name = name;
      preview.title = `${name} from ${files[i % files.length].name}`;
      const drawn = preview.getContext('2d', {willReadFrequently: true});
      drawn.drawImage(results[i % files.length].picture, 0, 0);
      if (i < files.length)
        previews.append(preview);
      return {name, bytes: bmp24(drawn.getImageData(0, 0, screen.width, screen.height).data,
                                 screen.width, screen.height)};
    });
    release(results);
    pictures = made;
    tell(extra > 0 ? `${program} uses ${screen.names.length} pictures; the other ${extra} stay unused.` : '');
    canvas.dispatchEvent(new CustomEvent('fxpictures', {detail: {pictures: made}}));
    start();
  }

  chooser.addEventListener('change', () => {
    usePictures(chooser.files);
    chooser.value = '';
  });
  document.getElementById('sample-pictures').addEventListener('click', () => {
    ++choice;
    pictures = null;
    previews.replaceChildren();
    tell('');
    start();
  });
  addEventListener('dragover', (event) => event.preventDefault());
  addEventListener('drop', (event) => {
    event.preventDefault();
    usePictures(event.dataTransfer.files);
  });
  addEventListener('paste', (event) => {
    if (event.clipboardData && event.clipboardData.files.length > 0) {
      event.preventDefault();
      usePictures(event.clipboardData.files);
    }
  });

  restart.addEventListener('click', start);
  // The first start after the first paint, as a task of its own: the
  // page's parsing and layout and the worker's making do not add up to one
  // long task.
  requestAnimationFrame(() => setTimeout(start, 0));
})();
