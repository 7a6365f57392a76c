// Bridge part: small guarded helpers. Nothing the host or storage does may
// break the page.

function post(message) {
  try {
    webview.postMessage(message);
  } catch (e) { /* the host is gone: nothing to tell */ }
}

function postJson(object) {
  var text;
  try {
    text = JSON.stringify(object);
  } catch (e) {
    return;
  }
  post(text);
}

function text(value) {
  return value === undefined || value === null ? '' : String(value);
}

// A Chinese text in the page's language, through the page's own tr()
// (page/i18n.js); the text itself where the page has none.
function tr(source) {
  var pageTr = window.tr;
  return typeof pageTr === 'function' ? pageTr(source) : source;
}

// Marks a text for the catalogue where it is stored, to be shown later
// through tr(): the page's dictionary is not there yet when this script
// starts.
function trLater(source) {
  return source;
}

function toolKey() {
  var name = typeof window.__toolExeName === 'string' ? window.__toolExeName : '';
  return (name || 'default').toLowerCase();
}

var THEME_KEY = 'toolTheme:' + toolKey();
var UI_KEY = 'toolUi:' + toolKey();

function storageRead(key) {
  try {
    return { ok: true, value: window.localStorage.getItem(key) };
  } catch (e) {
    return { ok: false, value: null };
  }
}

function storageWrite(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch (e) { /* storage unavailable: the setting lasts this document only */ }
}

function fire(target, name, detail) {
  var event;
  try {
    event = new CustomEvent(name, { detail: detail });
  } catch (e) {
    event = doc.createEvent('CustomEvent');
    event.initCustomEvent(name, false, false, detail);
  }
  target.dispatchEvent(event);
}

function closest(node, selector) {
  while (node && node.nodeType !== 1) node = node.parentNode;
  return node && typeof node.closest === 'function' ? node.closest(selector) : null;
}

function onReady(fn) {
  if (doc.readyState === 'loading') {
    doc.addEventListener('DOMContentLoaded', fn, { once: true });
  } else {
    fn();
  }
}

function make(tag, className, attributes) {
  var el = doc.createElement(tag);
  if (className) el.className = className;
  if (attributes) {
    Object.keys(attributes).forEach(function (name) {
      el.setAttribute(name, attributes[name]);
    });
  }
  return el;
}

function svg(markup) {
  return '<svg viewBox="0 0 16 16" aria-hidden="true" focusable="false">' + markup + '</svg>';
}

var ICONS = {
  sun: svg('<circle cx="8" cy="8" r="3"/><path d="M8 1.2v1.6M8 13.2v1.6M1.2 8h1.6M13.2 8h1.6' +
           'M3.2 3.2l1.1 1.1M11.7 11.7l1.1 1.1M3.2 12.8l1.1-1.1M11.7 4.3l1.1-1.1"/>'),
  moon: svg('<path d="M13.4 10.1A5.6 5.6 0 0 1 5.9 2.6a5.6 5.6 0 1 0 7.5 7.5z"/>'),
  gear: svg('<circle cx="8" cy="8" r="2.2"/><path d="M8 1.5l1.1 1.6 1.9-.4.4 1.9 1.6 1.1-.9 1.7.9 1.7' +
            '-1.6 1.1-.4 1.9-1.9-.4L8 14.5l-1.1-1.6-1.9.4-.4-1.9-1.6-1.1.9-1.7-.9-1.7 1.6-1.1.4-1.9' +
            ' 1.9.4z"/>'),
  info: svg('<circle cx="8" cy="8" r="6.3"/><path d="M8 7.2v4M8 4.6v.1"/>'),
  close: svg('<path d="M4 4l8 8M12 4l-8 8"/>')
};

function reducedMotionWanted() {
  try {
    return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  } catch (e) {
    return false;
  }
}

function finePointer() {
  try {
    return !window.matchMedia || window.matchMedia('(pointer: fine)').matches;
  } catch (e) {
    return true;
  }
}
