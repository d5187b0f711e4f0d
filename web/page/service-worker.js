// SPDX-License-Identifier: MIT
// The page offline: served over http(s), the page registers this worker
// (page/src/offline.js), which keeps the page's files in a cache of this
// build's own and answers from it when the network does not. The build
// (web/tools/assemble.cmake) writes in the files' names and a hash of
// their bytes: a new build is a new worker, whose cache replaces this one.
//
// Each request goes to the network first, so that a page online is always
// the one served; the cache answers only when the network fails.
const FILES = [@FILES@];
const CACHE = "lolex-@VERSION@";

self.addEventListener("install", (event) => {
  // Fetched past the browser's own cache, which may hold an older build's.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, {cache: "reload"}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("lolex-") && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// What the cache holds for `request`: the file itself, or for the page's
// address in any form (its folder, a query), the page.
async function kept(request) {
  const cache = await caches.open(CACHE);
  const file = await cache.match(request, {ignoreSearch: true});
  if (file) return file;
  if (request.mode === "navigate") {
    const page = await cache.match("index.html");
    if (page) return page;
  }
  return Response.error();
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).catch(() => kept(request)));
});
