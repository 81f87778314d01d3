// Runs inside the game's module before main: the fonts the browser build packs, and the
// service reached on the page's own origin. The poem face's full font comes after the
// first frame; the one packed holds what the menu and the opening draw. On a screen of two
// or more device pixels to a CSS pixel the glyphs are drawn unhinted: hinting shows at no
// size there, and the autohinter takes about a quarter of the time a screen's new texts
// cost on its first frame. Elsewhere light hinting, which at least reads the advances
// from the font instead of hinting each glyph for them.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.POEM_TILES_FONT_POEM = '/fonts/menu.ttf';
  ENV.POEM_TILES_FONT_UI = '/fonts/ui.otf';
  ENV.POEM_TILES_PREFS_DIR = '/prefs';
  ENV.POEM_TILES_FONT_HINTING = (window.devicePixelRatio || 1) >= 2 ? 'none' : 'light';
});
