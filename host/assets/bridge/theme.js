// Bridge part: the theme (dark or light) and its switch button.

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
  var label = theme === 'dark' ? tr('切换浅色模式') : tr('切换深色模式');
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
