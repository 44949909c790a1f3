// Keeps the installed web app opening when the network is gone. Service calls are never cached:
// they go to another origin, or under /api/, and are left to the browser.
//
// Each build writes its version and its hashed files into the next two lines (serviceWorkerBuild.ts):
// a new build installs a cache of its own, with every file the app needs to start offline, and
// the old build's cache goes when the new worker takes over.
var BUILD = 'development';
var BUILD_FILES = [];
var CACHE = 'ai-velmo-v1-' + BUILD;
var CORE = [
  '/',
  '/index.html',
  '/manifest.json',
  '/icon-192.png',
  '/icon-512.png',
  '/apple-touch-icon.png',
  '/theme-boot.js',
];

self.addEventListener('install', function (event) {
  event.waitUntil(
    caches.open(CACHE).then(function (cache) {
      return cache.addAll(CORE.concat(BUILD_FILES));
    }),
  );
  self.skipWaiting();
});

self.addEventListener('activate', function (event) {
  event.waitUntil(
    caches
      .keys()
      .then(function (names) {
        return Promise.all(
          names
            .filter(function (name) {
              return name !== CACHE;
            })
            .map(function (name) {
              return caches.delete(name);
            }),
        );
      })
      .then(function () {
        return self.clients.claim();
      }),
  );
});

function leftToBrowser(request) {
  if (request.method !== 'GET') return true;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return true;
  return url.pathname.indexOf('/api/') === 0 || url.pathname.indexOf('/socket.io/') === 0;
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (leftToBrowser(request)) return;

  if (request.mode === 'navigate') {
    event.respondWith(
      fetch(request).catch(function () {
        return caches.match('/index.html');
      }),
    );
    return;
  }

  event.respondWith(
    caches.match(request).then(function (cached) {
      if (cached) return cached;
      return fetch(request).then(function (response) {
        if (response.status === 200 && new URL(response.url || request.url).origin === self.location.origin) {
          var copy = response.clone();
          caches.open(CACHE).then(function (cache) {
            cache.put(request, copy);
          });
        }
        return response;
      });
    }),
  );
});
