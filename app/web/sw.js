// The service worker: keeps one version of the game whole for offline play. The build
// (app/web/stamp.js) puts that version's facts before this: GORLAX_BUILD = { version, files:
// { name: { size, sha256 } } }, every file the page needs, the page itself among them.
//
// A version is kept in a cache of its own, filled only with files whose digests are that
// version's: a server caught half-way through an update fails the check, and the version
// already kept stays in use. A new version waits until the page asks for it, and then takes
// over whole; the old one's cache goes with it.
"use strict";
const build = GORLAX_BUILD;
const CACHE = "gorlax-" + build.version;
const scope = new URL(self.registration.scope);

function base64(buffer) {
  const bytes = new Uint8Array(buffer);
  let s = "";
  for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
  return btoa(s).replace(/=+$/, "");
}

// The file from the network, as fresh as the server has it, and only if it is this version's.
async function fetchChecked(name) {
  const response = await fetch(new Request(new URL(name, scope), { cache: "no-cache", credentials: "same-origin" }));
  if (!response.ok) throw new Error(`${name}: the server answered ${response.status}`);
  const bytes = await response.clone().arrayBuffer();
  const want = build.files[name];
  if (bytes.byteLength !== want.size || base64(await crypto.subtle.digest("SHA-256", bytes)) !== want.sha256) {
    throw new Error(`${name} is not version ${build.version}'s`);
  }
  return response;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const names = Object.keys(build.files);
    // All of it or nothing: a version is kept only once every one of its files is there.
    const responses = await Promise.all(names.map(fetchChecked));
    await Promise.all(names.map((name, i) => cache.put(new URL(name, scope), responses[i])));
    // The first version takes the page at once; later ones wait to be asked.
    if (!self.registration.active) await self.skipWaiting();
  })().catch(async (err) => {
    await caches.delete(CACHE);
    throw err;
  }));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) if (key.startsWith("gorlax-") && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data && event.data.type === "take-over") self.skipWaiting();
});

// The name of a file of this version that `request` asks for, or null: the page (at the
// scope's own address, any query) and each of its files.
function fileOf(request) {
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  if (request.mode === "navigate") return name === "index.html" ? name : null;
  return Object.prototype.hasOwnProperty.call(build.files, name) ? name : null;
}

self.addEventListener("fetch", (event) => {
  const name = fileOf(event.request);
  if (!name) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(new URL(name, scope));
    if (kept) return kept;
    // Gone from the cache (the browser may evict it, the page may have cleared it): mended
    // from the network, with this version's file only.
    try {
      const response = await fetchChecked(name);
      await cache.put(new URL(name, scope), response.clone());
      return response;
    } catch (err) {
      return fetch(event.request);
    }
  })());
});
