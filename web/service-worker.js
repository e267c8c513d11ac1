// Keeps the page for when there is no network: its files are stored at the first visit, and each
// request goes to the network first (so a new build is seen at once) and to the store when that
// fails. @PAGE_DIGEST@ is the digest of the page, so a new build stores afresh.
'use strict';
const store = 'wobblejar-@PAGE_DIGEST@';
const files = ['./', 'index.html', 'manifest.webmanifest',
               'icons/wobblejar-48.png', 'icons/wobblejar-128.png', 'icons/wobblejar-256.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(store).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== store).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).catch(() =>
    caches.open(store).then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((stored) => stored || Response.error())));
});
