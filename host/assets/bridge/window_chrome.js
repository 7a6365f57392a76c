// Bridge part: the window chrome. A double-click on the title bar maximizes;
// window.__bindToolWindow makes the page's title bars drag the window and
// its window buttons work.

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

var RESTORE_ICON = '<svg viewBox="0 0 10 10"><rect x="0.5" y="2.5" width="7" height="7" rx="1"/>' +
  '<path d="M2.5 2.5v-1a1 1 0 0 1 1-1h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1h-1"/></svg>';
var windowMaximized = false;

// The maximise buttons say what a click does: restore while maximised,
// maximise otherwise. The page's own icon is kept for the second case.
function showWindowState(maximized) {
  windowMaximized = maximized;
  if (maximized) root.setAttribute('data-window-maximized', '');
  else root.removeAttribute('data-window-maximized');
  var buttons = doc.querySelectorAll('.wb[data-act="max"]');
  for (var i = 0; i < buttons.length; i++) {
    var button = buttons[i];
    if (button.__toolMaxIcon === undefined) button.__toolMaxIcon = button.innerHTML;
    var label = maximized ? tr('还原') : tr('最大化');
    button.setAttribute('aria-label', label);
    button.setAttribute('title', label);
    button.innerHTML = maximized ? RESTORE_ICON : button.__toolMaxIcon;
  }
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
