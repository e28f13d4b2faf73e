// The served page's service worker: the page's files are kept in the
// browser's cache at the first visit, so the page starts again offline. Each
// request goes to the network first (a new build is seen at once) and falls
// back to the kept copy when there is no network.
'use strict';

const cacheName = 'lumaret-page';
const pageFiles = ['./', 'index.html', 'page.js', 'lumaret.js', 'lumaret.wasm', 'manifest.webmanifest', 'icon.svg',
                   'icon-192.png', 'icon-512.png'];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(cacheName).then(cache => cache.addAll(pageFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(response => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(cacheName).then(cache => cache.put(request, copy));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then(kept => kept ?? Response.error())));
});
