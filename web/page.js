// The page around the game: the module's settings, the loading bar, the service worker
// and the newer builds it finds, the fullscreen button, the text box that raises a phone's
// keyboard, and the files that come after the first frame. The game reaches these through
// window.ptPage.
'use strict';

(function () {
  // The build writes its id and the names of its late.json, the game's code and its packed
  // files (names carry their content's hash) on this script's tag. The loader asks for the
  // code and the files by their plain names, so a change to one of them changes only it and
  // this page, not the loader too.
  const own = (document.currentScript && document.currentScript.dataset) || {};
  const hashedNames = { 'poem-tiles.wasm': own.code, 'poem-tiles.data': own.pack };
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const statusText = document.getElementById('status-text');
  const progress = document.getElementById('progress');
  const proxy = document.getElementById('text-proxy');
  const fullscreenButton = document.getElementById('fullscreen');
  const query = new URLSearchParams(location.search);

  // Nothing on the page scrolls, zooms, selects or opens a menu.
  for (const type of ['touchstart', 'touchmove', 'touchend', 'gesturestart', 'dblclick', 'contextmenu', 'selectstart'])
    document.addEventListener(type, (e) => { if (e.target !== proxy && e.target !== fullscreenButton) e.preventDefault(); },
                              { passive: false });
  // Keys reach the game only through the canvas, so typing into the text box is not seen twice.
  canvas.addEventListener('pointerdown', () => { if (document.activeElement !== proxy) canvas.focus(); });

  // A late file that failed is asked for again after these waits, the last one repeating.
  const RETRY_MS = [1000, 2000, 4000, 8000, 16000, 30000];
  // How often a page left open asks whether a newer build is out.
  const UPDATE_CHECK_MS = 15 * 60 * 1000;

  const page = {
    build: own.build || '',
    firstFrameAt: 0,
    frameTimes: [],
    measuring: false,
    text: { shown: false, value: '', composing: false, composition: '', returned: false },

    // Called by the game once its first frame is on the screen.
    firstFrame() {
      if (page.firstFrameAt) return;
      page.firstFrameAt = performance.now();
      status.classList.add('gone');
      const late = query.has('nolate') ? Promise.resolve() : page.fetchLate();
      // The worker is registered once the game and its late files are in: its copies are
      // then revalidations of what the page has just fetched, not a second download.
      if (workerWanted)
        late.then(() => navigator.serviceWorker.register('sw.js')).then(watchUpdates)
          .catch((e) => console.log('service worker: ' + e));
    },

    // Each frame's length and the game's own part of it, in ms, while measuring (the
    // benchmark). drawn: whether it presented and the layers, texts and items it drew.
    workTimes: [],
    frameDone(interval, work, drawn) {
      if (!page.measuring || page.frameTimes.length >= 100000) return;
      page.frameTimes.push(interval);
      page.workTimes.push(work);
    },

    // What the opening does not need, as late.json lists it (the poem face, the music, the
    // fuller interface font): each file is fetched and kept for the game by its role, and
    // one that fails is asked for again (RETRY_MS; at once when the browser is back
    // online). Settles when those the service worker installs with the game have arrived
    // or failed once.
    late: {},
    fetchLate() {
      return manifest
        .then((m) => Promise.all(m.files.map((entry) => {
          const late = page.late[entry.role] = {
            file: entry.file, font: /-face$/.test(entry.role), state: 'loading', bytes: null, failures: 0, retryAt: 0, timer: 0,
          };
          const first = new Promise((settle) => { late.settleFirst = settle; });
          fetchLateFile(late);
          return entry.cache === 'install' ? first : null;
        })))
        .catch((e) => console.log('late files: ' + e));
    },

    // Seconds until a font that failed is asked for again (0 while it is being asked for);
    // -1 while no font is failing.
    fontRetryIn() {
      let soonest = -1;
      for (const late of Object.values(page.late)) {
        if (!late.font || !late.failures || late.state === 'fetched' || late.state === 'taken') continue;
        const wait = late.state === 'loading' ? 0 : Math.max(0, (late.retryAt - performance.now()) / 1000);
        soonest = soonest < 0 ? wait : Math.min(soonest, wait);
      }
      return soonest;
    },

    // A newer build that the service worker has installed and keeps waiting (sw.js): the
    // game says so, and takeUpdate lets it take over and reloads into it. A start that finds
    // one waiting takes it before the game starts.
    update: { ready: false, registration: null },
    takeUpdate() {
      const waiting = page.update.registration && page.update.registration.waiting;
      if (!waiting) {
        location.reload();
        return;
      }
      navigator.serviceWorker.addEventListener('controllerchange', () => location.reload(), { once: true });
      waiting.postMessage('take-update');
    },
    // Asks the server for the worker now (the page also asks every UPDATE_CHECK_MS and when
    // it comes back into view); settles once the browser has compared it.
    checkForUpdate() {
      if (!workerWanted) return Promise.resolve();
      return navigator.serviceWorker.getRegistration().then((reg) => {
        if (!reg) return null;
        watchUpdates(reg);
        return reg.update();
      }).catch((e) => console.log('service worker: ' + e));
    },

    // The game takes the file of a role once it has arrived: its path on the site and its
    // bytes (null until then, and after).
    takeLate(role) {
      const late = page.late[role];
      if (!late || late.state !== 'fetched') return null;
      late.state = 'taken';
      const bytes = late.bytes;
      late.bytes = null;
      return { file: late.file, bytes: bytes };
    },

    // Lays the text box over the game's field (a rectangle in the canvas's pixels) and
    // focuses it; the first time for a field it takes the field's text.
    showText(x, y, w, h, value) {
      const r = canvas.getBoundingClientRect();
      const kx = r.width / canvas.width, ky = r.height / canvas.height;
      Object.assign(proxy.style, {
        left: r.left + x * kx + 'px', top: r.top + y * ky + 'px',
        width: Math.max(w * kx, 10) + 'px', height: Math.max(h * ky, 10) + 'px',
      });
      if (!page.text.shown) {
        proxy.value = value;
        Object.assign(page.text, { shown: true, value: value, composing: false, composition: '', returned: false });
      }
      if (document.activeElement !== proxy) proxy.focus({ preventScroll: true });
    },

    setTextValue(value) {
      proxy.value = value;
      page.text.value = value;
    },

    // 1 while an input method composes, 2 once return was pressed (cleared here).
    takeTextFlags() {
      const flags = (page.text.composing ? 1 : 0) | (page.text.returned ? 2 : 0);
      page.text.returned = false;
      return flags;
    },

    // Answers of the automation driver, in the order of the commands.
    automationWaiting: [],
    automationAnswer(line) {
      const settle = page.automationWaiting.shift();
      if (settle) settle(line);
    },

    // The opening cards come one language at a time (late.json's "cards"): WebP, decoded
    // here into the PNG the game reads, written at the game's path. Until a language's own
    // are in, the placeholder stands in for them (a card missing altogether makes the game
    // show its words instead).
    cards: { written: {}, lang: null },
    languageIs(lang) {
      document.documentElement.lang = lang === 'eng' ? 'en' : 'zh-Hant';
      page.cards.lang = lang;
      if (page.cards.written[lang]) return;
      manifest.then((m) => fetchCards(m, lang)).then((files) => {
        if (!files.length) return;
        for (const [where, bytes] of files) Module.FS.writeFile(where, bytes);
        page.cards.written[lang] = true;
        Module.ccall('pt_pictures_changed', null, [], []);
      }).catch((e) => console.log('cards: ' + e));
    },

    hideText() {
      if (!page.text.shown) return;
      page.text.shown = false;
      proxy.style.left = '-1000px';
      if (document.activeElement === proxy) proxy.blur();
      canvas.focus();
    },
  };
  proxy.addEventListener('input', () => { page.text.value = proxy.value; });
  proxy.addEventListener('compositionstart', () => { page.text.composing = true; page.text.composition = ''; });
  proxy.addEventListener('compositionupdate', (e) => { page.text.composition = e.data || ''; });
  proxy.addEventListener('compositionend', () => {
    page.text.composing = false;
    page.text.composition = '';
    page.text.value = proxy.value;
  });
  proxy.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); page.text.returned = true; }
  });
  window.ptPage = page;

  // The --automation driver's commands from the page (with ?arg=--automation): the answer
  // is the same JSON line the desktop program prints.
  window.poemTiles = (line) => new Promise((resolve, reject) => {
    if (!window.Module || !Module.calledRun) return reject(new Error('the game has not started'));
    page.automationWaiting.push(resolve);
    if (!Module.ccall('pt_automation_send', 'number', ['string'], [String(line)])) {
      page.automationWaiting.pop();
      reject(new Error('the game was not started with --automation'));
    }
  });

  // Fullscreen where the browser has it and the page is not already an installed app.
  const standalone = matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
  if (document.fullscreenEnabled && !standalone) {
    const update = () => fullscreenButton.classList.toggle('shown', !document.fullscreenElement);
    document.addEventListener('fullscreenchange', update);
    update();
    fullscreenButton.addEventListener('click', async () => {
      try {
        await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      } catch (e) { /* the browser said no; the page stays as it is */ }
    });
  }


  const fetchLateFile = (late) => {
    late.state = 'loading';
    late.timer = 0;
    fetch(late.file).then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('HTTP status ' + r.status))))
      .then((buf) => {
        late.bytes = new Uint8Array(buf);
        late.state = 'fetched';
        late.settleFirst();
      })
      .catch((e) => {
        const wait = RETRY_MS[Math.min(late.failures, RETRY_MS.length - 1)];
        late.failures++;
        late.state = 'failed';
        late.retryAt = performance.now() + wait;
        late.timer = setTimeout(() => fetchLateFile(late), wait);
        console.log(`late files: ${late.file} did not arrive (${e.message}); asked for again in ${wait / 1000} s`);
        late.settleFirst();
      });
  };
  window.addEventListener('online', () => {
    for (const late of Object.values(page.late)) {
      if (late.state !== 'failed') continue;
      clearTimeout(late.timer);
      fetchLateFile(late);
    }
  });

  const workerWanted = 'serviceWorker' in navigator && window.isSecureContext && !query.has('nosw');
  const watchUpdates = (reg) => {
    if (page.update.registration === reg) return;
    page.update.registration = reg;
    // Installed while an older worker controls the page: a newer build waits (unless it is
    // this page's own, taking over).
    const seen = () => {
      const waiting = reg.waiting;
      if (!waiting || !navigator.serviceWorker.controller) return;
      workerBuild(waiting).then((build) => { if (build !== page.build && reg.waiting === waiting) page.update.ready = true; });
    };
    reg.addEventListener('updatefound', () => {
      const worker = reg.installing;
      if (worker) worker.addEventListener('statechange', seen);
    });
    seen();
    setInterval(() => reg.update().catch(() => {}), UPDATE_CHECK_MS);
    document.addEventListener('visibilitychange', () => { if (!document.hidden) reg.update().catch(() => {}); });
  };
  // The build of the worker in charge (null when it does not say within a second).
  const workerBuild = (worker) => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = (e) => resolve(e.data);
    setTimeout(resolve, 1000, null);
    worker.postMessage('build?', [channel.port2]);
  });
  // A newer build left waiting by an earlier visit is taken before the game starts (the
  // worker gives the waiting build's page when it can, see sw.js; this page may be it).
  const newerFirst = workerWanted && navigator.serviceWorker.controller
    ? navigator.serviceWorker.getRegistration().then(async (reg) => {
      if (!reg || !reg.waiting || (await workerBuild(reg.waiting)) === page.build) return false;
      page.update.registration = reg;
      page.takeUpdate();
      return true;
    }).catch(() => false)
    : Promise.resolve(false);

  // late.json, fetched beside the game: the cards are wanted before its first frame.
  const lateList = own.late || 'late.json';
  const manifest = fetch(lateList).then((r) => (r.ok ? r.json() : Promise.reject(new Error(lateList + ': HTTP status ' + r.status))));
  const decodeCard = async (file) => {
    const r = await fetch(file);
    if (!r.ok) throw new Error(file + ': HTTP status ' + r.status);
    const picture = await createImageBitmap(await r.blob());
    let png;
    if (typeof OffscreenCanvas !== 'undefined') {
      const c = new OffscreenCanvas(picture.width, picture.height);
      c.getContext('2d').drawImage(picture, 0, 0);
      png = await c.convertToBlob({ type: 'image/png' });
    } else {
      const c = document.createElement('canvas');
      c.width = picture.width;
      c.height = picture.height;
      c.getContext('2d').drawImage(picture, 0, 0);
      png = await new Promise((resolve) => c.toBlob(resolve, 'image/png'));
    }
    picture.close();
    return new Uint8Array(await png.arrayBuffer());
  };
  // [path in the game's files, PNG bytes] of a language's cards; none unless all came.
  const fetchCards = (m, lang) => Promise.all((m.cards ? m.cards.files : []).filter((c) => c.lang === lang)
    .map((c) => decodeCard(c.file).then((bytes) => ['/' + c.as, bytes])));
  const fetchBytes = (file) => fetch(file).then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(file + ': ' + r.status))))
    .then((b) => new Uint8Array(b));
  // The language the game will start in: the one stored, else Chinese for a Chinese browser
  // or one that names no language (as the game chooses a first run's); the game says which
  // it took on its first frame, and a wrong guess only fetches the other cards then.
  const startLanguage = (() => {
    try {
      const stored = localStorage.getItem('poem-tiles/Lng');
      if (stored === '0' || stored === '1') return stored === '1' ? 'eng' : 'chs';
    } catch (e) { /* no storage: a first run */ }
    const said = (navigator.languages && navigator.languages[0]) || navigator.language || '';
    return !said || /^zh([^a-z]|$)/i.test(said) ? 'chs' : 'eng';
  })();
  const startCards = manifest.then((m) => Promise.all([
    fetchCards(m, startLanguage).catch((e) => { console.log('cards: ' + e); return []; }),
    m.cards && m.cards.placeholder ? fetchBytes(m.cards.placeholder).catch(() => null) : null,
    m]));
  startCards.catch((e) => console.log('cards: ' + e));

  window.Module = {
    preRun: [() => {
      Module.addRunDependency('newer-build');
      newerFirst.then((taking) => { if (!taking) Module.removeRunDependency('newer-build'); });
      Module.addRunDependency('opening-cards');
      startCards.then(([own, placeholder, m]) => {
        Module.FS.mkdirTree('/assets/pictures');
        if (own.length) {
          for (const [where, bytes] of own) Module.FS.writeFile(where, bytes);
          page.cards.written[startLanguage] = true;
        }
        // The other language's stand in as paper; with none of the start language's, the
        // cards stay missing and the game draws their words.
        if (own.length && placeholder)
          for (const c of m.cards.files)
            if (c.lang !== startLanguage) Module.FS.writeFile('/' + c.as, placeholder);
      }).catch((e) => console.log('cards: ' + e))
        .finally(() => Module.removeRunDependency('opening-cards'));
    }],
    locateFile: (file, folder) => folder + (hashedNames[file] || file),
    canvas: canvas,
    arguments: query.getAll('arg'),
    print: (t) => console.log(t),
    printErr: (t) => console.log(t),
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m) progress.value = Number(m[1]) / Number(m[2]);
    },
    onAbort(what) {
      status.classList.remove('gone');
      statusText.textContent = '出錯了 Something went wrong: ' + what;
    },
  };
})();
