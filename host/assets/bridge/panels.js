// Bridge part: the shared panels (settings and about): their shell, the
// buttons that open them, opening, closing and the window border under them.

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
    about = make('button', 'toolui-about-toggle', { type: 'button', title: tr('关于'), 'aria-label': tr('关于') });
    about.innerHTML = ICONS.info;
    about.addEventListener('click', function (e) {
      togglePanel('about', e, this);
    });
    anchor.parentNode.insertBefore(about, anchor);
  }
  if (!bar.querySelector('.toolui-settings-toggle')) {
    var gear = make('button', 'toolui-settings-toggle', { type: 'button', title: tr('界面设置'), 'aria-label': tr('界面设置') });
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
  var close = make('button', 'toolui-close', { type: 'button', title: tr('关闭'), 'aria-label': tr('关闭') });
  close.innerHTML = ICONS.close;
  head.appendChild(title);
  head.appendChild(close);
  box.appendChild(head);
  mask.appendChild(box);
  return { mask: mask, box: box, close: close, open: false, closeTimer: 0, returnFocus: null };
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
