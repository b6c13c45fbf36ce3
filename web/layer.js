// The page side of the web layer (linked with --js-library): what the C side
// of the layer (layer.cpp) calls. Each call hands over to a function that the
// page puts on the module (web/site/page.js), so that this file knows nothing
// of the page itself.
mergeInto(LibraryManager.library, {
  // Shows width x height pixels of 8-bit red, green, blue, alpha: the screen
  // as it was updated after the program's poll number `poll` (0 before the
  // first poll).
  fx_present: function(rgba, width, height, poll) {
    Module['fxPresent'](HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, poll);
  },

  // Gives the page the main thread for `ms` milliseconds (0: only as long as
  // it needs to draw and take input), then carries on where the program was.
  fx_wait__deps: ['$Asyncify'],
  // When the program's main returns after it waited at least once, the
  // page learns it from fxEnded with main's result (a main that ends before
  // its first wait ends through exit(), and the page learns it from onExit).
  fx_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (!Asyncify.asyncPromiseHandlers)
        Asyncify.whenDone().then(function(result) { Module['fxEnded'](result & 255); });
      Module['fxWait'](ms, wakeUp);
    });
  },

  // The oldest input that the page has not handed over yet, written as text
  // into the buffer (a key as "code key", a button as its name); gives 0 when
  // there is none, else 1 key press, 2 key release, 3 button press, 4 button
  // release.
  fx_take_input: function(text, size) {
    var input = Module['fxTakeInput']();
    if (!input) return 0;
    stringToUTF8(input.text, text, size);
    return input.kind;
  },

  // The program took an input event in its poll number `poll` (from 1): its
  // SDL type, and the joystick button or the key.
  fx_input_taken: function(poll, type, which) {
    Module['fxInputTaken'](poll, type, which);
  },

  // A file that the program wrote (a snapshot), offered to the visitor.
  fx_offer_file__deps: ['$FS'],
  fx_offer_file: function(name) {
    var path = UTF8ToString(name);
    var bytes;
    try {
      bytes = FS.readFile(path);
    } catch (error) {
      console.error('cannot offer ' + path + ': error ' + error.errno);
      return;
    }
    Module['fxOfferFile'](path.replace(/^.*\//, ''), bytes);
  },

  // The seed that driftfx's random generator got.
  fx_seeded: function(seed) {
    Module['fxSeeded'](seed >>> 0);
  },
});
