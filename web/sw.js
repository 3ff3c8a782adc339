// Keeps the page and its converter on this computer after the first visit,
// so that they work offline. scripts/build-web writes the build's hash in
// place of the cache name below: a new build replaces the old files whole.
'use strict';
const CACHE = 'diffweld-@BUILD@';
const FILES = ['./', 'index.html', 'style.css', 'app.js', 'plan.js', 'client.js', 'gallery.js', 'result.js', 'words.js', 'tar.js', 'baseset.js',
  'lang.js', 'worker.js', 'fastfs.js', 'fflate.js', 'diffweld.js', 'diffweld.wasm', 'palettes.bin', 'THIRD-PARTY-NOTICES.txt',
  'lang/en.json', 'lang/de.json', 'lang/fr.json', 'lang/es.json', 'lang/nl.json', 'lang/pl.json', 'lang/ru.json', 'lang/pt-BR.json', 'lang/zh-CN.json'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('diffweld-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache; anything else as usual.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
