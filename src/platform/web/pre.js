// Runs inside the game's module before main: the fonts the browser build packs, and the
// service reached on the page's own origin.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.POEM_TILES_FONT_POEM = '/fonts/poem.ttf';
  ENV.POEM_TILES_FONT_UI = '/fonts/ui.otf';
  ENV.POEM_TILES_PREFS_DIR = '/prefs';
});
