// chrome.webview for pages shown by the GTK host: postMessage goes to the
// host's script message handler ("s" + text for strings, "j" + JSON for
// anything else); messages from the host arrive as MessageEvents on the
// listeners added with addEventListener('message', ...).
(function () {
  'use strict';
  if (window.chrome && window.chrome.webview) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quarrowHost;
  if (!channel) return;
  var listeners = [];
  function send(kind, text) {
    channel.postMessage(kind + text);
  }
  function asJson(value) {
    var text = JSON.stringify(value);
    return text === undefined ? 'null' : text;
  }
  var webview = {
    postMessage: function (message) {
      if (typeof message === 'string') send('s', message);
      else send('j', asJson(message));
    },
    // File objects cannot carry their paths to the host here; files dropped
    // from the desktop reach the page through the host's own drop message.
    postMessageWithAdditionalObjects: function (message) {
      send('j', asJson(message));
    },
    addEventListener: function (type, listener) {
      if (type === 'message' && typeof listener === 'function' && listeners.indexOf(listener) < 0) {
        listeners.push(listener);
      }
    },
    removeEventListener: function (type, listener) {
      var at = listeners.indexOf(listener);
      if (type === 'message' && at >= 0) listeners.splice(at, 1);
    }
  };
  Object.defineProperty(webview, '__deliver', {
    value: function (text, isJson) {
      var data = text;
      if (isJson) {
        try { data = JSON.parse(text); } catch (e) { return; }
      }
      var event = new MessageEvent('message', { data: data });
      listeners.slice().forEach(function (listener) {
        try {
          listener.call(webview, event);
        } catch (e) {
          setTimeout(function () { throw e; }, 0);
        }
      });
    }
  });
  window.chrome = window.chrome || {};
  window.chrome.webview = webview;
})();
