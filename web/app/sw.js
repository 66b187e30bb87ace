// The game's files for offline play, one cache per build. A build is filled whole before it is
// used (a file missing leaves the previous build in charge), takes over only when no page of the
// previous one is open (the next start), and then drops the older caches: a page never runs
// half on one build and half on another. Requests outside the game's folder (the service's
// API and pages) go to the network as they are.
const BUILD = "@BUILD@";
const ENTRY = "@ENTRY@";
const FILES = @FILES@;
const PREFIX = "quillomar-";
const CACHE = PREFIX + BUILD;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      await cache.addAll(FILES);
    } catch (error) {
      await caches.delete(CACHE);
      throw error;
    }
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    // The first page, loaded before there was a worker, is served from here on too.
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const entry = url.pathname === scope.pathname || url.pathname === scope.pathname + "index.html";
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(entry ? ENTRY : request, {ignoreSearch: entry});
    return kept || fetch(request);
  })());
});
