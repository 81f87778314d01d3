// The game's page as a test sees it: touches in the game's own canvas units (1280 x 720,
// origin top left, letterboxed like the engine), screenshots saved as artefacts, and
// pictures compared.
'use strict';
const fs = require('fs');
const path = require('path');
const { PNG } = require('pngjs');

const GAME_W = 1280;
const GAME_H = 720;

class GamePage {
  constructor(page, artefacts) {
    this.page = page;
    this.artefacts = artefacts;
    this.log = [];
    this.errors = [];
    this.refused = [];  // what the page's Content-Security-Policy stopped
    page.on('console', (m) => {
      this.log.push(m.text());
      if (/Content Security Policy/.test(m.text())) this.refused.push(m.text());
    });
    page.on('pageerror', (e) => this.errors.push(e.message));
    this.cdp = null;
  }

  async open(url) {
    await this.page.goto(url);
    await this.page.waitForFunction(() => window.ptPage && window.ptPage.firstFrameAt > 0, null, { timeout: 60000 });
    this.cdp = await this.page.context().newCDPSession(this.page);
  }

  // Game units to CSS pixels of the page, through the letterbox the engine draws in.
  async toPage(x, y) {
    const box = await this.page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const scale = Math.min(box.width / GAME_W, box.height / GAME_H);
    const ox = box.left + (box.width - GAME_W * scale) / 2;
    const oy = box.top + (box.height - GAME_H * scale) / 2;
    return { x: ox + x * scale, y: oy + y * scale };
  }

  // One automation command; its JSON answer. A refusal fails the test unless ok is null.
  async ask(line, ok = true) {
    const text = await this.page.evaluate((l) => window.poemTiles(l), line);
    const answer = JSON.parse(text);
    if (answer.cmd !== line) throw new Error(`the answer to ${JSON.stringify(answer.cmd)} came for ${JSON.stringify(line)}`);
    if (ok !== null && answer.ok !== ok) throw new Error(`${JSON.stringify(line)} answered ${text}`);
    return answer;
  }

  async tree() { return (await this.ask('tree')).elements; }
  async state() { return (await this.ask('state')).controllers; }

  // The one shown element whose path is, or ends with, name.
  async element(name) {
    const found = (await this.tree()).filter((e) => e.path === name || e.path.endsWith('/' + name));
    if (found.length !== 1) throw new Error(`${found.length} shown elements named ${name}`);
    return found[0];
  }

  // A window-pixel point of the tree (the canvas's own pixels) in CSS pixels of the page.
  async fromWindow(x, y) {
    const k = await this.page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, sx: r.width / c.width, sy: r.height / c.height };
    });
    return { x: k.left + x * k.sx, y: k.top + y * k.sy };
  }

  // Waits for a control, lets its screen fade in, and touches it with a real touch.
  async press(name) {
    await this.ask(`until ${name} shown 20`);
    await this.ask('wait 1');
    const e = await this.element(name);
    const [x, y, w, h] = e.rect;
    const p = await this.fromWindow(x + w / 2, y + h / 2);
    await this.touch('touchStart', [{ x: p.x, y: p.y, id: 1 }]);
    await this.page.waitForTimeout(50);
    await this.touch('touchEnd', []);
    return e;
  }

  // Real finger drags, all fingers moving together; points in window pixels.
  async fingers(moves, steps = 10) {
    const paths = [];
    for (const m of moves) paths.push({ id: m.id, from: await this.fromWindow(...m.from), to: await this.fromWindow(...m.to) });
    const at = (t) => paths.map((p) => ({ id: p.id, x: p.from.x + (p.to.x - p.from.x) * t, y: p.from.y + (p.to.y - p.from.y) * t }));
    await this.touch('touchStart', at(0));
    for (let i = 1; i <= steps; i++) {
      await this.page.waitForTimeout(20);
      await this.touch('touchMove', at(i / steps));
    }
    await this.page.waitForTimeout(40);
    await this.touch('touchEnd', []);
  }

  async touch(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  }

  async tap(x, y) {
    const p = await this.toPage(x, y);
    await this.touch('touchStart', [{ x: p.x, y: p.y, id: 1 }]);
    await this.page.waitForTimeout(60);
    await this.touch('touchEnd', []);
  }

  // Drags each finger from its start to its end together, in steps, game units.
  async drag(fingers, steps = 12) {
    const paths = [];
    for (const f of fingers) paths.push({ id: f.id, from: await this.toPage(f.from.x, f.from.y), to: await this.toPage(f.to.x, f.to.y) });
    const at = (t) => paths.map((p) => ({ id: p.id, x: p.from.x + (p.to.x - p.from.x) * t, y: p.from.y + (p.to.y - p.from.y) * t }));
    await this.touch('touchStart', at(0));
    for (let i = 1; i <= steps; i++) {
      await this.page.waitForTimeout(16);
      await this.touch('touchMove', at(i / steps));
    }
    await this.page.waitForTimeout(30);
    await this.touch('touchEnd', []);
  }

  async shot(name) {
    fs.mkdirSync(this.artefacts, { recursive: true });
    const file = path.join(this.artefacts, name + '.png');
    await this.page.screenshot({ path: file });
    return file;
  }

  async logged(pattern, timeout = 15000) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
      const hit = this.log.find((l) => pattern.test(l));
      if (hit) return hit;
      await this.page.waitForTimeout(50);
    }
    throw new Error(`no log line matching ${pattern}; the log:\n${this.log.slice(-40).join('\n')}`);
  }
}

// Mean absolute difference per channel (0..255) of two same-sized PNG files.
function pictureDistance(fileA, fileB) {
  const a = PNG.sync.read(fs.readFileSync(fileA));
  const b = PNG.sync.read(fs.readFileSync(fileB));
  if (a.width !== b.width || a.height !== b.height) return 255;
  let sum = 0;
  for (let i = 0; i < a.data.length; i++) sum += Math.abs(a.data[i] - b.data[i]);
  return sum / a.data.length;
}

// Copies a laid-out site (make_site.py's) into the folder a server serves, as a deploy
// does: the files it names first, the page and the worker last; the older build's files
// stay for pages still running it. The new build's id.
function deploy(from, served) {
  const files = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(path.join(from, dir), { withFileTypes: true }))
      if (e.isDirectory()) walk(path.join(dir, e.name));
      else files.push(path.join(dir, e.name));
  };
  walk('');
  const last = (f) => /^(index\.html|sw\.js)/.test(f);
  for (const f of [...files.filter((f) => !last(f)), ...files.filter(last)]) {
    fs.mkdirSync(path.dirname(path.join(served, f)), { recursive: true });
    fs.cpSync(path.join(from, f), path.join(served, f), { preserveTimestamps: true });
  }
  return fs.readFileSync(path.join(from, 'build.txt'), 'utf8').trim();
}

module.exports = { GamePage, pictureDistance, deploy, GAME_W, GAME_H };
