// Bridge part: the content of the shared settings panel.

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
  var p = panelShell('tooluiSettingsMask', tr('界面设置'), 'toolui-settings-box');
  var list = make('div', 'toolui-rows');

  var segments = make('div', 'toolui-seg', { role: 'group', 'aria-label': tr('文字大小') });
  p.sizeButtons = TEXT_SIZES.map(function (size, i) {
    var b = make('button', 'toolui-seg-btn', { type: 'button', 'data-size': size });
    b.textContent = tr(TEXT_SIZE_LABELS[i]);
    b.addEventListener('click', function () {
      settings.textSize = size;
      saveSettings();
      applySettings();
    });
    segments.appendChild(b);
    return b;
  });
  list.appendChild(settingsRow(tr('文字大小'), tr('内容区、控件、状态栏'), segments).row);

  var colourBox = make('div', 'toolui-colour');
  p.colourInput = make('input', 'toolui-colour-input', { type: 'color', value: THEME_TEXT.dark, 'aria-label': tr('文字颜色') });
  p.colourInput.addEventListener('input', function () {
    var value = String(p.colourInput.value || '');
    if (!COLOUR.test(value)) return;
    if (theme === 'light') settings.textColorLight = value.toLowerCase();
    else settings.textColorDark = value.toLowerCase();
    saveSettings();
    applyTextColour();
  });
  var reset = make('button', 'toolui-btn', { type: 'button' });
  reset.textContent = tr('恢复主题色');
  reset.addEventListener('click', function () {
    if (theme === 'light') settings.textColorLight = '';
    else settings.textColorDark = '';
    saveSettings();
    applyTextColour();
  });
  colourBox.appendChild(p.colourInput);
  colourBox.appendChild(reset);
  var colourRow = settingsRow(tr('文字颜色'), tr('深色/浅色分开保存'), colourBox);
  p.colourNote = colourRow.note;
  list.appendChild(colourRow.row);

  p.motionSwitch = switchControl(function (on) {
    settings.motion = on;
    saveSettings();
    applySettings();
    if (!on) hideSpotlight();
  });
  list.appendChild(settingsRow(tr('界面动效'), tr('聚光、涟漪、按钮与弹窗动画'), p.motionSwitch).row);

  p.sizeSwitch = switchControl(function (on) {
    settings.saveSize = on;
    saveSettings();
    window.toolHost.setWinPrefs(settings.saveSize, settings.savePos);
    refreshSettingsPanel();
  });
  var sizeRow = settingsRow(tr('保存窗口大小'), '', p.sizeSwitch);
  p.sizeNote = sizeRow.note;
  list.appendChild(sizeRow.row);

  p.posSwitch = switchControl(function (on) {
    settings.savePos = on;
    saveSettings();
    window.toolHost.setWinPrefs(settings.saveSize, settings.savePos);
    refreshSettingsPanel();
  });
  var posRow = settingsRow(tr('保存窗口位置'), '', p.posSwitch);
  p.posNote = posRow.note;
  list.appendChild(posRow.row);

  p.box.appendChild(list);
  var foot = make('div', 'toolui-foot');
  foot.textContent = tr('设置保存在本机，仅影响当前工具；窗口开关在关闭时生效。');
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
  p.colourNote.textContent = theme === 'light' ? tr('浅色模式单独保存') : tr('深色模式单独保存');
  p.motionSwitch.setAttribute('aria-checked', settings.motion ? 'true' : 'false');
  p.sizeSwitch.setAttribute('aria-checked', settings.saveSize ? 'true' : 'false');
  p.posSwitch.setAttribute('aria-checked', settings.savePos ? 'true' : 'false');
  // Each caption describes what the switch does in its present state.
  p.sizeNote.textContent = settings.saveSize ? tr('下次启动恢复关闭时的窗口大小') : tr('关闭后每次启动使用默认尺寸');
  p.posNote.textContent = settings.savePos ? tr('下次启动恢复关闭时的窗口位置') : tr('关闭后每次启动居中显示');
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
