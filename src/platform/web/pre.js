// Runs inside the game's module before main: the fonts the browser build packs, and the
// service reached on the page's own origin. The poem face's full font comes after the
// first frame; the one packed holds what the menu and the opening draw.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.POEM_TILES_FONT_POEM = '/fonts/menu.ttf';
  ENV.POEM_TILES_FONT_UI = '/fonts/ui.otf';
  ENV.POEM_TILES_PREFS_DIR = '/prefs';
});
