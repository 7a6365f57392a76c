// Bridge part: the settings stored per tool and applied to the page.

var TEXT_SIZES = ['small', 'normal', 'large', 'larger', 'largest'];
var TEXT_SIZE_LABELS = [trLater('小'), trLater('标准'), trLater('大'), trLater('更大'), trLater('最大')];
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
