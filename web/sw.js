// Keeps the game's files so that it starts without a network. The build step
// (scripts/web/make_site.py) writes the build's version and its file lists into SITE, the
// whole line; a new build is a new worker, which fetches the new files, takes over and
// drops the old copies. Requests for anything else (the leaderboard) go to the network
// untouched.
const SITE = { build: 'unstamped', precache: [], late: [] };
const CACHE = 'poem-tiles-' + SITE.build;
const scope = new URL(self.registration.scope);
const known = new Set([...SITE.precache, ...SITE.late].map((f) => new URL(f, scope).pathname));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // 'no-cache' revalidates with the server, so the copies are this build's; what the page
    // has just fetched comes back as a short "not modified".
    await cache.addAll(SITE.precache.map((f) => new Request(new URL(f, scope), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('poem-tiles-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

// The page from the network while it answers within PAGE_WAIT_MS, else the kept copy (a
// connection that connects and never answers must not hold the start); a late answer still
// refreshes the copy for the next start.
const PAGE_WAIT_MS = 3000;
async function pageFirstFromNetwork(request) {
  const cache = await caches.open(CACHE);
  const fromNetwork = fetch(request).then(async (response) => {
    if (response.ok) await cache.put(scope.href, response.clone());
    return response;
  });
  const kept = () => cache.match(scope.href);
  const late = new Promise((resolve) => setTimeout(resolve, PAGE_WAIT_MS, null));
  try {
    const first = await Promise.race([fromNetwork, late]);
    if (first) return first;
    fromNetwork.catch(() => {});
    const copy = await kept();
    return copy || (await fromNetwork);
  } catch (e) {
    const copy = await kept();
    if (copy) return copy;
    throw e;
  }
}

async function fileFromCache(request, path) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(path);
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
    event.respondWith(pageFirstFromNetwork(request));
  } else if (known.has(url.pathname)) {
    event.respondWith(fileFromCache(request, url.pathname));
  }
});
