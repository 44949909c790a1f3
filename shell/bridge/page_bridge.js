// Injected into the page's own script world before its scripts run, on pages of the embedded
// front end only. It holds no power itself: calls travel as DOM events to the bridge's private
// script world, which alone can reach the native side.
(function () {
  'use strict';
  if (window.velmoShell) return;
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;

  function send(message) {
    document.dispatchEvent(new CustomEvent('velmo-bridge:call', { detail: JSON.stringify(message) }));
  }

  function call(message) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      message.id = id;
      send(message);
    });
  }

  document.addEventListener('velmo-bridge:reply', function (e) {
    var reply = JSON.parse(e.detail);
    var waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value);
    else waiting.reject(reply.error);
  });

  document.addEventListener('velmo-bridge:event', function (e) {
    var message = JSON.parse(e.detail);
    var handlers = listeners.get(message.event);
    if (!handlers) return;
    Array.from(handlers).forEach(function (handler) {
      try {
        handler(message.payload);
      } catch (error) {
        console.error(error);
      }
    });
  });

  var bridge = {
    invoke: function (command, args) {
      return call({ kind: 'invoke', command: String(command), args: args === undefined ? {} : args });
    },
    listen: function (event, handler) {
      var name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      var entry = function (payload) {
        handler(payload);
      };
      listeners.get(name).add(entry);
      return function () {
        var handlers = listeners.get(name);
        if (handlers) handlers.delete(entry);
      };
    },
    openUrl: function (url) {
      return call({ kind: 'open', url: String(url) });
    },
    app: Object.freeze({ name: '@APP_NAME@', version: '@APP_VERSION@' }),
  };
  Object.defineProperty(window, 'velmoShell', { value: Object.freeze(bridge), enumerable: false });
})();
