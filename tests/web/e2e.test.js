// The browser build played as a phone held sideways (touch, 844 x 390 at pixel ratio 3),
// against the site and the leaderboard service on loopback (PT_WEB_URL). Elements are
// found through the automation driver's tree (window.poemTiles); every press and drag is
// a real touch event sent to the page. Screenshots of each step go to PT_WEB_ARTEFACTS.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
// The service worker's own requests go through the context's routes too (the hanging network).
process.env.PW_EXPERIMENTAL_SERVICE_WORKER_NETWORK_EVENTS = '1';
const fs = require('fs');
const path = require('path');
const { PNG } = require('pngjs');
const { launch, PHONE } = require('./browser');
const { GamePage, pictureDistance, deploy: deployInto } = require('./game_page');

const BASE = process.env.PT_WEB_URL || 'http://127.0.0.1:8765/';
// The folder the server serves, and two builds to deploy into it (run.sh): the one it
// started with and a later one.
const SERVED = process.env.PT_WEB_SERVED;
const FIRST_BUILD = process.env.PT_WEB_FIRST;
const NEXT_BUILD = process.env.PT_WEB_NEXT;
const deploy = (from) => deployInto(from, SERVED);
const ARTEFACTS = process.env.PT_WEB_ARTEFACTS || path.join(__dirname, 'artefacts');
const GAME_URL = new URL('?arg=--automation&arg=--log&arg=--seed&arg=3', BASE).href;
// 婷 is in no font of the first download, only in the fuller one fetched after the first frame.
const PLAYER = '詩友小婷';

// The page's fullscreen button lies over no control of the screen shown (it takes the touch).
// A catch-all behind the controls (a board's empty space, the pull-out menu's shade) takes a
// tap anywhere the canvas shows and is not one of them: the canvas fills the window, so the
// button always lies on one.
async function assertFullscreenClear(g, where) {
  const button = await g.page.evaluate(() => {
    const b = document.getElementById('fullscreen');
    if (getComputedStyle(b).display === 'none') return null;
    const r = b.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom];
  });
  assert.ok(button, `${where}: the fullscreen button is not shown`);
  const view = await g.page.evaluate(() => [innerWidth, innerHeight]);
  for (const e of await g.tree()) {
    if (!e.input) continue;
    const [x, y, w, h] = e.rect;
    const a = await g.fromWindow(x, y), b = await g.fromWindow(x + w, y + h);
    if ((b.x - a.x) * (b.y - a.y) >= view[0] * view[1] / 3) continue;  // a catch-all
    const apart = b.x <= button[0] || a.x >= button[2] || b.y <= button[1] || a.y >= button[3];
    assert.ok(apart, `${where}: the fullscreen button ${JSON.stringify(button)} covers ${e.path} ${JSON.stringify([a, b])}`);
  }
}

// The paths of the opening cards the page has fetched so far.
const cardsFetched = (g) => g.page.evaluate(() => performance.getEntriesByType('resource').map((r) => new URL(r.name).pathname)
  .filter((p) => /\/cards\//.test(p)));

const centre = (e) => [e.rect[0] + e.rect[2] / 2, e.rect[1] + e.rect[3] / 2];

// A label as the screen shows it: its pixels, and how many of them are ink (dark).
async function drawn(g, e) {
  const [x, y, w, h] = e.rect;
  const a = await g.fromWindow(x, y), b = await g.fromWindow(x + w, y + h);
  const png = PNG.sync.read(await g.page.screenshot({ clip: { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y } }));
  let ink = 0;
  for (let i = 0; i < png.data.length; i += 4) if (png.data[i] < 110 && png.data[i + 1] < 110 && png.data[i + 2] < 110) ink++;
  return { png, ink, share: ink / (png.width * png.height) };
}

// Mean difference per channel of two pictures of one size (255 for two sizes).
function difference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return 255;
  let sum = 0;
  for (let i = 0; i < a.data.length; i++) sum += Math.abs(a.data[i] - b.data[i]);
  return sum / a.data.length;
}

// Labels of different texts are drawn with ink, and no two of them look alike: a blank
// has no ink, and characters a font lacks all draw as the same missing-glyph mark.
async function assertDrawnApart(g, labels, where) {
  const seen = [];
  for (const e of labels) {
    const d = await drawn(g, e);
    assert.ok(d.share > 0.01, `${where}: ${e.path} "${e.text}" has ${d.ink} ink pixels`);
    for (const [other, o] of seen)
      if (other.text !== e.text)
        assert.ok(difference(d.png, o.png) > 2, `${where}: "${e.text}" and "${other.text}" are drawn alike`);
    seen.push([e, d]);
  }
}

// Drags the right tile onto every answer slot of the current part that needs one.
async function solvePart(g) {
  const want = (await g.state()).GameController.player1_myAns;
  const elements = await g.tree();
  const byPath = new Map(elements.map((e) => [e.path, e]));
  const tileText = (p) => (byPath.get(p + '/ItemObj/Text') || {}).text;
  const slots = elements.filter((e) => /\/AnsParent\/AnsLine(\[\d+\])?\/(ansObj|comObj)(\[\d+\])?$/.test(e.path));
  assert.equal(slots.length, [...want].length, `answer slots for ${want}`);
  const offered = elements.filter((e) => /\/SelectParent\/selectObj(\[\d+\])?$/.test(e.path));
  const chars = [...want];
  for (let i = 0; i < slots.length; i++) {
    if (tileText(slots[i].path) === chars[i]) continue;
    const k = offered.findIndex((o) => tileText(o.path) === chars[i]);
    assert.ok(k >= 0, `no tile ${chars[i]} offered for slot ${i} of ${want}`);
    const [source] = offered.splice(k, 1);
    await g.fingers([{ id: 1, from: centre(source), to: centre(slots[i]) }]);
    await g.ask('wait 0.4');  // the drop is checked 0.25 s later
  }
}

test('the game in a phone browser', async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  const g = new GamePage(await context.newPage(), ARTEFACTS);

  await t.test('the page loads and draws the opening at the device pixels', async () => {
    await g.open(GAME_URL);
    const size = await g.page.evaluate(() => [canvas.width, canvas.height]);
    assert.deepEqual(size, [844 * 3, 390 * 3]);
    assert.equal((await g.ask('state')).scene, 'Opening');
    await g.page.waitForTimeout(800);
    const opening = await g.shot('01-opening');
    assert.deepEqual(g.errors, []);
    // Only this language's cards came before the first frame, and they are drawn: the
    // title card is no plain paper (the stand-in for the other language's).
    const cards = await cardsFetched(g);
    assert.ok(cards.some((p) => /_chs\.[0-9a-f]{16}\.webp$/.test(p)), `cards fetched: ${cards}`);
    assert.ok(!cards.some((p) => /_eng\.[0-9a-f]{16}\.webp$/.test(p)), `cards fetched: ${cards}`);
    const shot = PNG.sync.read(fs.readFileSync(opening));
    let inked = 0;
    for (let i = 0; i < shot.data.length; i += 4) if (shot.data[i] < 150 && shot.data[i + 1] < 150) inked++;
    assert.ok(inked > shot.width * shot.height * 0.002, `only ${inked} dark pixels on the opening`);
    assert.equal(await g.page.evaluate(() => document.documentElement.lang), 'zh-Hant');
  });

  let chinese, english;
  await t.test('the opening leads to the menu', async () => {
    await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 20');
    await g.ask('wait 1');
    chinese = await g.shot('02-menu-chinese');
    await assertFullscreenClear(g, 'the menu');
  });

  await t.test('a drag on the canvas neither scrolls nor zooms the page', async () => {
    await g.fingers([{ id: 5, from: [1266, 1100], to: [1266, 300] }]);
    await g.fingers([{ id: 6, from: [1100, 700], to: [600, 700] }, { id: 7, from: [1400, 700], to: [1900, 700] }]);
    const view = await g.page.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale }));
    assert.deepEqual(view, { x: 0, y: 0, scale: 1 });
    assert.equal((await g.ask('state')).scene, 'Menu');
  });

  await t.test('a touch on the language button turns the game to English', async () => {
    await g.press('LanguageBtn');
    await g.ask('wait 1');
    assert.equal((await g.state()).Controller.lng, 'Eng');
    english = await g.shot('03-menu-english');
    assert.ok(pictureDistance(chinese, english) > 2, 'the menu did not change');
    assert.equal(await g.page.evaluate(() => document.documentElement.lang), 'en');
    // The English cards come now, and are written over their stand-ins.
    await g.page.waitForFunction(() => window.ptPage.cards.written.eng === true, null, { timeout: 20000 });
    assert.ok((await cardsFetched(g)).some((p) => /_eng\.[0-9a-f]{16}\.webp$/.test(p)));
    const sizes = await g.page.evaluate(() => ['opening_title_eng', 'opening_title_chs']
      .map((n) => Module.FS.stat('/assets/pictures/' + n + '.png').size));
    assert.ok(sizes[0] > 20000 && sizes[1] > 20000, `card sizes in the game's files: ${sizes}`);
  });

  await t.test('a poem is solved by touch drags', async () => {
    for (const name of ['MenuCanvas/WaitPanel/StartBtn', 'OnePlayerBtn', 'Theme0', 'Poem0', 'EasyBtn']) await g.press(name);
    await g.press('GameCanvas/WaitPanel/StartBtn');
    await g.ask('until couldObj hidden 5');
    assert.equal((await g.state()).GameController.nowState, 'Start');
    await g.shot('04-game');
    await assertFullscreenClear(g, 'the game');
    for (let parts = 0; (await g.state()).GameController.nowState === 'Start'; parts++) {
      assert.ok(parts < 40, 'the poem does not end');
      const before = (await g.state()).GameController.player1_nowPoemPart;
      await solvePart(g);
      await g.ask('wait 0.5');
      const board = (await g.state()).GameController;
      assert.ok(board.nowState !== 'Start' || board.player1_nowPoemPart !== before, `part ${before} was not accepted`);
    }
    await g.ask('until ResultPanel shown 10');
    const board = (await g.state()).GameController;
    assert.equal(board.nowState, 'Result');
    assert.equal(board.player1_CorrectTxt, '100%');
    assert.equal(board.player1_Wrong, 0);
    await g.ask('wait 1.5');
    await g.shot('05-result');
  });

  await t.test("a name typed into the phone's text box is shared", async () => {
    await g.press('ShareBtn');
    await g.press('nameInput');
    await g.ask('wait 0.2');
    assert.equal(await g.page.evaluate(() => document.activeElement.id), 'text-proxy');
    await g.page.keyboard.insertText(PLAYER + '阿');
    await g.ask('wait 0.2');
    await g.page.keyboard.press('Backspace');
    await g.ask('wait 0.3');
    assert.equal((await g.element('nameInput')).text, PLAYER);
    await g.shot('06-share-name');
    // The keyboard's own return key ends the name and shares it.
    await g.page.keyboard.press('Enter');
    await g.logged(/upload reply: saved/);
    assert.notEqual(await g.page.evaluate(() => document.activeElement.id), 'text-proxy');
    // The result card says where the share went, and leads back to the menu.
    await g.ask('wait 0.5');
    assert.match((await g.element('OutcomeTxt')).text, /^Shared: you are #\d+$/);
    await g.press('ResultPanel/Tomenu');
  });

  await t.test('the shared name is a row of the leaderboard', async () => {
    await g.press('MenuBtn');
    await g.press('RatingBtn');
    await g.press('RatingEasyBtn');
    await g.ask('until Rating0 shown 10');
    await g.ask('wait 1');
    const names = (await g.tree()).filter((e) => /\/Rating\d+\/NameTxt$/.test(e.path)).map((e) => e.text);
    assert.ok(names.includes(PLAYER), `rows: ${JSON.stringify(names)}`);
    await g.logged(/font: the interface face is now \/fonts\/names\.[0-9a-f]{16}\.otf/);
    await g.logged(/audio: the music is now sounds\/music\.[0-9a-f]{16}\.ogg/);
    // The poem card's pinyin came after the first frame too, to where the game reads it.
    await g.page.waitForFunction(() => window.ptPage.late.readings && window.ptPage.late.readings.state === 'taken', null,
                                 { timeout: 20000 });
    assert.ok(await g.page.evaluate(() => Module.FS.stat('/assets/pinyin.tsv').size) > 50000, 'no pinyin.tsv in the game');
    await g.shot('07-leaderboard');
  });

  await t.test('after a reload the game is still in English', async () => {
    g.log.length = 0;
    await g.page.reload();
    await g.page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
    assert.equal((await g.state()).Controller.lng, 'Eng');
    await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 20');
    await g.ask('wait 1');
    const again = await g.shot('08-menu-after-reload');
    const toEnglish = pictureDistance(again, english);
    const toChinese = pictureDistance(again, chinese);
    assert.ok(toEnglish < toChinese && toEnglish < 2, `distance to English ${toEnglish}, to Chinese ${toChinese}`);
  });

  await t.test('offline, the game starts from the service worker and the leaderboard fails quietly', async () => {
    assert.ok(await g.page.evaluate(() => navigator.serviceWorker.ready.then((r) => !!r.active)), 'no active worker');
    await g.page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 20000 });
    await g.page.context().setOffline(true);
    try {
      g.log.length = 0;
      g.errors.length = 0;
      await g.page.reload();
      await g.page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
      // What the page fetches after the first frame comes from the worker too.
      await g.logged(/font: the poem face is now \/fonts\/poem\.[0-9a-f]{16}\.ttf/);
      const music = await g.page.evaluate(() => fetch(window.ptPage.late.music.file).then((r) => (r.ok ? r.arrayBuffer() : null))
        .then((b) => (b ? b.byteLength : 0), () => 0));
      assert.ok(music > 100000, `music from the worker: ${music} bytes`);
      await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 20');
      await g.press('MenuBtn');
      await g.press('RatingBtn');
      await g.press('RatingEasyBtn');
      await g.ask('wait 2');
      assert.equal((await g.ask('state')).scene, 'Menu');
      assert.ok(!(await g.tree()).some((e) => /\/Rating\d+\/NameTxt$/.test(e.path)), 'rows shown offline');
      assert.deepEqual(g.errors, []);
      assert.deepEqual(g.refused, []);
      await g.shot('09-offline-leaderboard');
    } finally {
      await g.page.context().setOffline(false);
    }
  });

  await t.test('with a network that connects and never answers, the game still starts', async () => {
    const held = [];
    const hang = (route) => { held.push(route); };  // neither answered nor failed
    await g.page.context().route('**/*', hang);
    try {
      g.log.length = 0;
      g.errors.length = 0;
      await g.page.reload({ waitUntil: 'commit', timeout: 30000 });
      await g.page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 30000 });
      await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 20');
      assert.ok(held.length > 0, 'no request reached the network');
      assert.ok(held.some((r) => new URL(r.request().url()).pathname === '/'), 'the page was not asked of the network');
      assert.deepEqual(g.errors, []);
    } finally {
      await g.page.context().unroute('**/*', hang);
      for (const r of held) await r.abort().catch(() => {});
    }
  });

  await t.test('a later build is announced in the game and taken when the player agrees', async () => {
    assert.ok(SERVED && NEXT_BUILD && FIRST_BUILD, 'run.sh names the served folder and the builds');
    const before = await g.page.evaluate(() => window.ptPage.build);
    const next = deploy(NEXT_BUILD);
    assert.notEqual(next, before);
    await g.page.evaluate(() => window.ptPage.checkForUpdate());
    await g.ask('until SiteNoticeBar shown 30');
    await g.ask('wait 0.5');
    assert.equal((await g.element('SiteNoticeBar/msgTxt')).text, 'A new version is ready — restart');
    assert.equal(await g.page.evaluate(() => window.ptPage.build), before, 'taken before the player agreed');
    await g.shot('11-update-ready');
    g.errors.length = 0;
    const reloaded = g.page.waitForEvent('framenavigated', { timeout: 30000 });
    await g.press('SiteNoticeBar');
    await reloaded;
    await g.page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
    assert.equal(await g.page.evaluate(() => window.ptPage.build), next);
    assert.equal((await g.state()).SiteNotice.shown, 'none');
    assert.deepEqual(g.errors, []);
  });

  await t.test('a build left waiting is taken at the next start', async () => {
    const current = await g.page.evaluate(() => window.ptPage.build);
    const first = deploy(FIRST_BUILD);  // the earlier build again, as a roll-back deploys it
    assert.notEqual(first, current);
    await g.page.evaluate(() => window.ptPage.checkForUpdate());
    await g.page.waitForFunction(() => window.ptPage.update.ready, null, { timeout: 30000 });
    await g.page.reload();
    await g.page.waitForFunction((b) => window.ptPage && window.ptPage.build === b && window.ptPage.firstFrameAt > 0, first,
                                 { timeout: 60000 });
    await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 20');
    assert.equal((await g.state()).SiteNotice.shown, 'none');
  });

  // Held upright the game fills the screen (no prompt to turn the phone): the menu by touch
  // to a poem, a part solved by touch, then the phone turned sideways and back mid-game,
  // the board kept as it was.
  await t.test('held upright, a poem is played by touch and a turn mid-game keeps the board', async () => {
    await g.page.setViewportSize({ width: 390, height: 844 });
    await g.page.waitForTimeout(300);
    assert.equal(await g.page.evaluate(() => document.getElementById('turn')), null, 'a prompt to turn the device');
    await g.ask('wait 0.5');
    const canvas = (await g.tree())[0];
    const [a, b] = [await g.fromWindow(canvas.rect[0], canvas.rect[1]),
      await g.fromWindow(canvas.rect[0] + canvas.rect[2], canvas.rect[1] + canvas.rect[3])];
    assert.ok(a.x <= 1 && a.y <= 1 && b.x >= 389 && b.y >= 843, `the canvas ${JSON.stringify([a, b])} does not fill 390x844`);
    await g.shot('10-portrait-menu');
    for (const name of ['MenuCanvas/WaitPanel/StartBtn', 'OnePlayerBtn', 'Theme0', 'Poem0', 'EasyBtn']) await g.press(name);
    await g.press('GameCanvas/WaitPanel/StartBtn');
    await g.ask('until couldObj hidden 5');
    await solvePart(g);
    await g.ask('wait 0.5');
    const board = async () => {
      const elements = await g.tree();
      const byPath = new Map(elements.map((e) => [e.path, e]));
      const slots = elements.filter((e) => /\/(AnsParent\/AnsLine(\[\d+\])?\/(ansObj|comObj)|SelectParent\/selectObj)(\[\d+\])?$/.test(e.path));
      return slots.map((e) => (byPath.get(e.path + '/ItemObj/Text') || {}).text || '_').join(' ');
    };
    const before = await board();
    const state = (await g.state()).GameController;
    assert.equal(state.nowState, 'Start');
    await g.shot('11-portrait-game');
    for (const viewport of [{ width: 844, height: 390 }, { width: 390, height: 844 }]) {
      await g.page.setViewportSize(viewport);
      await g.page.waitForTimeout(300);
      await g.ask('wait 0.5');
      const now = (await g.state()).GameController;
      assert.equal(now.nowState, 'Start', `after the turn to ${viewport.width}x${viewport.height}`);
      assert.equal(now.player1_nowPoemPart, state.player1_nowPoemPart);
      assert.ok(now.gameTime > state.gameTime, 'the clock stopped');
      assert.equal(await board(), before, `the board after the turn to ${viewport.width}x${viewport.height}`);
    }
    await g.shot('12-portrait-turned-back');
    for (let parts = 0; (await g.state()).GameController.nowState === 'Start'; parts++) {
      assert.ok(parts < 40, 'the poem does not end');
      await solvePart(g);
      await g.ask('wait 0.5');
    }
    await g.ask('until ResultPanel shown 10');
    assert.equal((await g.state()).GameController.player1_CorrectTxt, '100%');
    await g.ask('wait 1.5');
    await g.shot('13-portrait-result');
  });

  // Two players on one phone held upright: both Ready buttons under two fingers at once,
  // then a tile dragged on each board by two fingers together.
  await t.test('held upright, two players play with two fingers at once', async () => {
    // Back to the menu's theme list, back to the player count, two players.
    await g.press('ResultPanel/Tomenu');
    for (const name of ['MenuCanvas/BackBtn', 'TwoPlayersBtn', 'SharedPoemBtn', 'Theme0', 'Poem0', 'EasyBtn']) {
      await g.press(name);
    }
    await g.ask('until IntroObj/ReadyBtn[1] shown 20');
    await g.ask('wait 1');
    const ready = [await g.element('IntroObj/ReadyBtn[0]'), await g.element('IntroObj/ReadyBtn[1]')];
    await g.fingers(ready.map((e, i) => ({ id: 10 + i, from: centre(e), to: centre(e) })), 2);
    await g.ask('until couldObj hidden 10');
    // Ready, the 3-2-1 count, then the race.
    let state = (await g.state()).GameController;
    for (let i = 0; i < 100 && state.nowState !== 'Start'; i++) {
      await g.ask('wait 0.1');
      state = (await g.state()).GameController;
    }
    assert.equal(state.nowState, 'Start');
    await g.ask('wait 0.5');
    const elements = await g.tree();
    const byPath = new Map(elements.map((e) => [e.path, e]));
    const tileText = (p) => (byPath.get(p + '/ItemObj/Text') || {}).text;
    const moves = [];
    for (const [i, want] of [[0, state.player1_myAns], [1, state.player2_myAns]]) {
      const slots = elements.filter((e) => new RegExp(`/AnsParent\\[${i}\\]/AnsLine(\\[\\d+\\])?/ansObj(\\[\\d+\\])?$`).test(e.path));
      const at = slots.findIndex((e) => !tileText(e.path));
      assert.ok(at >= 0, `board ${i + 1} has no empty slot`);
      const index = Number((slots[at].path.match(/ansObj\[(\d+)\]$/) || [0, 0])[1]);
      const all = elements.filter((e) => new RegExp(`/AnsParent\\[${i}\\]/AnsLine(\\[\\d+\\])?/(ansObj|comObj)(\\[\\d+\\])?$`).test(e.path));
      const k = all.indexOf(slots[at]);
      const char = [...want][k];
      const source = elements.find((e) => new RegExp(`/SelectParent\\[${i}\\]/selectObj(\\[\\d+\\])?$`).test(e.path) && tileText(e.path) === char);
      assert.ok(source, `no tile ${char} on board ${i + 1} (slot ${index})`);
      moves.push({ id: 20 + i, from: centre(source), to: centre(slots[at]), slot: slots[at].path, char });
    }
    await g.fingers(moves);
    await g.ask('wait 0.5');
    const after = new Map((await g.tree()).map((e) => [e.path, e]));
    for (const m of moves) assert.equal((after.get(m.slot + '/ItemObj/Text') || {}).text, m.char, `the finger on ${m.slot}`);
    await g.shot('14-portrait-two-players');
    await g.page.setViewportSize(PHONE.viewport);
    await g.page.waitForTimeout(300);
  });
});

test('text in a phone browser while the poem font fails, then is held back', async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  // Every poem of the first theme solved on this device before: their rows offer the poem
  // card, whose lines need the poem font.
  const solved = fs.readFileSync(path.join(__dirname, '../../assets/Data1_1.txt'), 'utf8').split('\n').slice(1)
    .filter((l) => l.includes('|')).map((l, i) => `2026-01-0${1 + (i % 9)}\t${l.split('|')[0].split('\u3000')[0]}\t0\t${i}\t0\t42\t100\t0\t0\n`);
  await context.addInitScript((records) => {
    if (!localStorage.getItem('poem-tiles/text/records')) localStorage.setItem('poem-tiles/text/records', records);
  }, 'poem-tiles-records 1\n' + solved.join(''));
  // The first two downloads of the poem font fail; the third hangs until the test lets it
  // through. No service worker: the page's own requests are the only ones.
  let asked = 0;
  const held = [];
  await context.route(/\/fonts\/poem\.[0-9a-f]{16}\.ttf$/, (route) => {
    asked++;
    if (asked <= 2) return route.abort('failed');
    held.push(route);
  });
  const g = new GamePage(await context.newPage(), path.join(ARTEFACTS, 'fonts'));

  await t.test('a failed font download is said on screen and asked for again', async () => {
    await g.open(GAME_URL + '&nosw');
    await g.logged(/late files: fonts\/poem\.[0-9a-f]{16}\.ttf did not arrive .*again in 1 s/);
    await g.ask('until SiteNoticeBar shown 10');
    assert.match((await g.element('SiteNoticeBar/msgTxt')).text, /^字型未能下載：/);
    await g.shot('01-font-retry');
    await g.logged(/late files: fonts\/poem\.[0-9a-f]{16}\.ttf did not arrive .*again in 2 s/);
    await g.page.waitForFunction(() => window.ptPage.fontRetryIn() === 0, null, { timeout: 10000 });
    for (let i = 0; i < 100 && held.length === 0; i++) await g.page.waitForTimeout(100);
    assert.equal(held.length, 1);
    assert.equal(asked, 3);
  });

  await t.test('the menu draws its titles with the first download alone', async () => {
    for (const name of ['MenuCanvas/WaitPanel/StartBtn', 'OnePlayerBtn', 'Theme0']) await g.press(name);
    await g.ask('until Poem1 shown 10');
    await g.ask('wait 1');
    const titles = (await g.tree()).filter((e) => /\/Poem[0-3]\/Title$/.test(e.path));
    assert.ok(titles.length >= 3, `titles: ${titles.map((e) => e.path)}`);
    await assertDrawnApart(g, titles, 'the poem list');
    await g.shot('02-poem-list');
  });

  // The poem card's lines are in the poem face: opened from the list while the font is still
  // held back, it says it is loading and draws no line (and no blank one).
  await t.test('the poem card opened from the menu waits for the poem font', async () => {
    await g.press('Poem0/ReadBtn');
    await g.ask('until PoemCardLoading shown 10');
    await g.ask('wait 1');
    const card = (await g.state()).PoemCard;
    assert.equal(card.open, 1);
    assert.equal(card.waiting, 1);
    assert.equal(card.rows, 0);
    assert.match((await g.element('PoemCardLoading')).text, /^載入中/);
    assert.ok(!(await g.tree()).some((e) => /PoemCardLines\/Line/.test(e.path)), 'a line is shown before its font');
    await g.shot('02-poem-card-waits');
    await g.press('PoemCardBar/PoemCardCloseBtn');
    await g.ask('until PoemCardPanel hidden 5');
  });

  await t.test('the cover waits for the poem font and the clock does not run', async () => {
    await g.press('Poem0');
    await g.press('EasyBtn');
    await g.ask('wait 6');
    const gc = (await g.state()).GameController;
    assert.equal(gc.nowState, 'Loading');
    assert.equal(gc.gameTime, 0);
    await g.element('loadingObj');
    assert.ok(!(await g.tree()).some((e) => /TimerObj$/.test(e.path)), 'the clock is shown');
    await g.shot('03-cover-waits');
  });

  await t.test('once the font is in, the tiles are drawn with their characters', async () => {
    for (const r of held) await r.continue();
    await g.logged(/font: the poem face is now \/fonts\/poem\.[0-9a-f]{16}\.ttf/);
    await g.press('GameCanvas/WaitPanel/StartBtn');
    await g.ask('until couldObj hidden 5');
    await g.ask('wait 1');
    assert.equal((await g.state()).SiteNotice.shown, 'none');
    const tiles = (await g.tree()).filter((e) => /\/SelectParent\/selectObj(\[\d+\])?\/ItemObj\/Text$/.test(e.path));
    assert.ok(tiles.length >= 3, `tiles: ${tiles.map((e) => e.path)}`);
    await assertDrawnApart(g, tiles, 'the tiles');
    await g.shot('04-tiles');
  });

  await t.test('once the font is in, the poem card from the menu draws its lines', async () => {
    await g.press('menuBtn');
    await g.press('menuObj/Card/Tomenu');
    await g.press('menuObj/LeaveAsk/LeaveBtn');
    await g.ask('until Theme0 shown 20');
    await g.press('Theme0');
    await g.press('Poem0/ReadBtn');
    await g.ask('until PoemCardLines/Line2/Char0 shown 10');
    await g.ask('wait 1');
    const card = (await g.state()).PoemCard;
    assert.equal(card.waiting, 0);
    assert.ok(card.rows >= 4, `rows: ${card.rows}`);
    assert.ok(!(await g.tree()).some((e) => /PoemCardLoading$/.test(e.path)), 'still loading');
    // The poem's own lines (the title is vermilion, which the ink test does not count).
    const chars = (await g.tree()).filter((e) => /PoemCardLines\/Line[23]\/Char\d+$/.test(e.path) && /\p{Script=Han}/u.test(e.text));
    assert.ok(chars.length >= 6, `characters: ${chars.map((e) => e.path)}`);
    await assertDrawnApart(g, chars.slice(0, 8), 'the poem card');
    await g.shot('05-poem-card');
  });
});

test('the music in a phone browser plays in the audio graph, whatever the main thread does', async (t) => {
  const { tapAudio, audioGaps } = require('../../bench/web/pacing');
  const browser = await launch();
  t.after(() => browser.close());
  // The tap's module comes from a blob, which the site's Content-Security-Policy refuses.
  const context = await browser.newContext({ ...PHONE, bypassCSP: true });
  await context.addInitScript(() => { window.ptPace = { quanta: [], tapFrom: null }; });
  const g = new GamePage(await context.newPage(), path.join(ARTEFACTS, 'music'));
  const music = () => g.page.evaluate(() => {
    const a = Module.ptAudio;
    return { context: a.ctx.state, playing: !!a.node, loop: !!(a.node && a.node.loop), seconds: a.node ? a.node.buffer.duration : 0 };
  });

  await t.test('after the first touch the music loops from a decoded buffer', async () => {
    await g.open(GAME_URL + '&nosw');
    await tapAudio(g.page);
    await g.press('MenuCanvas/WaitPanel/StartBtn');  // the browser lets sound start at a touch
    await g.page.waitForFunction(() => Module.ptAudio && Module.ptAudio.node && Module.ptAudio.ctx.state === 'running', null,
                                 { timeout: 30000 });
    const m = await music();
    assert.ok(m.playing && m.loop && m.seconds > 30, JSON.stringify(m));
    await g.page.waitForFunction(() => window.ptPace.quanta.includes(0), null, { timeout: 10000 });
  });

  await t.test('a main thread stalled for 300 ms makes no gap in the music', async () => {
    const from = await g.page.evaluate(() => window.ptPace.quanta.length);
    await g.page.evaluate(() => { const end = performance.now() + 300; while (performance.now() < end); });
    await g.page.waitForTimeout(800);
    const { quanta, rate } = await g.page.evaluate(() => ({ quanta: window.ptPace.quanta, rate: Module.ptAudio.ctx.sampleRate }));
    const after = quanta.slice(Math.max(0, from - 8));
    const gaps = audioGaps(after, rate, 0);  // the music has no silence of its own
    assert.ok(gaps.heard > 900, `${gaps.heard} ms recorded`);
    assert.equal(gaps.gaps, 0, `gaps at ${gaps.starts} ms, the longest ${gaps.longestMs} ms`);
  });

  await t.test('the music setting turns it off and on again', async () => {
    await g.press('MenuBtn');
    await g.press('MenuDrawer/SettingBtn');
    await g.press('SettingPanel/MusicStatetog');
    await g.ask('wait 0.3');
    assert.equal((await g.state()).Controller.isMusic, false);
    assert.equal((await music()).playing, false);
    await g.press('SettingPanel/MusicStatetog');
    await g.ask('wait 0.3');
    assert.equal((await g.state()).Controller.isMusic, true);
    const m = await music();
    assert.ok(m.playing && m.loop, JSON.stringify(m));
  });
});
