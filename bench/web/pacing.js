// Frame pacing and audio gaps as a phone-class CPU feels them (Chromium's CPU throttling,
// x4 by default): the intervals between the page's animation frames, the long tasks the
// browser reports (over 50 ms) and runs of silence in what the audio context plays, taken
// through one game played by touch. Nothing is asserted; bench.js prints the figures.
//
// The intervals and the long tasks are read only inside the phases' windows, during which
// the bench sends the game no automation command (a tree or a state is itself work in a
// frame). Each interval over 50 ms is printed with what the game did in it (its own time,
// the layers, new texts and layer pixels it drew: those blended from a layer's image and
// those filled as one colour in their place), as the game counts them. Silence is
// read by an AudioWorklet tap on what the game plays: SDL's node (the effects) and the
// music's own way into the audio graph, summed. The tap runs on the audio thread, so a
// stalled main thread cannot hide the gaps it causes.
'use strict';
const path = require('path');
const { PHONE } = require(path.join(__dirname, '../../tests/web/browser'));
const { GamePage } = require(path.join(__dirname, '../../tests/web/game_page'));

// Each 128-frame quantum of the audio thread as a flag: 0 sound, 1 silence (every sample
// exactly 0), 2 the same samples as one or two node buffers before (a buffer the main thread
// did not refill in time is played again), posted to the page in batches.
const TAP_SOURCE = `
class Tap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.b = options.processorOptions.buffer;
    this.ring = [new Float32Array(2 * this.b + 128), new Float32Array(2 * this.b + 128)];
    this.at = 0;
    this.flags = [];
  }
  process(inputs) {
    const input = inputs[0];
    const n = this.ring[0].length;
    let silent = true, again1 = true, again2 = true;
    for (let c = 0; c < 2; c++) {
      const ch = input[Math.min(c, input.length - 1)];
      const ring = this.ring[c];
      for (let i = 0; i < 128; i++) {
        const v = ch ? ch[i] : 0;
        const k = this.at + i;
        if (v !== 0) silent = false;
        if (v !== ring[(k - this.b + n) % n]) again1 = false;
        if (v !== ring[(k - 2 * this.b + n) % n]) again2 = false;
        ring[k % n] = v;
      }
    }
    this.at = (this.at + 128) % n;
    this.flags.push(silent ? 1 : again1 || again2 ? 2 : 0);
    if (this.flags.length === 1) this.from = currentTime;
    if (this.flags.length >= 64) { this.port.postMessage({ from: this.from, flags: this.flags }); this.flags = []; }
    return true;
  }
}
registerProcessor('bench-tap', Tap);
`;

// Installed before the page's own scripts: every animation frame's time and every long task.
function pageProbe() {
  // quanta: the tap's flags, the first played at tapFrom (the audio context's seconds)
  // work: [when, ms, drawn] of each game frame (its Tick and what the page does with it) as
  // the game itself times and counts it (see page.js frameDone), so that a long interval
  // reads as the game's own work or as the browser's (its compositor, the GPU process).
  const probe = (window.ptPace = { frames: [], long: [], quanta: [], tapFrom: null, work: [] });
  const tick = (t) => {
    if (probe.frames.length < 200000) probe.frames.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) probe.long.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  } catch (e) {
    probe.long = null;  // no long-task timing in this browser
  }
}

const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame',
  'toplevel', 'blink', 'cc', 'gpu', 'viz', 'benchmark', 'v8.execute', 'disabled-by-default-gpu.service'];

const sorted = (a) => [...a].sort((x, y) => x - y);
const pct = (a, p) => { const s = sorted(a); return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * p))] : NaN; };

// The figures of one phase: its frame intervals and the long tasks that overlap its windows.
function phaseFigures(probe, windows) {
  const intervals = [];
  // Of each interval over 50 ms: the game's frames inside it and the one before (a GPU
  // finishes a frame's drawing after the frame's task), as the game counted them.
  const slow = [];
  let long = 0, longMax = 0;
  for (const [from, to] of windows) {
    for (let i = 1; i < probe.frames.length; i++) {
      if (probe.frames[i] < from || probe.frames[i] > to) continue;
      const interval = probe.frames[i] - probe.frames[i - 1];
      intervals.push(interval);
      if (interval <= 50) continue;
      const k = probe.work.findIndex(([t]) => t > probe.frames[i - 1]);
      const inside = k < 0 ? [] : probe.work.slice(k).filter(([t]) => t < probe.frames[i]);
      slow.push({ interval, work: inside.reduce((sum, [, ms]) => sum + ms, 0), drawn: inside.map((x) => x[2]),
                  before: k > 0 ? probe.work[k - 1][2] : null });
    }
    for (const [start, d] of probe.long || [])
      if (start < to && start + d > from) long++, longMax = Math.max(longMax, d);
  }
  return {
    frames: intervals.length,
    median: pct(intervals, 0.5),
    p99: pct(intervals, 0.99),
    max: intervals.length ? Math.max(...intervals) : NaN,
    over50: intervals.filter((x) => x > 50).length,
    long, longMax,
    slow,
    drawn: windows.reduce((sum, [from, to]) => {
      for (const [t, , d] of probe.work)
        if (t >= from && t <= to && d)
          sum.presents += d.presented, sum.layers += d.layers, sum.texts += d.texts, sum.layerPixels += d.layerPixels,
          sum.filledPixels += d.filledPixels || 0;
      return sum;
    }, { presents: 0, layers: 0, texts: 0, layerPixels: 0, filledPixels: 0 }),
  };
}

// The gaps inside the music (after its first sound): runs of quanta played again, and runs
// of silence longer than `ownSilence` quanta (the music's own longest); their count, how
// long the music was heard and the longest gap, in ms.
function audioGaps(quanta, rate, ownSilence) {
  const first = quanta.indexOf(0);
  const ms = (q) => (q * 128 * 1000) / rate;
  if (first < 0) return { heard: 0, gaps: 0, longestMs: 0 };
  const gaps = [];
  let run = 0, repeated = false;
  for (let i = first; i <= quanta.length; i++) {
    const q = i < quanta.length ? quanta[i] : 0;
    if (q) {
      run++;
      repeated = repeated || q === 2;
      continue;
    }
    if (run && (repeated || run > ownSilence)) gaps.push([i - run, run]);
    run = 0, repeated = false;
  }
  return {
    heard: ms(quanta.length - first), gaps: gaps.length, longestMs: gaps.length ? ms(Math.max(...gaps.map((g) => g[1]))) : 0,
    starts: gaps.map(([q]) => ms(q)),  // after the tap's first quantum
  };
}

// The music file itself, decoded at the context's rate: its longest run of exact silence
// (the loop's seam included) and how many of its quanta repeat the samples one or two
// node buffers before, which the tap would count as played again.
async function musicOwn(page, buffer) {
  return page.evaluate(async (b) => {
    const ctx = Module.SDL2.audioContext;
    // The music as the page fetched it (late.json names it), as the game wrote it down.
    const file = (window.ptPage.late.music || {}).file;
    const bytes = Module.FS.readFile('/' + file).buffer;
    const buf = await ctx.decodeAudioData(bytes);
    const chans = [...Array(buf.numberOfChannels).keys()].map((c) => buf.getChannelData(c));
    const zero = (i) => chans.every((ch) => ch[i] === 0);
    let longest = 0, run = 0, repeats = 0;
    for (let pass = 0; pass < 2; pass++) {  // twice round: a run across the loop counts whole
      for (let i = 0; i < buf.length; i++) {
        if (zero(i)) run++;
        else longest = Math.max(longest, run), run = 0;
      }
    }
    for (let q = 2 * b; q + 128 <= buf.length; q += 128) {
      let same1 = true, same2 = true, silent = true;
      for (let i = q; i < q + 128 && (same1 || same2); i++)
        for (const ch of chans) {
          if (ch[i] !== 0) silent = false;
          if (ch[i] !== ch[i - b]) same1 = false;
          if (ch[i] !== ch[i - 2 * b]) same2 = false;
        }
      if (!silent && (same1 || same2)) repeats++;
    }
    return { silence: Math.ceil(Math.max(longest, run) / 128), repeats };
  }, buffer);
}

// Puts the tap on what the game plays, once its audio is up (it opens just after the first
// frame): SDL's node and, where the music has its own way to the destination, that way
// too. Returns the context's rate and SDL's node's buffer (in frames).
async function tapAudio(page) {
  await page.waitForFunction(() => window.Module && Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode,
    null, { timeout: 30000 });
  return page.evaluate(async (tap) => {
    const ctx = Module.SDL2.audioContext;
    await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([tap], { type: 'text/javascript' })));
    const source = Module.SDL2.audio.scriptProcessorNode;
    const node = new AudioWorkletNode(ctx, 'bench-tap',
      { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { buffer: source.bufferSize } });
    node.port.onmessage = (e) => {
      const pace = window.ptPace;
      if (pace.tapFrom === null) pace.tapFrom = e.data.from;
      for (const f of e.data.flags) pace.quanta.push(f);
    };
    source.connect(node);
    if (Module.ptAudio) Module.ptAudio.music.connect(node);
    node.connect(ctx.destination);  // its output stays silent; connected so that it runs
    return { rate: ctx.sampleRate, buffer: source.bufferSize, musicTapped: !!Module.ptAudio };
  }, TAP_SOURCE);
}

// Drags the right tile onto each answer slot of the current part; the last drop of the
// poem is left to the caller when `holdLast` (it returns that drag undone).
async function solvePart(g, holdLast) {
  const want = [...(await g.state()).GameController.player1_myAns];
  const elements = await g.tree();
  const byPath = new Map(elements.map((e) => [e.path, e]));
  const tileText = (p) => (byPath.get(p + '/ItemObj/Text') || {}).text;
  const slots = elements.filter((e) => /\/AnsParent\/AnsLine(\[\d+\])?\/(ansObj|comObj)(\[\d+\])?$/.test(e.path));
  const offered = elements.filter((e) => /\/SelectParent\/selectObj(\[\d+\])?$/.test(e.path));
  const centre = (e) => [e.rect[0] + e.rect[2] / 2, e.rect[1] + e.rect[3] / 2];
  const moves = [];
  for (let i = 0; i < slots.length && i < want.length; i++) {
    if (tileText(slots[i].path) === want[i]) continue;
    const k = offered.findIndex((o) => tileText(o.path) === want[i]);
    if (k < 0) throw new Error(`no tile ${want[i]} offered for slot ${i}`);
    const [source] = offered.splice(k, 1);
    moves.push({ id: 1, from: centre(source), to: centre(slots[i]) });
  }
  const last = holdLast ? moves.pop() : null;
  for (const m of moves) {
    await g.fingers([m]);
    await g.ask('wait 0.4');  // the drop is checked a moment later
  }
  return last;
}

// One finger pressed at `from` (window pixels), moved to `to` and back in `steps` moves, and
// lifted where it was pressed.
async function thereAndBack(g, from, to, steps) {
  const [a, b] = [await g.fromWindow(...from), await g.fromWindow(...to)];
  const at = (t) => [{ id: 1, x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t }];
  await g.touch('touchStart', at(0));
  for (let i = 1; i <= steps; i++) {
    await g.page.waitForTimeout(20);
    await g.touch('touchMove', at(1 - Math.abs(1 - (2 * i) / steps)));
  }
  await g.page.waitForTimeout(40);
  await g.touch('touchEnd', []);
}

// One game as a phone at `rate` times slower CPU: menu cross-fades, the change to the game
// and its start, tile drags, the last tile placed (the result card arriving) and the way
// back to the menu. Returns each phase's figures and the audio's gaps.
async function pacing(browser, url, rate = 4) {
  // The tap's module comes from a blob, which the site's Content-Security-Policy refuses.
  const context = await browser.newContext({ ...PHONE, bypassCSP: true });
  await context.addInitScript(pageProbe);
  const g = new GamePage(await context.newPage(), '/tmp');
  await g.open(new URL('?arg=--automation&arg=--seed&arg=3', url).href);
  await g.ask('until MenuCanvas/WaitPanel/StartBtn shown 30');
  await g.page.evaluate(() => {
    window.ptPage.frameDone = (interval, work, drawn) => {
      const w = window.ptPace.work;
      if (w.length < 200000) w.push([performance.now(), work, drawn]);
    };
  });
  const audio = await tapAudio(g.page);
  await g.page.waitForFunction(() => (window.ptPage.late.music || {}).state === 'taken', null, { timeout: 60000 });
  const own = await musicOwn(g.page, audio.buffer);
  const cdp = await context.newCDPSession(g.page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await g.page.waitForFunction(() => window.ptPace.quanta.some((q) => q === 0), null, { timeout: 60000 });

  const now = () => g.page.evaluate(() => performance.now());
  const windows = new Map();
  // PT_BENCH_PROFILE=PATTERN: the phases whose name matches are also profiled, and the
  // functions that took the most of their time printed (a build linked with
  // --profiling-funcs names the game's own).
  const profiled = process.env.PT_BENCH_PROFILE ? new RegExp(process.env.PT_BENCH_PROFILE) : null;
  if (profiled) await cdp.send('Profiler.enable'), await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  // PT_BENCH_TRACE=PATTERN: the phases whose name matches are traced (every process of the
  // browser: the page's main thread, its compositor, the GPU process), each window into
  // PT_BENCH_TRACE_DIR (/tmp) as trace-N.json, which DevTools' Performance panel opens.
  const traced = process.env.PT_BENCH_TRACE ? new RegExp(process.env.PT_BENCH_TRACE) : null;
  let traces = 0;
  const timed = async (phase, run) => {
    const profiling = profiled && profiled.test(phase);
    const tracing = traced && traced.test(phase);
    if (profiling) await cdp.send('Profiler.start');
    const trace = path.join(process.env.PT_BENCH_TRACE_DIR || '/tmp', `trace-${++traces}.json`);
    if (tracing) await browser.startTracing(g.page, { path: trace, categories: TRACE_CATEGORIES });
    const from = await now();
    await run();
    const to = await now();
    if (tracing) await browser.stopTracing(), console.log(`trace of ${phase}: ${trace}`);
    if (profiling) printProfile(phase, (await cdp.send('Profiler.stop')).profile);
    if (!windows.has(phase)) windows.set(phase, []);
    windows.get(phase).push([from, to]);
  };
  const settle = (ms) => g.page.waitForTimeout(ms);
  // A press measured from its touch until its screen has settled.
  const pressTimed = async (phase, name, ms = 1500) => {
    await g.ask(`until ${name} shown 30`);
    await g.ask('wait 1');
    const e = await g.element(name);
    const [x, y, w, h] = e.rect;
    const p = await g.fromWindow(x + w / 2, y + h / 2);
    await timed(phase, async () => {
      await g.touch('touchStart', [{ x: p.x, y: p.y, id: 1 }]);
      await settle(50);
      await g.touch('touchEnd', []);
      await settle(ms);
    });
  };

  await pressTimed('menu cross-fade', 'MenuCanvas/WaitPanel/StartBtn');
  await pressTimed('menu cross-fade', 'OnePlayerBtn');
  await pressTimed('menu cross-fade', 'Theme0');
  await pressTimed('menu cross-fade', 'Poem0');
  await pressTimed('screen change: menu to game', 'EasyBtn', 4000);
  await pressTimed('game start (cover fading out)', 'GameCanvas/WaitPanel/StartBtn', 2500);
  await g.ask('until couldObj hidden 10');

  // Drags of a tile down from the selection row (upright boards keep the answer rows above
  // it) and back, let go where it started, so that no drop lands it on an answer slot,
  // before the poem is solved.
  const tiles = (await g.tree()).filter((e) => /\/SelectParent\/selectObj(\[\d+\])?$/.test(e.path));
  for (const t of tiles.slice(0, 4)) {
    const [x, y, w, h] = t.rect;
    const from = [x + w / 2, y + h / 2], away = [x + w / 2, y + h * 2.5];
    await timed('drag of a tile', () => thereAndBack(g, from, away, 30));
    await g.ask('wait 0.6');
  }
  // Every part but the last drop, then the last tile and the result card's arrival.
  for (let parts = 0; ; parts++) {
    if (parts > 40) throw new Error('the poem does not end');
    const before = (await g.state()).GameController;
    if (before.nowState !== 'Start') throw new Error(`the game is ${before.nowState} before its last tile`);
    const last = await solvePart(g, true);
    if (!last) {  // a part the drags above filled
      await g.ask('wait 0.6');
      continue;
    }
    if (before.player1_nowPoemPart < before.player1_totalPoemPart - 1) {
      await g.fingers([last]);
      await g.ask('wait 0.6');
      continue;
    }
    await timed('last tile placed (result card arriving)', async () => {
      await g.fingers([last]);
      await settle(3500);
    });
    break;
  }
  await g.ask('until ResultPanel shown 10');
  await pressTimed('screen change: result to menu', 'ResultPanel/Tomenu', 3000);

  const probe = await g.page.evaluate(() => {
    // The audio context's clock on the page's: the output's own pair of readings.
    const o = Module.SDL2.audioContext.getOutputTimestamp();
    return { ...window.ptPace, clock: o.performanceTime - o.contextTime * 1000 };
  });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  // PT_BENCH_LOG=FILE: the page's console, the game's log lines among it.
  if (process.env.PT_BENCH_LOG) require('fs').writeFileSync(process.env.PT_BENCH_LOG, g.log.join('\n'));
  await context.close();
  const gaps = audioGaps(probe.quanta, audio.rate, own.silence);
  const gapAt = gaps.starts.map((t) => probe.clock + probe.tapFrom * 1000 + t);
  const inWindows = (w) => gapAt.filter((t) => w.some(([from, to]) => t >= from && t <= to)).length;
  const phases = [...windows].map(([name, w]) => ({ name, ...phaseFigures(probe, w), gaps: inWindows(w) }));
  const all = phaseFigures(probe, [...windows.values()].flat());
  return {
    rate, phases, all, longTasksSeen: probe.long !== null,
    audio: {
      ...audio, ownSilenceMs: (own.silence * 128 * 1000) / audio.rate, ownRepeats: own.repeats,
      ...gaps, outside: gaps.gaps - inWindows([...windows.values()].flat()),
    },
  };
}

// The functions with the most samples of a CPU profile, by their own time; then each run of
// 50 ms or more without an idle sample (a long task), with the functions it spent the most
// time inside, callees included.
function printProfile(phase, profile, n = 12) {
  const nodes = new Map(profile.nodes.map((x) => [x.id, x]));
  const parent = new Map();
  for (const x of profile.nodes) for (const c of x.children || []) parent.set(c, x.id);
  const name = (id) => {
    const f = nodes.get(id).callFrame;
    return (f.functionName || `(${f.url.split('/').pop() || 'native'})`).slice(0, 110);
  };
  const top = (counts, k) => [...counts].sort((x, y) => y[1] - x[1]).slice(0, k);
  const self = new Map();
  let total = 0;
  profile.samples.forEach((id, i) => {
    self.set(name(id), (self.get(name(id)) || 0) + profile.timeDeltas[i]);
    total += profile.timeDeltas[i];
  });
  console.log(`profile of ${phase}: ${(total / 1000).toFixed(0)} ms`);
  for (const [f, us] of top(self, n)) console.log(`  ${(us / 1000).toFixed(0).padStart(6)} ms ${((100 * us) / total).toFixed(1).padStart(5)} %  ${f}`);
  let start = -1, busy = 0;
  const runs = [];
  profile.samples.forEach((id, i) => {
    const idle = name(id) === '(idle)';
    if (!idle && start < 0) start = i, busy = 0;
    if (!idle) busy += profile.timeDeltas[i];
    if ((idle || i === profile.samples.length - 1) && start >= 0) {
      if (busy >= 50000) runs.push([start, i, busy]);
      start = -1;
    }
  });
  for (const [from, to, us] of runs) {
    const inside = new Map();
    for (let i = from; i < to; i++) {
      const seen = new Set();
      for (let id = profile.samples[i]; id !== undefined; id = parent.get(id)) {
        const f = name(id);
        if (seen.has(f) || /^\((root|program|idle)\)$/.test(f)) continue;
        seen.add(f);
        inside.set(f, (inside.get(f) || 0) + profile.timeDeltas[i]);
      }
    }
    console.log(`  a run of ${(us / 1000).toFixed(0)} ms busy: ` +
                top(inside, 14).map(([f, t]) => `${f} ${(t / 1000).toFixed(0)}`).join(' | '));
  }
}

// What a frame drew, as the game counted it: presented or not, its layers, texts, items.
const drawnText = (d) => (!d ? '-' : !d.presented ? 'nothing' :
  `${d.items} items, ${d.layers} layers, ${d.texts} texts, ${(d.layerPixels / 1e6).toFixed(1)} M layer pixels` +
  ` (${((d.filledPixels || 0) / 1e6).toFixed(1)} M filled)`);

function printPacing(r) {
  const f = (x) => (Number.isFinite(x) ? x.toFixed(1) : '-');
  console.log(`frame pacing with CPU x${r.rate} (intervals between animation frames; long tasks over 50 ms${r.longTasksSeen ? '' : ': not reported by this browser'}):`);
  for (const p of [...r.phases, { name: 'all of the above', ...r.all, slow: [] }])
    console.log(`  ${p.name.padEnd(40)} ${String(p.frames).padStart(4)} frames  median ${f(p.median).padStart(6)}  p99 ${f(p.p99).padStart(6)}  ` +
                `max ${f(p.max).padStart(6)} ms  over 50 ms: ${p.over50}  long tasks: ${p.long} (longest ${f(p.longMax)} ms)` +
                (p.gaps === undefined ? '' : `  audio gaps: ${p.gaps}`) +
                `\n      the game drew ${p.drawn.presents} frames, ${p.drawn.layers} layers, ${p.drawn.texts} new texts, ` +
                `${(p.drawn.layerPixels / 1e6 / Math.max(1, p.drawn.presents)).toFixed(1)} M layer pixels blended a frame ` +
                `(and ${(p.drawn.filledPixels / 1e6 / Math.max(1, p.drawn.presents)).toFixed(1)} M filled as one colour)` +
                p.slow.map((x) => `\n      ${x.interval.toFixed(0)} ms: the game's work ${x.work.toFixed(0)} ms, drew ` +
                  [...x.drawn.map(drawnText), `(the frame before: ${drawnText(x.before)})`].join(', ')).join(''));
  console.log('  (target: no frame over 50 ms during play or a screen change)');
  const a = r.audio;
  console.log(`audio through that game: ${a.musicTapped ? 'the music in the audio graph and the effects through' : 'music and effects through'} ` +
              `SDL's ${a.buffer}-frame node at ${a.rate} Hz, ${(a.heard / 1000).toFixed(1)} s heard: ` +
              `${a.gaps} gaps inside the music (silence or samples played again; longest ${a.longestMs.toFixed(0)} ms; ${a.outside} of them between the phases above)`);
  console.log(`  (the music file's own longest silence, not counted: ${a.ownSilenceMs.toFixed(1)} ms; ` +
              `its quanta that repeat a buffer before: ${a.ownRepeats})`);
}

module.exports = { pacing, printPacing, pct, tapAudio, audioGaps, TAP_SOURCE, pageProbe };

// node bench/web/pacing.js URL [RATE]: the pacing figures alone (bench/web/run.sh prints them
// after the others).
if (require.main === module) {
  const { launch } = require(path.join(__dirname, '../../tests/web/browser'));
  (async () => {
    const browser = await launch();
    try {
      printPacing(await pacing(browser, process.argv[2], Number(process.argv[3] || 4)));
    } finally {
      await browser.close();
    }
  })().catch((e) => { console.error(e); process.exit(1); });
}
