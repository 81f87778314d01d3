// The browser build played as a phone held sideways (touch, 844 x 390 at pixel ratio 3),
// against the site served on loopback (PT_WEB_URL). Screenshots of each step go to
// PT_WEB_ARTEFACTS.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { launch, PHONE } = require('./browser');
const { GamePage, pictureDistance } = require('./game_page');

const BASE = process.env.PT_WEB_URL || 'http://127.0.0.1:8765/';
const ARTEFACTS = process.env.PT_WEB_ARTEFACTS || path.join(__dirname, 'artefacts');
const URL_WITH_LOG = new URL('?arg=--log', BASE).href;

// Where the menu's buttons stand, in game units.
const MENU_LANGUAGE = { x: 986, y: 57 };

async function toMenu(g) {
  for (let i = 0; i < 40 && !g.log.some((l) => /scene: Menu/.test(l)); i++) {
    await g.tap(640, 400);
    await g.page.waitForTimeout(400);
  }
  await g.logged(/scene: Menu/);
  await g.page.waitForTimeout(1200);  // the menu's fade
}

test('the game in a phone browser', async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  const g = new GamePage(await context.newPage(), ARTEFACTS);

  await t.test('the page loads and draws the opening at the device pixels', async () => {
    await g.open(URL_WITH_LOG);
    const size = await g.page.evaluate(() => [canvas.width, canvas.height]);
    assert.deepEqual(size, [844 * 3, 390 * 3]);
    await g.page.waitForTimeout(800);
    await g.shot('01-opening');
    assert.deepEqual(g.errors, []);
  });

  let chinese, english;
  await t.test('touches lead through the opening to the menu', async () => {
    await toMenu(g);
    chinese = await g.shot('02-menu-chinese');
  });

  await t.test('a drag on the canvas neither scrolls nor zooms the page', async () => {
    await g.drag([{ id: 5, from: { x: 640, y: 650 }, to: { x: 640, y: 100 } }]);
    await g.drag([{ id: 6, from: { x: 600, y: 360 }, to: { x: 300, y: 360 } }, { id: 7, from: { x: 680, y: 360 }, to: { x: 980, y: 360 } }]);
    const view = await g.page.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale }));
    assert.deepEqual(view, { x: 0, y: 0, scale: 1 });
  });

  await t.test('the language button turns the menu to English', async () => {
    await g.tap(MENU_LANGUAGE.x, MENU_LANGUAGE.y);
    await g.page.waitForTimeout(800);
    english = await g.shot('03-menu-english');
    assert.ok(pictureDistance(chinese, english) > 2, 'the menu did not change');
  });

  await t.test('after a reload the language is still English', async () => {
    g.log.length = 0;
    await g.page.reload();
    await g.page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
    await toMenu(g);
    const again = await g.shot('04-menu-after-reload');
    const toEnglish = pictureDistance(again, english);
    const toChinese = pictureDistance(again, chinese);
    assert.ok(toEnglish < toChinese && toEnglish < 2, `distance to English ${toEnglish}, to Chinese ${toChinese}`);
  });

  await t.test('held upright, the page asks to turn the device', async () => {
    await g.page.setViewportSize({ width: 390, height: 844 });
    await g.page.waitForTimeout(300);
    assert.equal(await g.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display), 'flex');
    await g.shot('05-portrait');
    await g.page.setViewportSize(PHONE.viewport);
    await g.page.waitForTimeout(300);
    assert.equal(await g.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display), 'none');
  });
});
