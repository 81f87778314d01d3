// Browser build figures, printed (not asserted): bytes of the first visit (each request
// started before the first frame), navigation to the first frame in headless Chromium as a
// phone (cold and from the service worker's cache) beside the desktop binary's start, the
// mobile profile's times to the first frame, the menu and readable text, the bytes a
// returning player downloads after a deploy (PT_BENCH_DEPLOYS: name=site;... laid out by
// make_site.py, deployed into PT_BENCH_SERVED, the folder the server serves; PT_BENCH_FIRST
// is the build it serves first), frame times during play measured around the main loop with
// performance.now, and with the CPU four times slower the frame intervals, long tasks and
// audio gaps of menu cross-fades, drags and the last tile placed (pacing.js, their one source).
//
// node bench/web/bench.js URL [DESKTOP_BINARY]   (bench/web/run.sh builds and serves)
'use strict';
const path = require('path');
const { execFileSync } = require('child_process');
// Requests made by the service worker are seen too.
process.env.PW_EXPERIMENTAL_SERVICE_WORKER_NETWORK_EVENTS = '1';
const { launch, PHONE } = require(path.join(__dirname, '../../tests/web/browser'));
const { GamePage, deploy } = require(path.join(__dirname, '../../tests/web/game_page'));
const { pacing, printPacing, pct } = require(path.join(__dirname, 'pacing'));
const { PNG } = require(require.resolve('pngjs', { paths: [path.join(__dirname, '../../tests/web')] }));

const URL_ = process.argv[2];
const DESKTOP = process.argv[3];
const RUNS = Number(process.env.PT_BENCH_RUNS || 5);

const median = (a) => pct(a, 0.5);
const mb = (n) => (n / 1048576).toFixed(2) + ' MB';

// One visit: bytes over the wire (compressed bodies and headers, the page's and the service
// worker's) of the requests made before the first frame and of all until the page is quiet,
// and the first frame's time after navigation. A fresh profile unless one is given.
async function visit(browser, warmContext) {
  const context = warmContext || (await browser.newContext(PHONE));
  let bytes = 0;
  const files = new Map();
  const started = [];  // [start time since the epoch in ms, bytes] of each request
  const count = async (r) => {
    const s = await r.sizes().catch(() => null);
    if (!s) return;
    const n = s.responseBodySize + s.responseHeadersSize;
    bytes += n;
    const u = r.url() + (r.serviceWorker() ? ' (worker)' : '');
    started.push([r.timing().startTime, n, u]);
    files.set(u, (files.get(u) || 0) + n);
  };
  const pending = [];
  const onDone = (r) => pending.push(count(r));
  context.on('requestfinished', onDone);
  const page = await context.newPage();
  await page.goto(URL_);
  await page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
  const [firstFrame, firstFrameEpoch] =
    await page.evaluate(() => [window.ptPage.firstFrameAt, performance.timeOrigin + window.ptPage.firstFrameAt]);
  await page.waitForLoadState('networkidle');
  await page.waitForTimeout(2000);
  await Promise.all(pending);
  // What the page fetches once the game is up does not count, however fast it arrives.
  const early = started.filter(([t]) => t <= firstFrameEpoch);
  const atFirstFrame = early.reduce((a, [, n]) => a + n, 0);
  context.off('requestfinished', onDone);
  return { page, context, firstFrame, atFirstFrame, early, total: bytes, files };
}

// Whether each label's box on a screenshot holds ink: pixels at least 80 levels away from
// the box's most common colour in some channel, over 1 % of it (an empty label, or one whose
// characters the font lacks and draws as nothing, is its background alone).
function labelsInked(png, labels, k) {
  return labels.every((e) => {
    const [x0, y0] = [Math.max(0, Math.floor(e.rect[0] * k)), Math.max(0, Math.floor(e.rect[1] * k))];
    const [x1, y1] = [Math.min(png.width, Math.ceil((e.rect[0] + e.rect[2]) * k)), Math.min(png.height, Math.ceil((e.rect[1] + e.rect[3]) * k))];
    if (x1 <= x0 || y1 <= y0) return true;
    const counts = new Map();
    for (let y = y0; y < y1; y++)
      for (let x = x0; x < x1; x++) {
        const i = (y * png.width + x) * 4;
        const c = (png.data[i] >> 4) << 8 | (png.data[i + 1] >> 4) << 4 | png.data[i + 2] >> 4;
        counts.set(c, (counts.get(c) || 0) + 1);
      }
    const common = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    const bg = [((common >> 8) & 15) * 16 + 8, ((common >> 4) & 15) * 16 + 8, (common & 15) * 16 + 8];
    let ink = 0;
    for (let y = y0; y < y1; y++)
      for (let x = x0; x < x1; x++) {
        const i = (y * png.width + x) * 4;
        if ([0, 1, 2].some((c) => Math.abs(png.data[i + c] - bg[c]) >= 80)) ink++;
      }
    return ink > 0.01 * (x1 - x0) * (y1 - y0);
  });
}

// A phone on mobile data: the CPU four times slower, 1.6 Mbps down, 150 ms round trip. Times
// after navigation to the first frame, to the menu's Start button shown, to readable text (a
// screenshot on which every label of that screen holds ink), and to the full poem face (the
// glyphs of every poem).
async function mobileVisit(browser) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  let poemFace = 0;
  page.on('console', (m) => {
    if (!poemFace && /font: the poem face is now/.test(m.text())) poemFace = Date.now();
  });
  await page.goto(new URL('?arg=--automation&arg=--log', URL_).href);
  await page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 300000, polling: 50 });
  const [firstFrame, origin] = await page.evaluate(() => [window.ptPage.firstFrameAt, performance.timeOrigin]);
  const ask = async (line) => JSON.parse(await page.evaluate((l) => window.poemTiles(l), line));
  await ask('until MenuCanvas/WaitPanel/StartBtn shown 120');
  const menu = await page.evaluate(() => performance.now());
  let readable = NaN, labels = 0;
  for (let i = 0; i < 300 && Number.isNaN(readable); i++) {
    const shot = page.screenshot();
    const [elements, k] = await Promise.all([ask('tree').then((a) => a.elements),
      page.evaluate(() => { const c = document.getElementById('canvas'); return c.getBoundingClientRect().width / c.width; })]);
    const png = PNG.sync.read(await shot);
    // The screenshot's pixels are the device's: CSS pixels times the pixel ratio.
    const texts = elements.filter((e) => e.kind === 'label' && e.text && e.text.trim() && !(e.alpha < 0.9));
    if (texts.length && labelsInked(png, texts, k * PHONE.deviceScaleFactor)) {
      readable = await page.evaluate(() => performance.now());
      labels = texts.length;
    }
  }
  for (let i = 0; i < 3000 && poemFace === 0; i++) await page.waitForTimeout(100);
  const face = poemFace ? poemFace - origin : NaN;
  await context.close();
  return { firstFrame, menu, readable, labels, face };
}

// A returning player (the service worker in charge) starts the game after each deploy:
// the bytes over the wire from that start until the page is quiet, the newer build found
// and kept by the worker, and the files they were; then the player takes the new build.
async function afterDeploys(browser) {
  const served = process.env.PT_BENCH_SERVED, first = process.env.PT_BENCH_FIRST;
  const deploys = (process.env.PT_BENCH_DEPLOYS || '').split(';').filter(Boolean).map((d) => d.split('='));
  if (!served || !first || !deploys.length) return [];
  deploy(first, served);
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(URL_);
  await page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 60000 });
  await page.waitForLoadState('networkidle');
  await page.waitForTimeout(2000);
  const out = [];
  for (const [name, site] of deploys) {
    const build = deploy(site, served);
    const files = new Map();
    const pending = [];
    const count = (r) => pending.push(r.sizes().then((s) => {
      if (new URL(r.url()).pathname.startsWith('/App/')) return;  // the game's own requests to the service
      const u = new URL(r.url()).pathname + (r.serviceWorker() ? ' (worker)' : '');
      files.set(u, (files.get(u) || 0) + s.responseBodySize + s.responseHeadersSize);
    }).catch(() => {}));
    context.on('requestfinished', count);
    await page.reload();
    await page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
    const ready = await page.waitForFunction(() => window.ptPage.update.ready, null, { timeout: 20000 }).then(() => true, () => false);
    await page.waitForLoadState('networkidle');
    await page.waitForTimeout(2000);
    await Promise.all(pending);
    context.off('requestfinished', count);
    out.push({ name, ready, files });
    if (ready) {
      await page.evaluate(() => window.ptPage.takeUpdate());
      await page.waitForFunction((b) => window.ptPage && window.ptPage.build === b && window.ptPage.firstFrameAt > 0, build,
                                 { timeout: 60000 });
      await page.waitForLoadState('networkidle');
    }
  }
  await context.close();
  return out;
}

function desktopStart() {
  if (!DESKTOP) return [];
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = process.hrtime.bigint();
    const out = execFileSync(DESKTOP, ['--frames', '2', '--log'], {
      env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'pipe', 'pipe'],
    }).toString() + '';
    const wall = Number(process.hrtime.bigint() - t0) / 1e6;
    times.push(wall);
    void out;
  }
  return times;
}

(async () => {
  const browser = await launch();
  const cold = [], warm = [];
  let first;
  for (let i = 0; i < RUNS; i++) {
    const v = await visit(browser);
    cold.push(v.firstFrame);
    if (!first) first = v;
    // The same profile again: the service worker answers from its cache.
    const again = await visit(browser, v.context);
    warm.push(again.firstFrame);
    await v.context.close();
  }
  const site = (u) => u.replace(/^https?:\/\/[^/]+\//, '') || '(the page)';
  console.log(`first visit: ${mb(first.atFirstFrame)} compressed before the first frame (target: at most 1.5 MB), ` +
              `${mb(first.total)} in all; the requests started before the first frame:`);
  for (const [, n, u] of [...first.early].sort((a, b) => b[1] - a[1]))
    console.log(`  ${n.toLocaleString('en').padStart(11)}  ${site(u)}`);
  const earlyNames = new Set(first.early.map(([, , u]) => u));
  console.log('  and the largest after it:');
  for (const [u, n] of [...first.files].filter(([u]) => !earlyNames.has(u)).sort((a, b) => b[1] - a[1]).slice(0, 6))
    console.log(`  ${n.toLocaleString('en').padStart(11)}  ${site(u)}`);
  console.log(`navigation to first frame, headless Chromium as a phone: cold median ${median(cold).toFixed(0)} ms ` +
              `(${cold.map((x) => x.toFixed(0)).join(', ')}), from the service worker median ${median(warm).toFixed(0)} ms`);
  const mobile = await mobileVisit(browser);
  const sec = (ms) => (Number.isFinite(ms) ? (ms / 1000).toFixed(1) + ' s' : 'not seen');
  console.log(`mobile profile (CPU x4, 1.6 Mbps, 150 ms RTT), first visit: first frame ${sec(mobile.firstFrame)}, ` +
              `menu ${sec(mobile.menu)}, readable text ${sec(mobile.readable)} (the menu's ${mobile.labels} labels drawn), ` +
              `every poem's glyphs (the full poem face) ${sec(mobile.face)}`);
  for (const d of await afterDeploys(browser)) {
    const total = [...d.files.values()].reduce((a, n) => a + n, 0);
    // The page and the worker are asked for at every start; what else came is the deploy's.
    const asked = (u) => /^\/(index\.html)?( |$)|^\/sw\.js( |$)/.test(u);
    const checks = [...d.files].filter(([u]) => asked(u)).reduce((a, [, n]) => a + n, 0);
    console.log(`deploy, ${d.name}: ${(total - checks).toLocaleString('en')} bytes re-downloaded by a returning player, ` +
                `besides ${checks.toLocaleString('en')} bytes asking for the page and the worker; ` +
                `${d.ready ? 'the new build announced' : 'no new build announced'}`);
    for (const [u, n] of [...d.files].sort((a, b) => b[1] - a[1]).slice(0, 6))
      console.log(`  ${n.toLocaleString('en').padStart(11)}  ${u}`);
  }
  const desk = desktopStart();
  if (desk.length)
    console.log(`desktop binary, spawn to exit after 2 frames (dummy video): median ${median(desk).toFixed(0)} ms (${desk.map((x) => x.toFixed(0)).join(', ')})`);

  // Frame times while playing: the opening, the menu and a game being played by touch.
  const context = await browser.newContext(PHONE);
  const g = new GamePage(await context.newPage(), '/tmp');
  await g.open(new URL('?arg=--automation&arg=--seed&arg=3', URL_).href);
  await g.page.evaluate(() => { window.ptPage.frameTimes = []; window.ptPage.workTimes = []; window.ptPage.measuring = true; });
  await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 20');
  for (const name of ['MenuCanvas/WaitPanel/StartBtn', 'OnePlayerBtn', 'Theme0', 'Poem0', 'EasyBtn', 'GameCanvas/WaitPanel/StartBtn']) await g.press(name);
  await g.ask('until couldObj hidden 5');
  const tiles = (await g.tree()).filter((e) => /\/SelectParent\/selectObj(\[\d+\])?$/.test(e.path));
  for (const t of tiles.slice(0, 3)) {
    const [x, y, w, h] = t.rect;
    await g.fingers([{ id: 1, from: [x + w / 2, y + h / 2], to: [x + w / 2, y - 300] }], 30);
  }
  await g.ask('wait 2');
  const { frames, work } = await g.page.evaluate(() => ({ frames: window.ptPage.frameTimes, work: window.ptPage.workTimes }));
  console.log(`frame interval during play (${frames.length} frames): median ${median(frames).toFixed(2)} ms, p99 ${pct(frames, 0.99).toFixed(2)} ms`);
  console.log(`game's own work per frame: median ${median(work).toFixed(2)} ms, p99 ${pct(work, 0.99).toFixed(2)} ms`);
  await context.close();
  // A phone-class processor (CPU x4): frame intervals, long tasks and audio gaps through a game.
  printPacing(await pacing(browser, URL_));
  await browser.close();
})().catch((e) => { console.error(e); process.exit(1); });
