// Caches the page, its script, wasm and package on the first visit and serves them offline. The
// cache's name changes with every build, and the old ones are dropped once the new one is in.
const CACHE = '@CACHE@';
const CORE = ['./', 'index.html', 'buzzbox.js', 'buzzbox.wasm', 'buzzbox.data', 'manifest.webmanifest',
              'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(CORE)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The cache first (the site changes only with a new build); anything else of the site, such as
// the package's pages, is kept once fetched.
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  const key = url.pathname.endsWith('/') ? './' : e.request;
  e.respondWith(caches.match(key, {ignoreSearch: true}).then((hit) => hit || fetch(e.request).then((r) => {
    if (r.ok && url.search === '') {
      const copy = r.clone();
      caches.open(CACHE).then((c) => c.put(e.request, copy));
    }
    return r;
  })));
});
