// Adding paths to the path field: merged entries, the file and folder
// pickers.
'use strict';

function addPaths(list) {
  if (!list || !list.length) return;
  const field = $('paths');
  const merged = mergePaths(field.value, Array.from(list));
  field.value = merged.text;
  if (merged.added > 0) {
    note(tr('已添加 %d 个路径，点击“查询”开始', merged.added), 'ok');
    setStat(tr('已添加路径'));
    const box = $('handles');
    if (merged.volume && !box.checked) {
      box.checked = true;
      saveConfig('IncludeHandles', 1);
      note(tr('已添加卷并启用句柄视图（卷占用只能由句柄枚举发现）'), 'warn');
    }
  } else {
    note(tr('路径已在列表中'), 'warn');
  }
}

// Where a picker opens: at the last path in the field (the host opens its
// folder), else where the host decides.
function pickerStart() {
  const pieces = splitPathText($('paths').value);
  return pieces.length ? pieces[pieces.length - 1] : '';
}

async function pickFiles() {
  if (!hasHost) return;
  let r = null;
  try {
    r = await window.toolHost.pickMulti({ filter: tr('所有文件 (*)') + '|*', title: tr('选择文件'), folder: pickerStart() });
  } catch (e) {
    return;
  }
  if (!r || r.cancel) return;
  if (Array.isArray(r.paths) && r.paths.length) addPaths(r.paths);
  else if (r.path) addPaths([r.path]);
}

async function pickFolder() {
  if (!hasHost) return;
  let r = null;
  try {
    r = await window.toolHost.pickFolder({ title: tr('选择目录'), folder: pickerStart() });
  } catch (e) {
    return;
  }
  if (r && !r.cancel && r.path) addPaths([r.path]);
}
