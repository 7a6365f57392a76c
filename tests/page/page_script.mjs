// Loads the lock query page's scripts into a Node VM context: either the
// pure helpers (page/helpers.js) on their own, or every script the page
// names, over a small stand-in document and a scripted host, for behaviour
// tests. The scripts are classic scripts sharing one global scope, loaded
// in the order page/index.html gives: the build joins the same files in
// that order into the page's one script block (host/gtk/join_files.cmake).
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
export const pageFile = process.env.QUARROW_PAGE || path.join(here, '..', '..', 'page', 'index.html');
export const pageDir = path.dirname(pageFile);

// The script files page/index.html loads, in its order.
export function pageScriptNames() {
  const html = readFileSync(pageFile, 'utf8');
  return [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map(m => m[1]);
}

// A part the build makes (the English dictionary, from po/en.po) is found
// in QUARROW_PAGE_GENERATED, as the join finds it in its GENERATED_DIR.
export function partPath(name) {
  const own = path.join(pageDir, name);
  const generated = process.env.QUARROW_PAGE_GENERATED;
  return existsSync(own) || !generated ? own : path.join(generated, name);
}

function runScript(context, name) {
  const file = partPath(name);
  vm.runInContext(readFileSync(file, 'utf8'), context, { filename: file });
}

// The pure helpers in a fresh context. Top-level let/const/function names
// are reachable through ctx.run('name').
// The helpers' texts go through tr(), so the dictionary and i18n.js come
// first; `language` is what the host would say ("en", or none for Chinese).
export function loadPure({ language } = {}) {
  const global = { __toolLanguage: language };
  global.window = global;
  const context = vm.createContext(global);
  for (const name of ['page_dictionary.js', 'i18n.js', 'helpers.js', 'table_model.js']) runScript(context, name);
  return { run: code => vm.runInContext(code, context) };
}

// A minimal element: enough of the DOM for the page's script.
class FakeElement {
  constructor(tag, id = '') {
    this.tagName = tag.toUpperCase();
    this.id = id;
    this.children = [];
    this.listeners = {};
    this.style = {};
    this.value = '';
    this.checked = false;
    this.disabled = false;
    this.hidden = false;
    this.title = '';
    this.type = '';
    this.className = '';
    this.ownText = '';
    this.attributes = {};
    const el = this;
    this.classList = {
      add: c => { if (!el.classList.contains(c)) el.className = (el.className + ' ' + c).trim(); },
      remove: c => { el.className = el.className.split(/\s+/).filter(x => x && x !== c).join(' '); },
      contains: c => el.className.split(/\s+/).includes(c),
      toggle: (c, on) => {
        const want = on === undefined ? !el.classList.contains(c) : !!on;
        if (want) el.classList.add(c); else el.classList.remove(c);
        return want;
      },
    };
  }
  get textContent() {
    return this.children.length ? this.children.map(c => c.textContent).join('') : this.ownText;
  }
  set textContent(v) {
    this.children = [];
    this.ownText = String(v);
  }
  appendChild(child) {
    if (child.tagName === '#FRAGMENT') {
      this.children.push(...child.children);
      child.children = [];
    } else {
      this.children.push(child);
    }
    return child;
  }
  addEventListener(type, fn) {
    (this.listeners[type] ||= []).push(fn);
  }
  dispatch(type, init = {}) {
    const ev = { type, target: this, button: 0, key: '', isComposing: false, preventDefault() {}, stopPropagation() {}, ...init };
    for (const fn of this.listeners[type] || []) fn(ev);
  }
  setAttribute(n, v) { this.attributes[n] = String(v); }
  getAttribute(n) { return n in this.attributes ? this.attributes[n] : null; }
  querySelector() { return null; }
  querySelectorAll() { return []; }
  focus() {}
  closest() { return null; }
}

// A host that answers every --ui command through `answer(cmd, opts)`, which
// returns the reply object ({code, out}) or a promise of it. Every command
// text and option set is recorded in `sent`.
export function scriptedHost(answer) {
  const sent = [];
  const clipboard = [];
  const host = {
    run(args, opts) {
      sent.push({ args, opts });
      return Promise.resolve(answer(args.replace(/^--ui /, ''), opts));
    },
    clipboardWrite(text) {
      clipboard.push(text);
      return Promise.resolve({ type: 'clipboard', ok: true, text: '' });
    },
    onDrop(cb) { host.drop = cb; },
    onLaunch(cb) { host.launch = cb; },
    pickMulti() { return Promise.resolve({ cancel: true, path: '', paths: [] }); },
    pickFolder() { return Promise.resolve({ cancel: true, path: '', paths: [] }); },
    minimize() {}, maximize() {}, close() {}, drag() {},
  };
  return { host, sent, clipboard };
}

export function reply(obj) {
  return { code: obj.ok ? 0 : 1, out: typeof obj === 'string' ? obj : JSON.stringify(obj) };
}

// Runs the whole page script. `confirmAnswers` feeds uiConfirm in order.
export function loadPage({ host, confirmAnswers = [], posted = [], language } = {}) {
  const answers = [...confirmAnswers];
  const elements = new Map();
  const byId = id => {
    if (!elements.has(id)) elements.set(id, new FakeElement('div', id));
    return elements.get(id);
  };
  byId('timeout').value = '8000';
  // The header cells, as index.html has them.
  const html = readFileSync(pageFile, 'utf8');
  const heads = html.match(/<tr id="heads">(.*?)<\/tr>/)[1];
  for (const m of heads.matchAll(/<th>([^<]*)<\/th>/g)) {
    const th = new FakeElement('th');
    th.textContent = m[1];
    byId('heads').children.push(th);
  }
  byId('empty').textContent = '拖入文件/目录/卷，或点击“文件…/目录…/卷…”添加后点击“查询”';
  const body = new FakeElement('body');
  const documentListeners = {};
  const document = {
    body,
    getElementById: byId,
    querySelector: () => null,
    querySelectorAll: () => [],
    createElement: tag => new FakeElement(tag),
    createDocumentFragment: () => new FakeElement('#fragment'),
    addEventListener: (type, fn) => { (documentListeners[type] ||= []).push(fn); },
  };
  const confirms = [];
  const confirmButtons = [];  // the confirming button's text of each question (undefined: the default)
  const window = {
    __toolLanguage: language,
    document,
    setTimeout,
    clearTimeout,
    toolHost: host,
    chrome: host ? { webview: { postMessage: m => posted.push(m) } } : undefined,
    uiConfirm: (text, title, okText) => {
      confirms.push(text);
      confirmButtons.push(okText);
      return Promise.resolve(answers.length ? answers.shift() : false);
    },
  };
  window.window = window;
  const context = vm.createContext(window);
  for (const name of pageScriptNames()) runScript(context, name);
  return {
    $: byId,
    confirms,
    confirmButtons,
    run: code => vm.runInContext(code, context),
    window,
  };
}

// Lets pending promise callbacks and timers run.
export function settle() {
  return new Promise(resolve => setTimeout(resolve, 0));
}
