// Runs in the bridge's own script world, on pages of the embedded front end only: the one
// place that can post to the native side. Page scripts cannot see this world's objects.
(function () {
  'use strict';
  var native = window.webkit.messageHandlers.velmo;

  function reply(message) {
    document.dispatchEvent(new CustomEvent('velmo-bridge:reply', { detail: JSON.stringify(message) }));
  }

  document.addEventListener('velmo-bridge:call', function (e) {
    var text = typeof e.detail === 'string' ? e.detail : '';
    var id = 0;
    try {
      id = JSON.parse(text).id;
    } catch {
      return;
    }
    native.postMessage(text).then(
      function (answer) {
        reply({ id: id, ok: true, value: JSON.parse(answer) });
      },
      function (error) {
        reply({ id: id, ok: false, error: error && error.message ? error.message : String(error) });
      },
    );
  });

  // Called by the native side for every event; the payload arrives as JSON text and is parsed
  // once, in the page's world.
  window.__velmoDeliver = function (event, payloadText) {
    document.dispatchEvent(
      new CustomEvent('velmo-bridge:event', {
        detail: '{"event":' + JSON.stringify(event) + ',"payload":' + payloadText + '}',
      }),
    );
  };
})();
