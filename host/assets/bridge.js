// Bridge script: installs window.toolHost in every page.
//
// The host injects this file into every document before the page's own
// scripts run. It is the page's only way to the host: requests travel as
// JSON texts through chrome.webview.postMessage and come back as message
// events; window commands travel as bare strings. Besides the API it owns
// the theme switch, the title-bar chrome, the file-drop bridge, the in-page
// dialogs and the shared settings and about panels.
(function () {
  'use strict';

  var webview = window.chrome && window.chrome.webview;
  if (!webview || window.toolHost) return;

  var doc = document;
  var root = doc.documentElement;

  // ---------------------------------------------------------------------
  // Maker's marks shown by the shared panels.
  var MAKER = {
    mark: 'Quarrow',
    author: 'Quarrow 开发团队',
    site: '',  // no public web site yet: the about panel leaves the link out
    rights: '© Quarrow 开发团队 保留所有权利',
    description: 'Quarrow 开发团队出品的桌面小工具。'
  };

  var TIMEOUT_REPLY_TEXT = '执行超时';
  var WINPREF_TIMEOUT_MS = 2000;
  var PANEL_CLOSE_DELAY_MS = 180;
  var PANEL_FOCUS_DELAY_MS = 40;

  // ---------------------------------------------------------------------
  // Small guarded helpers: nothing the host or storage does may break the
  // page.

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

  // ---------------------------------------------------------------------
  // Theme

  var theme = root.getAttribute('data-theme') === 'light' ? 'light' : 'dark';

  function sendTheme() {
    post('__theme:' + theme);
  }

  function restoreTheme() {
    var stored = storageRead(THEME_KEY);
    if (!stored.ok) return;
    theme = stored.value === 'light' ? 'light' : 'dark';
    root.setAttribute('data-theme', theme);
    sendTheme();
  }

  function drawThemeButton(button) {
    var label = theme === 'dark' ? '切换浅色模式' : '切换深色模式';
    button.innerHTML = theme === 'dark' ? ICONS.sun : ICONS.moon;
    button.title = label;
    button.setAttribute('aria-label', label);
  }

  function setTheme(next) {
    theme = next === 'light' ? 'light' : 'dark';
    storageWrite(THEME_KEY, theme);
    root.setAttribute('data-theme', theme);
    sendTheme();
    var buttons = doc.querySelectorAll('.theme-toggle');
    for (var i = 0; i < buttons.length; i++) drawThemeButton(buttons[i]);
    applyTextColour();
  }

  function ensureThemeButton() {
    var bar = doc.querySelector('.tb');
    if (!bar || bar.querySelector('.theme-toggle')) return;
    var minimise = bar.querySelector('.wb[data-act="min"]');
    if (!minimise) return;
    var button = make('button', 'theme-toggle', { type: 'button', 'data-act': 'theme' });
    drawThemeButton(button);
    button.addEventListener('click', function () {
      setTheme(theme === 'dark' ? 'light' : 'dark');
    });
    minimise.parentNode.insertBefore(button, minimise);
  }

  function installThemeButton() {
    ensureThemeButton();
    sendTheme();
  }

  // ---------------------------------------------------------------------
  // Requests and host messages

  var counter = 0;
  var pending = Object.create(null);
  var relaunchIds = [];

  function complete(id, message) {
    var entry = pending[id];
    if (!entry) return false;
    delete pending[id];
    if (entry.timer) clearTimeout(entry.timer);
    entry.resolve(message);
    return true;
  }

  // Sends one JSON request; build gets the new id and returns the message
  // object with its keys in wire order.
  function request(prefix, build, timeoutMs) {
    counter += 1;
    var id = prefix + counter;
    var message = build(id);
    return new Promise(function (resolve) {
      var entry = { resolve: resolve, timer: 0 };
      pending[id] = entry;
      var limit = Number(timeoutMs);
      if (limit > 0) {
        entry.timer = setTimeout(function () {
          if (pending[id] !== entry) return;
          delete pending[id];
          resolve({ code: -3, out: TIMEOUT_REPLY_TEXT, timeout: true });
        }, limit);
      }
      postJson(message);
    });
  }

  function option(opts, name) {
    return opts && typeof opts === 'object' ? opts[name] : undefined;
  }

  function timeoutOption(opts) {
    var value = Number(option(opts, 'timeoutMs'));
    return isFinite(value) && value > 0 ? Math.floor(value) : 0;
  }

  function runRequest(args, opts) {
    var timeoutMs = timeoutOption(opts);
    return request('h', function (id) {
      return {
        type: 'run',
        id: id,
        args: text(args),
        lane: text(option(opts, 'lane')) || 'control',
        timeoutMs: timeoutMs
      };
    }, timeoutMs);
  }

  function pickRequest(opts, mode) {
    return request('p', function (id) {
      return {
        type: 'pick',
        id: id,
        mode: mode || text(option(opts, 'mode')) || 'open',
        filter: text(option(opts, 'filter')),
        title: text(option(opts, 'title')),
        defaultName: text(option(opts, 'defaultName'))
      };
    }, option(opts, 'timeoutMs'));
  }

  function onHostMessage(event) {
    var message = event ? event.data : null;
    // String notices from the host (such as "__hostShown") carry no type.
    if (!message || typeof message !== 'object') return;
    var type = typeof message.type === 'string' ? message.type : '';
    if (!type) return;
    var id = message.id === undefined || message.id === null ? '' : String(message.id);

    if (type === 'result' || type === 'pick' || type === 'clipboard' || type === 'action') {
      if (id && complete(id, message)) return;
      // The host answers a relaunch under a fixed id; it belongs to every
      // relaunch the page is still waiting for.
      if (type === 'action' && id === 'relaunchAdmin' && relaunchIds.length) {
        var waiting = relaunchIds;
        relaunchIds = [];
        waiting.forEach(function (waitingId) { complete(waitingId, message); });
        return;
      }
    }
    if (type === 'drop') {
      fire(window, 'toolhost:drop', Array.isArray(message.paths) ? message.paths.slice() : []);
      return;
    }
    if (type === 'launch') {
      window.__toolLaunchArgs = text(message.args);
      fire(doc, 'toolhost:launch', window.__toolLaunchArgs);
      fire(window, 'toolhost:launch', window.__toolLaunchArgs);
      return;
    }
    if (type === 'event' || type === 'native' || !id) {
      fire(window, 'toolhost:event', message);
    }
    // Anything else (a reply nobody waits for any more) is dropped.
  }

  // ---------------------------------------------------------------------
  // File drops from the page

  function carriesFiles(transfer) {
    if (!transfer) return false;
    var types = transfer.types;
    if (types) {
      for (var i = 0; i < types.length; i++) {
        if (types[i] === 'Files') return true;
      }
    }
    return !!(transfer.files && transfer.files.length);
  }

  function installDropBridge() {
    window.addEventListener('dragover', function (e) {
      if (!carriesFiles(e.dataTransfer)) return;
      e.preventDefault();
      try {
        e.dataTransfer.dropEffect = 'copy';
      } catch (err) { /* read-only in some engines */ }
    }, true);
    window.addEventListener('drop', function (e) {
      var transfer = e.dataTransfer;
      if (!carriesFiles(transfer)) return;
      e.preventDefault();
      e.stopPropagation();
      var files = transfer.files;
      if (!files || !files.length || typeof webview.postMessageWithAdditionalObjects !== 'function') return;
      try {
        webview.postMessageWithAdditionalObjects({ type: 'dropFiles' }, files);
      } catch (err) { /* nothing to tell */ }
    }, true);
  }

  // ---------------------------------------------------------------------
  // Window chrome

  var NOT_FOR_DRAG = 'button, a, input, select, textarea, [data-act]';
  var NOT_FOR_DOUBLE_CLICK = 'button, a, input, select, textarea, label, [data-act], [role="button"]';
  var DOUBLE_CLICK_MS = 500;
  var DOUBLE_CLICK_PX = 5;
  var lastTitlePress = null;

  function installTitleDoubleClick() {
    doc.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      var bar = closest(e.target, '.tb');
      if (!bar || closest(e.target, NOT_FOR_DOUBLE_CLICK)) {
        lastTitlePress = null;
        return;
      }
      var now = Date.now();
      var previous = lastTitlePress;
      if (previous && now - previous.time <= DOUBLE_CLICK_MS &&
          Math.abs(e.clientX - previous.x) <= DOUBLE_CLICK_PX &&
          Math.abs(e.clientY - previous.y) <= DOUBLE_CLICK_PX) {
        lastTitlePress = null;
        e.stopImmediatePropagation();
        e.stopPropagation();
        e.preventDefault();
        post('max');
        return;
      }
      lastTitlePress = { time: now, x: e.clientX, y: e.clientY };
    }, true);
  }

  function bindToolWindow(opts) {
    ensureThemeButton();
    if (!pageHasOwnPanels()) ensureSharedChrome();
    var bars = doc.querySelectorAll('.tb');
    for (var i = 0; i < bars.length; i++) {
      var bar = bars[i];
      if (bar.__toolDragBound) continue;
      bar.__toolDragBound = true;
      bar.addEventListener('mousedown', function (e) {
        if (e.button !== 0 || closest(e.target, NOT_FOR_DRAG)) return;
        post('drag');
      });
    }
    if (opts && opts.buttons) {
      var buttons = doc.querySelectorAll('.wb[data-act]');
      for (var j = 0; j < buttons.length; j++) {
        var button = buttons[j];
        if (button.__toolActBound) continue;
        button.__toolActBound = true;
        button.addEventListener('click', function () {
          var act = this.getAttribute('data-act');
          if (act === 'min' || act === 'max' || act === 'close') post(act);
        });
      }
    }
  }

  // ---------------------------------------------------------------------
  // Dialogs: uiAlert, uiConfirm, uiPrompt

  var DIALOG_CSS = [
    '.ui-mask{position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;',
    'justify-content:center;background:rgba(0,0,0,.48);opacity:0;transition:opacity .16s ease;}',
    '.ui-mask.show{opacity:1;}',
    '.ui-box{width:min(440px,calc(100vw - 48px));box-sizing:border-box;padding:18px 18px 14px;',
    'border-radius:var(--r-lg,14px);background:var(--panel,#1E2025);color:var(--text,#F5F7FB);',
    'border:1px solid var(--line-2,#383D47);box-shadow:0 24px 64px rgba(0,0,0,.45),0 2px 8px rgba(0,0,0,.25);',
    'font:13px/1.55 var(--font,sans-serif);transform:translateY(8px) scale(.98);',
    'transition:transform .18s cubic-bezier(.2,.8,.2,1);user-select:text;}',
    '.ui-mask.show .ui-box{transform:none;}',
    '.ui-title{font-size:14px;font-weight:600;margin:0 0 8px;}',
    '.ui-text{white-space:pre-wrap;word-break:break-word;max-height:50vh;overflow:auto;color:var(--text-2,#C7CFDB);}',
    '.ui-input{display:block;width:100%;box-sizing:border-box;margin:12px 0 0;height:32px;padding:0 10px;',
    'border-radius:var(--r-sm,7px);border:1px solid var(--line-2,#383D47);background:var(--bg-2,#191B1F);',
    'color:var(--text,#F5F7FB);font:inherit;outline:none;}',
    '.ui-input:focus{border-color:var(--accent,#4C8DFF);box-shadow:0 0 0 3px var(--accent-dim,rgba(76,141,255,.13));}',
    '.ui-actions{display:flex;justify-content:flex-end;gap:8px;margin-top:16px;}',
    '.ui-btn{min-width:76px;height:32px;padding:0 14px;border-radius:var(--r-sm,7px);font:inherit;cursor:pointer;',
    'border:1px solid var(--line-2,#383D47);background:var(--card,#22252B);color:var(--text,#F5F7FB);}',
    '.ui-btn:hover{background:var(--card-hover,#272B32);}',
    '.ui-btn:focus-visible{outline:2px solid var(--accent,#4C8DFF);outline-offset:2px;}',
    '.ui-btn.ui-ok{border-color:transparent;color:#fff;',
    'background:linear-gradient(180deg,var(--accent-2,#6FA3FF),var(--accent,#4C8DFF));}',
    '.ui-btn.ui-ok:hover{filter:brightness(1.06);}',
    '.ui-mask[hidden],[hidden].ui-title,[hidden].ui-input,[hidden].ui-btn{display:none;}'
  ].join('');

  var dialogParts = null;
  var dialogQueue = Promise.resolve();

  function buildDialog() {
    if (dialogParts) return dialogParts;
    var style = make('style', '', { 'data-toolui': 'dialog' });
    style.textContent = DIALOG_CSS;
    (doc.head || root).appendChild(style);

    var mask = make('div', 'ui-mask', { hidden: '' });
    var box = make('div', 'ui-box', { role: 'dialog', 'aria-modal': 'true' });
    var title = make('div', 'ui-title');
    var body = make('div', 'ui-text');
    var input = make('input', 'ui-input', { type: 'text', spellcheck: 'false', autocomplete: 'off' });
    var actions = make('div', 'ui-actions');
    var cancel = make('button', 'ui-btn ui-cancel', { type: 'button' });
    var ok = make('button', 'ui-btn ui-ok', { type: 'button' });
    cancel.textContent = '取消';
    ok.textContent = '确定';
    actions.appendChild(cancel);
    actions.appendChild(ok);
    box.appendChild(title);
    box.appendChild(body);
    box.appendChild(input);
    box.appendChild(actions);
    mask.appendChild(box);
    doc.body.appendChild(mask);
    window.__uiLayer = mask;
    dialogParts = { mask: mask, box: box, title: title, body: body, input: input, cancel: cancel, ok: ok };
    return dialogParts;
  }

  // Shows one dialog and resolves with its value; kind is alert, confirm
  // or prompt.
  function showDialog(kind, message, title, value, okText) {
    return new Promise(function (resolve) {
      onReady(function () {
        if (!doc.body) {
          resolve(kind === 'prompt' ? null : kind === 'alert');
          return;
        }
        var d = buildDialog();
        var before = doc.activeElement;
        var done = false;

        d.title.textContent = text(title);
        d.title.hidden = !title;
        d.body.textContent = text(message);
        d.input.hidden = kind !== 'prompt';
        d.input.value = kind === 'prompt' ? text(value) : '';
        d.cancel.hidden = kind === 'alert';
        d.ok.textContent = kind === 'confirm' && okText ? text(okText) : '确定';
        d.box.setAttribute('aria-label', text(title) || text(message).slice(0, 40));

        function finish(confirmed) {
          if (done) return;
          done = true;
          d.mask.removeEventListener('mousedown', onBackdrop);
          doc.removeEventListener('keydown', onKey, true);
          d.ok.removeEventListener('click', onOk);
          d.cancel.removeEventListener('click', onCancel);
          d.mask.classList.remove('show');
          d.mask.hidden = true;
          if (before && typeof before.focus === 'function') {
            try { before.focus(); } catch (e) { /* element gone */ }
          }
          if (kind === 'prompt') resolve(confirmed ? d.input.value : null);
          else if (kind === 'confirm') resolve(!!confirmed);
          else resolve(undefined);
        }
        function onOk() { finish(true); }
        function onCancel() { finish(kind === 'alert'); }
        function onBackdrop(e) {
          if (e.target === d.mask) finish(kind === 'alert');
        }
        function onKey(e) {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            finish(kind === 'alert');
          } else if (e.key === 'Enter' && !e.isComposing) {
            if (kind === 'prompt' && doc.activeElement !== d.input) return;
            if (doc.activeElement === d.cancel) return;
            e.preventDefault();
            e.stopPropagation();
            finish(true);
          } else if (e.key === 'Tab') {
            var stops = [d.input, d.cancel, d.ok].filter(function (el) { return !el.hidden; });
            var at = stops.indexOf(doc.activeElement);
            e.preventDefault();
            var next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
            stops[next].focus();
          }
        }

        d.mask.addEventListener('mousedown', onBackdrop);
        doc.addEventListener('keydown', onKey, true);
        d.ok.addEventListener('click', onOk);
        d.cancel.addEventListener('click', onCancel);
        d.mask.hidden = false;
        requestFrame(function () {
          if (!done) d.mask.classList.add('show');
        });
        if (kind === 'prompt') {
          d.input.focus();
          if (typeof d.input.select === 'function') d.input.select();
        } else {
          d.ok.focus();
        }
      });
    });
  }

  // One dialog at a time: a second call waits for the first to close.
  function queueDialog(kind, message, title, value, okText) {
    var result = dialogQueue.then(function () {
      return showDialog(kind, message, title, value, okText);
    });
    dialogQueue = result.then(function () {}, function () {});
    return result;
  }

  function requestFrame(fn) {
    if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(fn);
    else setTimeout(fn, 16);
  }

  // ---------------------------------------------------------------------
  // Settings stored per tool

  var TEXT_SIZES = ['small', 'normal', 'large', 'larger', 'largest'];
  var TEXT_SIZE_LABELS = ['小', '标准', '大', '更大', '最大'];
  var COLOUR = /^#[0-9a-fA-F]{6}$/;
  var THEME_TEXT = { light: '#1c2430', dark: '#f5f7fb' };

  var settings = {
    textSize: 'normal',
    textColorDark: '',
    textColorLight: '',
    motion: true,
    saveSize: true,
    savePos: true
  };

  function loadSettings() {
    var stored = storageRead(UI_KEY);
    if (!stored.ok || !stored.value) return;
    var value;
    try {
      value = JSON.parse(stored.value);
    } catch (e) {
      return;
    }
    if (!value || typeof value !== 'object') return;
    if (TEXT_SIZES.indexOf(value.textSize) >= 0) settings.textSize = value.textSize;
    ['textColorDark', 'textColorLight'].forEach(function (name) {
      var colour = value[name];
      if (colour === '' || (typeof colour === 'string' && COLOUR.test(colour))) settings[name] = colour;
    });
    ['motion', 'saveSize', 'savePos'].forEach(function (name) {
      if (typeof value[name] === 'boolean') settings[name] = value[name];
    });
  }

  function saveSettings() {
    storageWrite(UI_KEY, JSON.stringify(settings));
  }

  function applyRootSettings() {
    root.setAttribute('data-tool-text', settings.textSize);
    root.setAttribute('data-tool-motion', settings.motion ? 'on' : 'off');
  }

  function customTextColour() {
    return theme === 'light' ? settings.textColorLight : settings.textColorDark;
  }

  function rgba(hex, alpha) {
    var n = parseInt(hex.slice(1), 16);
    return 'rgba(' + ((n >> 16) & 255) + ',' + ((n >> 8) & 255) + ',' + (n & 255) + ',' + alpha + ')';
  }

  function themeTextColour() {
    var value = '';
    try {
      value = String(window.getComputedStyle(root).getPropertyValue('--text') || '').trim();
    } catch (e) { /* no style information */ }
    return COLOUR.test(value) ? value.toLowerCase() : THEME_TEXT[theme];
  }

  // The custom colour goes onto the content, not the root, so the title
  // bar keeps the theme's colours.
  function applyTextColour() {
    var colour = customTextColour();
    var targets = [doc.querySelector('main'), doc.querySelector('footer'),
      panels.settings && panels.settings.box, panels.about && panels.about.box];
    targets.forEach(function (el) {
      if (!el || !el.style) return;
      if (colour) {
        el.style.setProperty('--text', colour);
        el.style.setProperty('--text-2', rgba(colour, 0.8));
        el.style.setProperty('--text-3', rgba(colour, 0.62));
      } else {
        el.style.removeProperty('--text');
        el.style.removeProperty('--text-2');
        el.style.removeProperty('--text-3');
      }
    });
    refreshSettingsPanel();
  }

  function applySettings() {
    applyRootSettings();
    applyTextColour();
  }

  function motionAllowed() {
    return settings.motion && !reducedMotionWanted();
  }

  // ---------------------------------------------------------------------
  // Shared panels: settings and about

  var panels = { settings: null, about: null };
  var panelsBooted = false;
  var winPrefsInFlight = false;

  function pageHasOwnPanels() {
    return !!(doc.getElementById('settingsMask') && doc.getElementById('aboutMask'));
  }

  function ensureBrand() {
    var bar = doc.querySelector('.tb');
    if (!bar || bar.querySelector('.title-brand')) return;
    var title = bar.querySelector('.title') || doc.getElementById('tbTitle');
    if (!title || !title.parentNode) return;
    var wrap = make('span', 'title-wrap');
    title.parentNode.insertBefore(wrap, title);
    wrap.appendChild(title);
    var brand = make('span', 'title-brand');
    brand.textContent = MAKER.mark;
    wrap.appendChild(brand);
  }

  function ensurePanelButtons() {
    var bar = doc.querySelector('.tb');
    if (!bar) return;
    var anchor = bar.querySelector('.theme-toggle') || bar.querySelector('.wb[data-act="min"]');
    if (!anchor || !anchor.parentNode) return;
    var about = bar.querySelector('.toolui-about-toggle');
    if (!about) {
      about = make('button', 'toolui-about-toggle', { type: 'button', title: '关于', 'aria-label': '关于' });
      about.innerHTML = ICONS.info;
      about.addEventListener('click', function (e) {
        togglePanel('about', e, this);
      });
      anchor.parentNode.insertBefore(about, anchor);
    }
    if (!bar.querySelector('.toolui-settings-toggle')) {
      var gear = make('button', 'toolui-settings-toggle', { type: 'button', title: '界面设置', 'aria-label': '界面设置' });
      gear.innerHTML = ICONS.gear;
      gear.addEventListener('click', function (e) {
        togglePanel('settings', e, this);
      });
      about.parentNode.insertBefore(gear, about);
    }
  }

  function ensureSharedChrome() {
    ensureBrand();
    ensurePanelButtons();
  }

  function panelShell(id, titleText, boxClass) {
    var mask = make('div', 'toolui-mask', { id: id, hidden: '' });
    var box = make('div', 'toolui-box ' + boxClass, { role: 'dialog', 'aria-modal': 'true', 'aria-label': titleText });
    var head = make('div', 'toolui-head');
    var title = make('div', 'toolui-title');
    title.textContent = titleText;
    var close = make('button', 'toolui-close', { type: 'button', title: '关闭', 'aria-label': '关闭' });
    close.innerHTML = ICONS.close;
    head.appendChild(title);
    head.appendChild(close);
    box.appendChild(head);
    mask.appendChild(box);
    return { mask: mask, box: box, close: close, open: false, closeTimer: 0, returnFocus: null };
  }

  function switchControl(onChange) {
    var button = make('button', 'toolui-switch', { type: 'button', role: 'switch', 'aria-checked': 'false' });
    button.appendChild(make('span', 'toolui-knob'));
    button.addEventListener('click', function () {
      var next = button.getAttribute('aria-checked') !== 'true';
      button.setAttribute('aria-checked', next ? 'true' : 'false');
      onChange(next);
    });
    return button;
  }

  function settingsRow(label, note, control) {
    var row = make('div', 'toolui-row');
    var words = make('div', 'toolui-row-text');
    var name = make('div', 'toolui-row-label');
    name.textContent = label;
    var hint = make('div', 'toolui-row-note');
    hint.textContent = note;
    words.appendChild(name);
    words.appendChild(hint);
    row.appendChild(words);
    var holder = make('div', 'toolui-row-control');
    holder.appendChild(control);
    row.appendChild(holder);
    return { row: row, note: hint };
  }

  function buildSettingsPanel() {
    var p = panelShell('tooluiSettingsMask', '界面设置', 'toolui-settings-box');
    var list = make('div', 'toolui-rows');

    var segments = make('div', 'toolui-seg', { role: 'group', 'aria-label': '文字大小' });
    p.sizeButtons = TEXT_SIZES.map(function (size, i) {
      var b = make('button', 'toolui-seg-btn', { type: 'button', 'data-size': size });
      b.textContent = TEXT_SIZE_LABELS[i];
      b.addEventListener('click', function () {
        settings.textSize = size;
        saveSettings();
        applySettings();
      });
      segments.appendChild(b);
      return b;
    });
    list.appendChild(settingsRow('文字大小', '内容区、控件、状态栏', segments).row);

    var colourBox = make('div', 'toolui-colour');
    p.colourInput = make('input', 'toolui-colour-input', { type: 'color', value: THEME_TEXT.dark, 'aria-label': '文字颜色' });
    p.colourInput.addEventListener('input', function () {
      var value = String(p.colourInput.value || '');
      if (!COLOUR.test(value)) return;
      if (theme === 'light') settings.textColorLight = value.toLowerCase();
      else settings.textColorDark = value.toLowerCase();
      saveSettings();
      applyTextColour();
    });
    var reset = make('button', 'toolui-btn', { type: 'button' });
    reset.textContent = '恢复主题色';
    reset.addEventListener('click', function () {
      if (theme === 'light') settings.textColorLight = '';
      else settings.textColorDark = '';
      saveSettings();
      applyTextColour();
    });
    colourBox.appendChild(p.colourInput);
    colourBox.appendChild(reset);
    var colourRow = settingsRow('文字颜色', '深色/浅色分开保存', colourBox);
    p.colourNote = colourRow.note;
    list.appendChild(colourRow.row);

    p.motionSwitch = switchControl(function (on) {
      settings.motion = on;
      saveSettings();
      applySettings();
      if (!on) hideSpotlight();
    });
    list.appendChild(settingsRow('界面动效', '聚光、涟漪、按钮与弹窗动画', p.motionSwitch).row);

    p.sizeSwitch = switchControl(function (on) {
      settings.saveSize = on;
      saveSettings();
      window.toolHost.setWinPrefs(settings.saveSize, settings.savePos);
    });
    list.appendChild(settingsRow('保存窗口大小', '关闭后每次启动使用默认尺寸', p.sizeSwitch).row);

    p.posSwitch = switchControl(function (on) {
      settings.savePos = on;
      saveSettings();
      window.toolHost.setWinPrefs(settings.saveSize, settings.savePos);
    });
    list.appendChild(settingsRow('保存窗口位置', '关闭后每次启动居中显示', p.posSwitch).row);

    p.box.appendChild(list);
    var foot = make('div', 'toolui-foot');
    foot.textContent = '设置保存在本机，仅影响当前工具；窗口开关在关闭时生效。';
    p.box.appendChild(foot);
    return p;
  }

  function refreshSettingsPanel() {
    var p = panels.settings;
    if (!p) return;
    p.sizeButtons.forEach(function (b) {
      var on = b.getAttribute('data-size') === settings.textSize;
      b.classList.toggle('on', on);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
    });
    p.colourInput.value = customTextColour() || themeTextColour();
    p.colourNote.textContent = (theme === 'light' ? '浅色' : '深色') + '模式单独保存';
    p.motionSwitch.setAttribute('aria-checked', settings.motion ? 'true' : 'false');
    p.sizeSwitch.setAttribute('aria-checked', settings.saveSize ? 'true' : 'false');
    p.posSwitch.setAttribute('aria-checked', settings.savePos ? 'true' : 'false');
  }

  function readWinPrefs() {
    if (winPrefsInFlight) return;
    winPrefsInFlight = true;
    window.toolHost.getWinPrefs().then(function (reply) {
      winPrefsInFlight = false;
      if (!reply || reply.ok !== true) return;
      if (typeof reply.saveSize === 'boolean') settings.saveSize = reply.saveSize;
      if (typeof reply.savePos === 'boolean') settings.savePos = reply.savePos;
      refreshSettingsPanel();
    });
  }

  function metaContent(name) {
    var meta = doc.querySelector('meta[name="' + name + '"]');
    return meta ? text(meta.getAttribute('content')).trim() : '';
  }

  function withoutExe(name) {
    return name.replace(/\.exe$/i, '');
  }

  function pageVersion() {
    var spans = doc.querySelectorAll('footer span');
    for (var i = spans.length - 1; i >= 0; i--) {
      var words = text(spans[i].textContent).trim();
      if (/^v\d+(\.\d+){0,2}$/.test(words)) return words;
    }
    return 'v1.0';
  }

  function buildAboutPanel() {
    var p = panelShell('tooluiAboutMask', '关于', 'toolui-about-box');
    var body = make('div', 'toolui-about');
    var logo = doc.querySelector('.tb .logo');
    var source = logo ? text(logo.getAttribute('src')) : '';
    var icon = make('img', 'toolui-about-icon', { alt: '', draggable: 'false' });
    if (source && source.indexOf('{{') !== 0) {
      icon.setAttribute('src', source);
    } else {
      icon.hidden = true;
    }
    icon.addEventListener('error', function () { icon.hidden = true; });
    icon.addEventListener('click', function (e) {
      burst(e, icon, 12);
    });
    body.appendChild(icon);

    var cli = withoutExe(metaContent('tool-cli'));
    var name = make('div', 'toolui-about-name');
    name.textContent = text(doc.title).trim() || cli || '工具箱';
    body.appendChild(name);
    var ident = make('div', 'toolui-about-id');
    ident.textContent = cli;
    ident.hidden = !cli;
    body.appendChild(ident);
    var version = make('div', 'toolui-about-version');
    version.textContent = pageVersion();
    body.appendChild(version);
    var desc = make('div', 'toolui-about-desc');
    desc.textContent = metaContent('tool-desc') || MAKER.description;
    body.appendChild(desc);

    var maker = make('div', 'toolui-about-maker');
    var author = make('div', 'toolui-about-author');
    author.textContent = MAKER.author;
    maker.appendChild(author);
    if (MAKER.site) {
      var link = make('a', 'toolui-about-link', { href: MAKER.site });
      link.textContent = MAKER.site;
      link.addEventListener('click', function (e) {
        e.preventDefault();
        window.toolHost.openUrl(MAKER.site);
      });
      maker.appendChild(link);
    }
    var rights = make('div', 'toolui-about-rights');
    rights.textContent = MAKER.rights;
    maker.appendChild(rights);
    body.appendChild(maker);
    p.box.appendChild(body);
    return p;
  }

  function anyPanelOpen() {
    return (panels.settings && panels.settings.open) || (panels.about && panels.about.open) ? true : false;
  }

  function parseColour(value) {
    var m = /rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+%?))?\s*\)/.exec(text(value));
    if (!m) {
      var hex = /^#([0-9a-f]{6})$/i.exec(text(value).trim());
      if (!hex) return null;
      var n = parseInt(hex[1], 16);
      return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255, a: 1 };
    }
    var alpha = m[4] === undefined ? 1 : (m[4].slice(-1) === '%' ? parseFloat(m[4]) / 100 : parseFloat(m[4]));
    return { r: parseFloat(m[1]), g: parseFloat(m[2]), b: parseFloat(m[3]), a: alpha };
  }

  function channelHex(value) {
    var v = Math.max(0, Math.min(255, Math.round(value)));
    return (v < 16 ? '0' : '') + v.toString(16);
  }

  // The colour the page shows under a panel's backdrop, so the host can
  // paint its window border to match.
  function dimmedColour(mask) {
    var over = null;
    var under = null;
    try {
      over = parseColour(window.getComputedStyle(mask).backgroundColor);
      under = parseColour(window.getComputedStyle(doc.body).backgroundColor);
    } catch (e) { /* no style information */ }
    if (!under || under.a === 0) under = parseColour(theme === 'light' ? '#f3f5f9' : '#141518');
    if (!over) over = { r: 0, g: 0, b: 0, a: 0 };
    var a = Math.max(0, Math.min(1, over.a));
    return channelHex(over.r * a + under.r * (1 - a)) +
      channelHex(over.g * a + under.g * (1 - a)) +
      channelHex(over.b * a + under.b * (1 - a));
  }

  function syncBorder() {
    if (!anyPanelOpen()) {
      post('__border:reset');
      return;
    }
    var open = panels.settings && panels.settings.open ? panels.settings : panels.about;
    post('__border:' + dimmedColour(open.mask));
  }

  function openPanel(name, event, trigger) {
    var p = panels[name];
    if (!p) return;
    if (p.closeTimer) {
      clearTimeout(p.closeTimer);
      p.closeTimer = 0;
    }
    p.returnFocus = doc.activeElement;
    p.open = true;
    p.mask.hidden = false;
    var other = name === 'settings' ? panels.about : panels.settings;
    if (other && other.open) closePanel(other, true);
    // One frame with the panel laid out but not shown, so it animates in.
    requestFrame(function () {
      if (p.open) p.mask.classList.add('show');
    });
    if (name === 'settings') {
      refreshSettingsPanel();
      readWinPrefs();
    }
    hideSpotlight();
    burst(event, trigger, name === 'settings' ? 8 : 14);
    setTimeout(function () {
      if (p.open) p.close.focus();
    }, PANEL_FOCUS_DELAY_MS);
    syncBorder();
  }

  function closePanel(p, immediately) {
    if (!p || !p.open) return;
    p.open = false;
    p.mask.classList.remove('show');
    if (p.box && p.box.style) p.box.style.transform = '';
    var finish = function () {
      p.closeTimer = 0;
      if (p.open) return;
      p.mask.hidden = true;
      if (p === panels.about && p.returnFocus && typeof p.returnFocus.focus === 'function') {
        try { p.returnFocus.focus(); } catch (e) { /* element gone */ }
      }
      syncBorder();
    };
    if (immediately) {
      finish();
    } else {
      p.closeTimer = setTimeout(finish, PANEL_CLOSE_DELAY_MS);
    }
  }

  function togglePanel(name, event, trigger) {
    var p = panels[name];
    if (p && p.open) closePanel(p, false);
    else openPanel(name, event, trigger);
  }

  function wirePanel(p) {
    p.close.addEventListener('click', function () { closePanel(p, false); });
    p.mask.addEventListener('mousedown', function (e) {
      if (e.target === p.mask) closePanel(p, false);
    });
  }

  function onPanelKey(e) {
    var open = panels.settings && panels.settings.open ? panels.settings
      : panels.about && panels.about.open ? panels.about : null;
    if (!open) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      closePanel(open, false);
    } else if (e.key === 'Tab' && open === panels.about) {
      var stops = Array.prototype.filter.call(
        open.box.querySelectorAll('button, a[href], input'),
        function (el) { return !el.hidden && !el.disabled; });
      if (!stops.length) return;
      var at = stops.indexOf(doc.activeElement);
      e.preventDefault();
      var next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
      stops[next].focus();
    }
  }

  function bootPanels() {
    if (panelsBooted || !doc.body) return;
    panelsBooted = true;
    ensureThemeButton();
    if (pageHasOwnPanels()) {
      applySettings();
      return;
    }
    ensureSharedChrome();
    panels.settings = buildSettingsPanel();
    panels.about = buildAboutPanel();
    wirePanel(panels.settings);
    wirePanel(panels.about);
    doc.body.appendChild(panels.settings.mask);
    doc.body.appendChild(panels.about.mask);
    doc.addEventListener('keydown', onPanelKey);
    installEffects();
    applySettings();
    readWinPrefs();
  }

  function bootOrRefreshPanels() {
    if (!panelsBooted) {
      bootPanels();
      return;
    }
    ensureThemeButton();
    if (!pageHasOwnPanels()) ensureSharedChrome();
    applySettings();
  }

  // ---------------------------------------------------------------------
  // Visual effects (only with motion on and no reduced-motion request)

  var spotlight = null;
  var rippleLayer = null;
  var burstLayer = null;
  var spotTimer = 0;
  var spotPoint = null;
  var lastSpotAt = 0;

  function layer(className) {
    var el = make('div', className, { 'aria-hidden': 'true' });
    doc.body.appendChild(el);
    return el;
  }

  function hideSpotlight() {
    if (spotlight) spotlight.classList.remove('on');
  }

  function moveSpotlight() {
    spotTimer = 0;
    if (!spotPoint || !spotlight) return;
    lastSpotAt = Date.now();
    spotlight.style.transform = 'translate(' + (spotPoint.x - 260) + 'px,' + (spotPoint.y - 260) + 'px)';
    spotlight.classList.add('on');
  }

  function onPointerMove(e) {
    if (!spotlight || e.pointerType === 'touch' || !finePointer() || !motionAllowed() || anyPanelOpen()) {
      hideSpotlight();
    } else {
      spotPoint = { x: e.clientX, y: e.clientY };
      if (!spotTimer) {
        var wait = Math.max(0, 32 - (Date.now() - lastSpotAt));
        spotTimer = setTimeout(function () { requestFrame(moveSpotlight); }, wait);
      }
    }
    panelLight(e);
  }

  function panelLight(e) {
    if (!motionAllowed()) return;
    [panels.settings, panels.about].forEach(function (p) {
      if (!p || !p.open || !p.box.getBoundingClientRect) return;
      var r = p.box.getBoundingClientRect();
      if (!r.width || !r.height) return;
      var x = Math.max(0, Math.min(1, (e.clientX - r.left) / r.width));
      var y = Math.max(0, Math.min(1, (e.clientY - r.top) / r.height));
      p.box.style.setProperty('--mx', (x * 100).toFixed(1) + '%');
      p.box.style.setProperty('--my', (y * 100).toFixed(1) + '%');
      if (p === panels.about) {
        p.box.style.transform = 'perspective(900px) rotateX(' + ((0.5 - y) * 2.2).toFixed(3) + 'deg) rotateY(' +
          ((x - 0.5) * 2.6).toFixed(3) + 'deg)';
      }
    });
  }

  function ripple(e) {
    if (e.button !== 0 || !rippleLayer || !finePointer() || !motionAllowed()) return;
    var button = closest(e.target, 'button');
    if (!button || button.disabled || !button.getBoundingClientRect) return;
    var r = button.getBoundingClientRect();
    var size = Math.max(24, Math.min(88, Math.max(r.width, r.height) * 1.12));
    var ring = make('span', 'toolui-ripple');
    ring.style.width = ring.style.height = size + 'px';
    ring.style.left = (e.clientX - size / 2) + 'px';
    ring.style.top = (e.clientY - size / 2) + 'px';
    rippleLayer.appendChild(ring);
    setTimeout(function () { ring.remove(); }, 520);
  }

  function burst(event, trigger, sparks) {
    if (!burstLayer || !motionAllowed()) return;
    var x;
    var y;
    var fromKeyboard = !event || event.detail === 0 || (event.clientX === 0 && event.clientY === 0);
    if (fromKeyboard && trigger && trigger.getBoundingClientRect) {
      var r = trigger.getBoundingClientRect();
      x = r.left + r.width / 2;
      y = r.top + r.height / 2;
    } else if (event) {
      x = event.clientX;
      y = event.clientY;
    } else {
      return;
    }
    var ring = make('span', 'toolui-burst-ring');
    ring.style.left = x + 'px';
    ring.style.top = y + 'px';
    burstLayer.appendChild(ring);
    setTimeout(function () { ring.remove(); }, 650);
    for (var i = 0; i < sparks; i++) {
      var angle = (i / sparks) * Math.PI * 2 + (Math.random() * 2 - 1) * 0.225;
      var distance = 18 + Math.random() * 36;
      var spark = make('span', 'toolui-spark' + (i % 3 === 0 ? ' accent' : ''));
      spark.style.left = x + 'px';
      spark.style.top = y + 'px';
      spark.style.setProperty('--dx', (Math.cos(angle) * distance).toFixed(1) + 'px');
      spark.style.setProperty('--dy', (Math.sin(angle) * distance - 6).toFixed(1) + 'px');
      spark.style.setProperty('--rot', ((Math.random() * 2 - 1) * 120).toFixed(0) + 'deg');
      spark.style.animationDelay = (Math.random() * 0.04).toFixed(3) + 's';
      burstLayer.appendChild(spark);
      (function (el) { setTimeout(function () { el.remove(); }, 780); })(spark);
    }
  }

  function installEffects() {
    spotlight = layer('toolui-spotlight');
    burstLayer = layer('toolui-burst-layer');
    rippleLayer = layer('toolui-ripple-layer');
    doc.addEventListener('pointermove', onPointerMove, { passive: true });
    doc.addEventListener('pointerdown', ripple, { passive: true });
    doc.addEventListener('mouseleave', hideSpotlight);
    window.addEventListener('blur', hideSpotlight);
  }

  // ---------------------------------------------------------------------
  // The public API

  var toolHost = {
    run: function (args, opts) { return runRequest(args, opts); },
    call: function (args, opts) { return runRequest(args, opts); },
    pick: function (opts) { return pickRequest(opts); },
    open: function () { return pickRequest(null, 'open'); },
    save: function (o) { return pickRequest(o, 'save'); },
    pickFolder: function (o) { return pickRequest(o, 'folder'); },
    pickMulti: function (o) { return pickRequest(o, 'multi'); },
    openPath: function (path) {
      return request('x', function (id) { return { path: text(path), type: 'openPath', id: id }; });
    },
    openUrl: function (url) {
      return request('x', function (id) { return { url: text(url), type: 'openUrl', id: id }; });
    },
    mapFolder: function (path) {
      return request('x', function (id) { return { path: text(path), type: 'mapFolder', id: id }; });
    },
    clipboardRead: function () {
      return request('x', function (id) { return { op: 'read', type: 'clipboard', id: id }; });
    },
    clipboardWrite: function (value) {
      return request('x', function (id) { return { op: 'write', text: text(value), type: 'clipboard', id: id }; });
    },
    getWinPrefs: function () {
      return request('x', function (id) { return { op: 'get', type: 'winpref', id: id }; }, WINPREF_TIMEOUT_MS);
    },
    setWinPrefs: function (size, pos) {
      return request('x', function (id) {
        return { op: 'set', saveSize: !!size, savePos: !!pos, type: 'winpref', id: id };
      }, WINPREF_TIMEOUT_MS);
    },
    relaunchAdmin: function (args) {
      return request('x', function (id) {
        relaunchIds.push(id);
        var message = {};
        if (args !== undefined && args !== null) message.args = text(args);
        message.type = 'relaunchAdmin';
        message.id = id;
        return message;
      });
    },
    cancel: function (id) {
      postJson({ type: 'cancel', id: text(id), policy: 'always' });
    },
    onDrop: function (cb) {
      window.addEventListener('toolhost:drop', function (e) { cb(e.detail); });
    },
    onLaunch: function (cb) {
      doc.addEventListener('toolhost:launch', function (e) { cb(e.detail); });
    },
    onEvent: function (cb) {
      window.addEventListener('toolhost:event', function (e) { cb(e.detail); });
    },
    drag: function () { post('drag'); },
    minimize: function () { post('min'); },
    maximize: function () { post('max'); },
    close: function () { post('close'); }
  };

  // ---------------------------------------------------------------------
  // Start-up

  restoreTheme();

  installThemeButton();
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', installThemeButton, { once: true });
  window.addEventListener('load', installThemeButton, { once: true });

  try {
    webview.addEventListener('message', onHostMessage);
  } catch (e) { /* no messages from the host */ }
  installDropBridge();
  window.toolHost = toolHost;
  window.__bindToolWindow = bindToolWindow;
  installTitleDoubleClick();
  window.uiAlert = function (message, title) { return queueDialog('alert', message, title); };
  window.uiConfirm = function (message, title, okText) { return queueDialog('confirm', message, title, null, okText); };
  window.uiPrompt = function (message, value, title) { return queueDialog('prompt', message, title, value); };

  if (typeof window.__toolLaunchArgs !== 'string') window.__toolLaunchArgs = '';

  loadSettings();
  applyRootSettings();
  try {
    new MutationObserver(function () {
      var next = root.getAttribute('data-theme') === 'light' ? 'light' : 'dark';
      if (next !== theme) theme = next;
      applyTextColour();
    }).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  } catch (e) { /* settings follow theme changes made through the button only */ }

  onReady(bootPanels);
  window.addEventListener('load', bootOrRefreshPanels, { once: true });

  fire(doc, 'toolhost:ready');
})();
