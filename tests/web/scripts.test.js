// The browser build's scripts, without a browser: each parses as it stands in the
// repository (the service worker before the build stamps it too), the game's calls into the
// browser take the arguments their C declarations pass, and every part of window.ptPage they
// use is one the page defines.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const ROOT = path.join(__dirname, '..', '..');
const LIBRARY = path.join(ROOT, 'src/platform/web/library_browser.js');
const CALLS = path.join(ROOT, 'src/platform/web/browser_calls.h');
const PAGE = path.join(ROOT, 'web/page.js');

// The library's entries as emscripten's linker sees them.
function libraryEntries() {
  let entries = null;
  const context = { LibraryManager: { library: {} }, mergeInto: (_, e) => { entries = e; } };
  vm.runInNewContext(fs.readFileSync(LIBRARY, 'utf8'), context, { filename: LIBRARY });
  return entries;
}

// The C declarations: name -> the number of parameters.
function declarations() {
  const out = new Map();
  const text = fs.readFileSync(CALLS, 'utf8').replace(/\/\/.*$/gm, '');
  for (const m of text.matchAll(/\b(pt_\w+)\s*\(([^)]*)\)\s*;/g)) {
    const params = m[2].trim();
    out.set(m[1], params === '' || params === 'void' ? 0 : params.split(',').length);
  }
  return out;
}

// window.ptPage as web/page.js builds it, on a page whose every element accepts anything.
function pageObject() {
  const anything = new Proxy(function () {}, {
    get: (_, key) => (key === Symbol.toPrimitive ? () => '' : key === 'then' ? undefined : anything),
    apply: () => anything,
    construct: () => anything,
    set: () => true,
  });
  const window = {
    document: anything, location: { search: '' }, URLSearchParams, matchMedia: () => anything,
    navigator: {}, screen: anything, console, fetch: () => new Promise(() => {}),  // a network that never answers
    addEventListener: () => {},
  };
  window.window = window;
  const before = new Set(Object.keys(window));
  vm.runInNewContext(fs.readFileSync(PAGE, 'utf8'), window, { filename: PAGE });
  return { page: window.ptPage, globals: Object.keys(window).filter((k) => !before.has(k)) };
}

test('every script of the site parses as it stands in the repository', () => {
  const scripts = [PAGE, path.join(ROOT, 'web/sw.js'), path.join(ROOT, 'src/platform/web/pre.js'), LIBRARY];
  for (const file of scripts) {
    const r = spawnSync(process.execPath, ['--check', file], { encoding: 'utf8' });
    assert.equal(r.status, 0, `${path.relative(ROOT, file)}: ${r.stderr}`);
  }
});

test("each of the game's calls into the browser is declared with the parameters the library takes", () => {
  const entries = libraryEntries();
  const calls = Object.keys(entries).filter((k) => k.startsWith('pt_') && typeof entries[k] === 'function');
  const declared = declarations();
  assert.ok(calls.length > 0, 'no calls in the library');
  for (const name of calls) {
    assert.ok(declared.has(name), `${name} is not declared in browser_calls.h`);
    assert.equal(entries[name].length, declared.get(name), `${name}: parameters in the library and in C`);
  }
  for (const name of declared.keys()) assert.ok(calls.includes(name), `${name} is declared but the library has no such call`);
  // The helpers named as dependencies exist.
  for (const [key, deps] of Object.entries(entries).filter(([k]) => k.endsWith('__deps')))
    for (const dep of deps)
      if (dep.startsWith('$')) assert.ok(dep.slice(1) in entries || dep in entries, `${key} names ${dep}`);
});

test('every part of window.ptPage the library uses is one the page defines', () => {
  const { page } = pageObject();
  assert.ok(page, 'web/page.js sets no window.ptPage');
  const used = new Set();
  for (const f of Object.values(libraryEntries()).filter((v) => typeof v === 'function'))
    for (const m of f.toString().matchAll(/\bpage\.(\w+)/g)) used.add(m[1]);
  assert.ok(used.size > 0, 'the library uses nothing of the page');
  for (const name of used) assert.ok(name in page, `window.ptPage.${name} is used by the library but not defined by the page`);
});

test("the library's helpers leave the page's own globals alone", () => {
  // The game's script is a classic one: each helper becomes a global of the page, and one
  // named like a global the page sets would replace it.
  const { globals } = pageObject();
  assert.ok(globals.includes('ptPage'), `the page's globals: ${globals}`);
  const helpers = Object.keys(libraryEntries()).filter((k) => k.startsWith('$') && !k.includes('__')).map((k) => k.slice(1));
  for (const name of helpers) assert.ok(!globals.includes(name), `the library's ${name} would replace the page's window.${name}`);
});
