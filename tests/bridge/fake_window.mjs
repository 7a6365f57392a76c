// A small stand-in for the browser window the bridge script runs in: just
// enough DOM (elements, selectors, event propagation), storage, a manual
// clock and the chrome.webview object the host injects. Test use only.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BRIDGE_PARTS = process.env.QUARROW_BRIDGE_PARTS ?? path.join(here, '..', '..', 'host', 'assets', 'bridge', 'parts.txt');

// The bridge script as the build joins it (host/gtk/join_files.cmake): the
// parts parts.txt names, in its order, as the body of one function.
export function joinedBridge() {
  const dir = path.dirname(BRIDGE_PARTS);
  const names = fs.readFileSync(BRIDGE_PARTS, 'utf8').split('\n').map(l => l.trim()).filter(l => l && !l.startsWith('#'));
  return '(function () {\n' + names.map(n => fs.readFileSync(path.join(dir, n), 'utf8')).join('\n') + '})();\n';
}
const BRIDGE_SOURCE = joinedBridge();

class FakeEvent {
  constructor(type, init = {}) {
    Object.assign(this, init);
    this.type = type;
    this.bubbles = init.bubbles ?? false;
    this.detail = init.detail ?? null;
    this.defaultPrevented = false;
    this.stopped = false;
    this.stoppedNow = false;
  }
  preventDefault() { this.defaultPrevented = true; }
  stopPropagation() { this.stopped = true; }
  stopImmediatePropagation() { this.stopped = true; this.stoppedNow = true; }
}

class FakeTarget {
  constructor() { this.listeners = []; }
  addEventListener(type, fn, options) {
    const capture = options === true || !!(options && options.capture);
    const once = !!(options && options.once);
    this.listeners.push({ type, fn, capture, once });
  }
  removeEventListener(type, fn, options) {
    const capture = options === true || !!(options && options.capture);
    this.listeners = this.listeners.filter(l => !(l.type === type && l.fn === fn && l.capture === capture));
  }
  invoke(event, phase) {
    for (const l of [...this.listeners]) {
      if (l.type !== event.type) continue;
      if (phase === 'capture' && !l.capture) continue;
      if (phase === 'bubble' && l.capture) continue;
      if (!this.listeners.includes(l)) continue;
      if (l.once) this.removeEventListener(l.type, l.fn, l.capture);
      event.currentTarget = this;
      l.fn.call(this, event);
      if (event.stoppedNow) return;
    }
  }
  dispatchEvent(event) {
    event.target = event.target ?? this;
    this.invoke(event, 'target');
    return !event.defaultPrevented;
  }
}

// Selector support: lists (a, b), descendant combinators, and compounds of
// tag, #id, .class, [attr] and [attr="value"].
function parseCompound(text) {
  const compound = { tag: null, id: null, classes: [], attrs: [] };
  const re = /([a-zA-Z][\w-]*)|#([\w-]+)|\.([\w-]+)|\[([\w-]+)(?:=("([^"]*)"|'([^']*)'|([\w-]+)))?\]/g;
  let m;
  while ((m = re.exec(text))) {
    if (m[1]) compound.tag = m[1].toUpperCase();
    else if (m[2]) compound.id = m[2];
    else if (m[3]) compound.classes.push(m[3]);
    else compound.attrs.push({ name: m[4], value: m[5] === undefined ? null : (m[6] ?? m[7] ?? m[8]) });
  }
  return compound;
}

function matchesCompound(el, c) {
  if (!el || el.nodeType !== 1) return false;
  if (c.tag && el.tagName !== c.tag) return false;
  if (c.id && el.getAttribute('id') !== c.id) return false;
  for (const cls of c.classes) if (!el.classList.contains(cls)) return false;
  for (const a of c.attrs) {
    if (!el.hasAttribute(a.name)) return false;
    if (a.value !== null && el.getAttribute(a.name) !== a.value) return false;
  }
  return true;
}

function matches(el, selector) {
  return selector.split(',').some(part => {
    const chain = part.trim().split(/\s+/).map(parseCompound);
    if (!matchesCompound(el, chain[chain.length - 1])) return false;
    let node = el.parentNode;
    for (let i = chain.length - 2; i >= 0; i--) {
      while (node && !matchesCompound(node, chain[i])) node = node.parentNode;
      if (!node) return false;
      node = node.parentNode;
    }
    return true;
  });
}

class FakeClassList {
  constructor(el) { this.el = el; }
  get names() { return (this.el.getAttribute('class') || '').split(/\s+/).filter(Boolean); }
  contains(n) { return this.names.includes(n); }
  add(...ns) { this.el.setAttribute('class', [...new Set([...this.names, ...ns])].join(' ')); }
  remove(...ns) { this.el.setAttribute('class', this.names.filter(x => !ns.includes(x)).join(' ')); }
  toggle(n, force) {
    const on = force === undefined ? !this.contains(n) : !!force;
    if (on) this.add(n); else this.remove(n);
    return on;
  }
}

class FakeStyle {
  constructor() { this.props = {}; }
  setProperty(name, value) { this.props[name] = String(value); }
  removeProperty(name) { delete this.props[name]; }
  getPropertyValue(name) { return this.props[name] ?? ''; }
}

class FakeElement extends FakeTarget {
  constructor(doc, tag) {
    super();
    this.ownerDocument = doc;
    this.tagName = tag.toUpperCase();
    this.nodeType = 1;
    this.attributes = new Map();
    this.children = [];
    this.parentNode = null;
    this.classList = new FakeClassList(this);
    this.style = new FakeStyle();
    this.text = '';
    this.innerHTML = '';
    this.value = '';
    this.disabled = false;
    this.computed = {};  // what getComputedStyle reports for this element
    this.rect = { left: 0, top: 0, width: 100, height: 30 };
  }
  get id() { return this.getAttribute('id') || ''; }
  set id(v) { this.setAttribute('id', v); }
  get className() { return this.getAttribute('class') || ''; }
  set className(v) { this.setAttribute('class', v); }
  get hidden() { return this.hasAttribute('hidden'); }
  set hidden(v) { if (v) this.setAttribute('hidden', ''); else this.removeAttribute('hidden'); }
  get title() { return this.getAttribute('title') || ''; }
  set title(v) { this.setAttribute('title', v); }
  get textContent() { return this.text + this.children.map(c => c.textContent).join(''); }
  set textContent(v) { this.text = String(v); this.children = []; }
  get firstChild() { return this.children[0] ?? null; }
  getAttribute(n) { return this.attributes.has(n) ? this.attributes.get(n) : null; }
  setAttribute(n, v) { this.attributes.set(n, String(v)); }
  removeAttribute(n) { this.attributes.delete(n); }
  hasAttribute(n) { return this.attributes.has(n); }
  appendChild(child) { return this.insertBefore(child, null); }
  insertBefore(child, ref) {
    if (child.parentNode) child.remove();
    const at = ref ? this.children.indexOf(ref) : -1;
    if (at < 0) this.children.push(child); else this.children.splice(at, 0, child);
    child.parentNode = this;
    return child;
  }
  remove() {
    if (!this.parentNode) return;
    this.parentNode.children = this.parentNode.children.filter(c => c !== this);
    this.parentNode = null;
  }
  *descendants() {
    for (const c of this.children) {
      yield c;
      yield* c.descendants();
    }
  }
  querySelectorAll(sel) { return [...this.descendants()].filter(e => matches(e, sel)); }
  querySelector(sel) { return this.querySelectorAll(sel)[0] ?? null; }
  closest(sel) {
    for (let n = this; n && n.nodeType === 1; n = n.parentNode) if (matches(n, sel)) return n;
    return null;
  }
  focus() { this.ownerDocument.activeElement = this; }
  select() {}
  getBoundingClientRect() { return { ...this.rect, right: this.rect.left + this.rect.width, bottom: this.rect.top + this.rect.height }; }
  click() { dispatch(this, new FakeEvent('click', { bubbles: true, detail: 1, clientX: 5, clientY: 5, button: 0 })); }
}

// Capture from the window down to the target, then bubble back up.
function dispatch(target, event) {
  const doc = target.ownerDocument;
  const chain = [];
  for (let n = target.parentNode; n && n.nodeType === 1; n = n.parentNode) chain.unshift(n);
  const path = [doc.defaultView, doc, ...chain];
  event.target = target;
  for (const node of path) {
    node.invoke(event, 'capture');
    if (event.stopped) return !event.defaultPrevented;
  }
  target.invoke(event, 'target');
  if (event.stopped || !event.bubbles) return !event.defaultPrevented;
  for (const node of path.reverse()) {
    node.invoke(event, 'bubble');
    if (event.stopped) break;
  }
  return !event.defaultPrevented;
}

class FakeDocument extends FakeTarget {
  constructor(win) {
    super();
    this.defaultView = win;
    this.nodeType = 9;
    this.readyState = 'loading';
    this.title = '';
    this.documentElement = new FakeElement(this, 'html');
    this.head = new FakeElement(this, 'head');
    this.body = null;
    this.documentElement.appendChild(this.head);
    this.activeElement = null;
  }
  createElement(tag) { return new FakeElement(this, tag); }
  createEvent() { return new FakeEvent(''); }
  querySelectorAll(sel) { return this.documentElement.querySelectorAll(sel); }
  querySelector(sel) { return this.documentElement.querySelector(sel); }
  getElementById(id) { return this.querySelector('#' + id); }
}

// Builds an element tree from a compact description:
// ['header', {class: 'tb'}, ['span', {class: 'title'}, 'text'], ...]
export function build(doc, shape) {
  if (typeof shape === 'string') return null;
  const [tag, attrs = {}, ...kids] = shape;
  const el = doc.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  for (const kid of kids) {
    if (typeof kid === 'string') el.text += kid;
    else el.appendChild(build(doc, kid));
  }
  return el;
}

export class FakeStorage {
  constructor(entries = {}) { this.map = new Map(Object.entries(entries)); this.broken = false; }
  check() { if (this.broken) throw new Error('SecurityError'); }
  getItem(k) { this.check(); return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.check(); this.map.set(k, String(v)); }
  removeItem(k) { this.check(); this.map.delete(k); }
}

// Creates a window, optionally runs a setup function on it, then runs the
// bridge script in it. Options: exeName, launchArgs, storage (entries),
// storageBroken, noWebview, presetToolHost, withAdditionalObjects.
export function createWindow(options = {}) {
  const sent = [];
  const timers = [];
  let clock = 1_000_000;
  let timerSeq = 0;

  const win = new FakeTarget();
  const doc = new FakeDocument(win);
  const hostListeners = [];
  const webview = {
    postMessage(message) { sent.push(message); },
    addEventListener(type, fn) { if (type === 'message') hostListeners.push(fn); },
  };
  if (options.withAdditionalObjects) {
    webview.postMessageWithAdditionalObjects = (message, objects) => sent.push({ message, objects });
  }
  const storage = new FakeStorage(options.storage);
  storage.broken = !!options.storageBroken;

  Object.assign(win, {
    document: doc,
    chrome: options.noWebview ? undefined : { webview },
    Date: { now: () => clock },
    setTimeout(fn, ms = 0) {
      const t = { id: ++timerSeq, due: clock + Math.max(0, Number(ms) || 0), fn };
      timers.push(t);
      return t.id;
    },
    clearTimeout(id) {
      const i = timers.findIndex(t => t.id === id);
      if (i >= 0) timers.splice(i, 1);
    },
    requestAnimationFrame(fn) { return win.setTimeout(fn, 16); },
    matchMedia: query => ({ matches: query === '(pointer: fine)' ? true : !!options.reducedMotion }),
    getComputedStyle: el => ({
      backgroundColor: el.computed.backgroundColor ?? '',
      getPropertyValue: name => el.computed[name] ?? '',
    }),
    CustomEvent: FakeEvent,
    console,
  });
  Object.defineProperty(win, 'localStorage', { get() { storage.check(); return storage; } });
  win.window = win;
  if (options.exeName !== undefined) win.__toolExeName = options.exeName;
  if (options.launchArgs !== undefined) win.__toolLaunchArgs = options.launchArgs;
  if (options.presetToolHost) win.toolHost = options.presetToolHost;
  if (options.setup) options.setup(win, doc);

  vm.createContext(win);
  vm.runInContext(BRIDGE_SOURCE, win, { filename: 'bridge.js' });

  const env = {
    win, doc, sent, storage,
    // Texts posted as strings, and JSON requests parsed.
    strings: () => sent.filter(m => typeof m === 'string' && !m.startsWith('{')),
    requests: () => sent.filter(m => typeof m === 'string' && m.startsWith('{')).map(m => JSON.parse(m)),
    hostSends(data) { for (const fn of hostListeners) fn({ data }); },
    // Runs every timer due within ms, in time order, moving the clock.
    advance(ms) {
      const end = clock + ms;
      for (;;) {
        timers.sort((a, b) => a.due - b.due || a.id - b.id);
        const next = timers[0];
        if (!next || next.due > end) break;
        timers.shift();
        clock = Math.max(clock, next.due);
        next.fn();
      }
      clock = end;
    },
    setClock(t) { clock = t; },
    now: () => clock,
    // Finishes loading: the body (from a shape description), DOMContentLoaded, load.
    load(bodyShape = ['body', {}]) {
      doc.body = build(doc, bodyShape);
      doc.documentElement.appendChild(doc.body);
      doc.readyState = 'interactive';
      doc.dispatchEvent(new FakeEvent('DOMContentLoaded'));
      doc.readyState = 'complete';
      win.dispatchEvent(new FakeEvent('load'));
    },
    press(target, { x = 10, y = 10, button = 0 } = {}) {
      return dispatch(target, new FakeEvent('mousedown', { bubbles: true, clientX: x, clientY: y, button }));
    },
    key(key, extra = {}) {
      const target = doc.activeElement ?? doc.body;
      return dispatch(target, new FakeEvent('keydown', { bubbles: true, key, ...extra }));
    },
    event: (type, init) => new FakeEvent(type, init),
    dispatch,
  };
  return env;
}

// Lets pending promise callbacks run.
export const settle = () => new Promise(resolve => setImmediate(resolve));
