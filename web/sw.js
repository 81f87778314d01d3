// Keeps the game's files so that it starts without a network. The build step
// (scripts/web/make_site.py) writes the build's version and its file lists into SITE, the
// whole line. A new build is a new worker: it keeps its own copies (a file whose name
// carries its content's hash is copied from the older build's, not fetched again) and
// waits until the page says the player agreed, or the next start, to take over and drop
// the old copies. Requests for anything else (the leaderboard) go to the network untouched.
const SITE = { build: 'unstamped', precache: [], late: [] };
const CACHE = 'poem-tiles-' + SITE.build;
const scope = new URL(self.registration.scope);
const known = new Set([...SITE.precache, ...SITE.late].map((f) => new URL(f, scope).pathname));

// A name with its content's hash in it ("poem-tiles.0123456789abcdef.wasm"): the same name
// is the same bytes in every build.
const HASHED = /\.[0-9a-f]{16}\.[0-9a-z]+$/;

// The copy of a hashed file an older build of the game kept, if any.
async function keptBefore(url) {
  for (const key of await caches.keys()) {
    if (!key.startsWith('poem-tiles-') || key === CACHE) continue;
    const copy = await (await caches.open(key)).match(url);
    if (copy) return copy;
  }
  return null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(SITE.precache.map(async (f) => {
      const url = new URL(f, scope);
      const kept = HASHED.test(url.pathname) ? await keptBefore(url) : null;
      if (kept) return cache.put(url, kept);
      // 'no-cache' revalidates with the server, so the copies are this build's; what the
      // page has just fetched comes back as a short "not modified".
      const response = await fetch(new Request(url, { cache: 'no-cache' }));
      if (!response.ok) throw new Error(f + ': HTTP status ' + response.status);
      return cache.put(url, response);
    }));
  })());
});

// The page asks for this when the player agreed to restart into the new build.
// and asks which build a worker is (its own page's, see the page).
self.addEventListener('message', (event) => {
  if (event.data === 'take-update') self.skipWaiting();
  else if (event.data === 'build?' && event.ports[0]) event.ports[0].postMessage(SITE.build);
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('poem-tiles-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

// The page from this build's copy, so that the page and every file it names are one build's
// and the start never waits for the network; meanwhile the page is asked of the network,
// and one naming another build makes the browser look for that build's worker (which then
// installs beside this one and waits, see the page's update notice). With no copy, the
// network within PAGE_WAIT_MS, a connection that connects and never answers must not hold
// the start.
const PAGE_WAIT_MS = 3000;
const BUILD_MARK = /data-build="([0-9a-f]+)"/;

function revalidatePage() {
  return fetch(scope.href, { cache: 'no-cache' })
    .then((r) => (r.ok ? r.text() : ''))
    .then((text) => {
      const m = BUILD_MARK.exec(text);
      if (m && m[1] !== SITE.build) return self.registration.update();
      return null;
    })
    .catch(() => {});
}

// The build a worker is, asked by message (null when it does not say within a second).
function buildOf(worker) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = (e) => resolve(e.data);
    setTimeout(resolve, 1000, null);
    worker.postMessage('build?', [channel.port2]);
  });
}

async function pageFromCopy(event) {
  // A newer build still waits: the player left without agreeing, so this start takes it,
  // with its own page (its files come from its copies, see fileFromCache).
  const waiting = self.registration.waiting;
  if (waiting) {
    const build = await buildOf(waiting);
    const newer = build && (await (await caches.open('poem-tiles-' + build)).match(scope.href));
    if (newer) {
      waiting.postMessage('take-update');
      return newer;
    }
  }
  const cache = await caches.open(CACHE);
  const copy = await cache.match(scope.href);
  if (copy) {
    event.waitUntil(revalidatePage());
    return copy;
  }
  const fromNetwork = fetch(event.request);
  const late = new Promise((resolve) => setTimeout(resolve, PAGE_WAIT_MS, null));
  const first = await Promise.race([fromNetwork, late]);
  return first || fromNetwork;
}

// This build's copy; a hashed file that is not this build's may be a newer one's, whose
// page this worker gave while that build takes over.
async function fileFromCache(request, path) {
  const cache = await caches.open(CACHE);
  const kept = (await cache.match(path)) || (HASHED.test(path) ? await caches.match(path) : null);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(path, response.clone());
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin) return;
  if (request.mode === 'navigate' && (url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html')) {
    event.respondWith(pageFromCopy(event));
  } else if (known.has(url.pathname) || HASHED.test(url.pathname)) {
    event.respondWith(fileFromCache(request, url.pathname));
  }
});
