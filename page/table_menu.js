// The context menus: the rows' menu (open a folder, copy, close, end) and
// the path field's edit menu. Both close on Escape, on a press elsewhere
// and after a choice; arrows move between their items.
'use strict';

let openMenu = null;

// Where the focus goes back to when a menu closes by a choice or Escape.
const MENU_HOME = { rowMenu: 'tableWrap', editMenu: 'paths' };

function showMenu(menu, x, y) {
  closeMenu();
  menu.hidden = false;
  openMenu = menu;
  const w = menu.offsetWidth || 0;
  const h = menu.offsetHeight || 0;
  const maxX = (window.innerWidth || 0) - w - 4;
  const maxY = (window.innerHeight || 0) - h - 4;
  menu.style.left = Math.max(4, Math.min(x, maxX)) + 'px';
  menu.style.top = Math.max(4, Math.min(y, maxY)) + 'px';
  const first = menu.querySelector('button:not(:disabled)');
  if (first) first.focus();
}

function closeMenu() {
  if (!openMenu) return;
  openMenu.hidden = true;
  openMenu = null;
}

function openRowMenu(x, y) {
  const o = selected >= 0 ? owners[selected] : null;
  if (!o) return;
  const menu = $('rowMenu');
  for (const b of menu.querySelectorAll('button')) {
    const cmd = b.getAttribute('data-cmd');
    b.disabled = busy && (cmd === 'close' || cmd === 'kill') ||
      cmd === 'revealFile' && !o.file || cmd === 'revealExe' && !o.exe;
  }
  showMenu(menu, x, y);
}

// The row menu for the keyboard: beside the current row.
function openRowMenuAtCurrent() {
  const pos = currentPosition();
  if (pos < 0) return;
  const wrap = $('tableWrap');
  const box = wrap.getBoundingClientRect();
  openRowMenu(box.left + 24, box.top + (pos + 1.5) * rowHeight - wrap.scrollTop);
}

async function copyText(text, done) {
  if (!hasHost) return;
  let res = null;
  try {
    res = await window.toolHost.clipboardWrite(text);
  } catch (e) {
    res = null;
  }
  if (res && !res.cancel && !res.timeout && res.ok !== false) {
    note(done, 'ok');
    setStat(done, COLOUR_DONE);
  } else {
    note(tr('复制失败'), 'err');
    setStat(tr('复制失败'), COLOUR_FAIL);
  }
}

function copySelectedRows() {
  const list = chosenOwners();
  if (!list.length) return;
  copyText(rowsAsText(columnTitles, list.map(i => cellsOf(i))), tr('已复制 ') + list.length + tr(' 行'));
}

function runRowCommand(cmd) {
  const o = selected >= 0 ? owners[selected] : null;
  if (!o) return;
  if (cmd === 'revealFile') revealPath(o.file);
  else if (cmd === 'revealExe') revealPath(o.exe);
  else if (cmd === 'copyPath') copyText(String(o.file || ''), tr('已复制路径'));
  else if (cmd === 'copyPid') copyText(hasValue(o.pid) ? String(o.pid) : '', tr('已复制 PID'));
  else if (cmd === 'copyRows') copySelectedRows();
  else if (cmd === 'close') doClose();
  else if (cmd === 'kill') doKill();
}

async function runEditCommand(cmd) {
  const field = $('paths');
  const from = field.selectionStart;
  const to = field.selectionEnd;
  const picked = field.value.slice(from, to);
  if (cmd === 'selectAll') {
    field.select();
  } else if (cmd === 'copy' || cmd === 'cut') {
    if (!picked || !hasHost) return;
    await window.toolHost.clipboardWrite(picked);
    if (cmd === 'cut' && !field.disabled) {
      field.setRangeText('', from, to, 'end');
      field.dispatchEvent(new Event('input'));
    }
  } else if (cmd === 'paste') {
    if (!hasHost || field.disabled) return;
    let r = null;
    try {
      r = await window.toolHost.clipboardRead();
    } catch (e) {
      r = null;
    }
    if (!r || typeof r.text !== 'string') return;
    field.setRangeText(r.text.replace(/[\r\n]+/g, '; '), from, to, 'end');
    field.dispatchEvent(new Event('input'));
  }
  field.focus();
}

function menuKeys(e) {
  if (!openMenu) return false;
  const items = Array.from(openMenu.querySelectorAll('button:not(:disabled)'));
  const at = items.indexOf(document.activeElement);
  if (e.key === 'Escape') {
    const home = MENU_HOME[openMenu.id];
    closeMenu();
    if (home) $(home).focus();
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    const step = e.key === 'ArrowDown' ? 1 : -1;
    const next = items[(at + step + items.length) % items.length];
    if (next) next.focus();
  } else if (e.key === 'Home' || e.key === 'End') {
    const next = e.key === 'Home' ? items[0] : items[items.length - 1];
    if (next) next.focus();
  } else if (e.key !== 'Enter' && e.key !== ' ' && e.key !== 'Tab') {
    return true;
  } else {
    return false;
  }
  e.preventDefault();
  return true;
}

(function wireMenus() {
  for (const [id, run] of [['rowMenu', runRowCommand], ['editMenu', runEditCommand]]) {
    const menu = $(id);
    for (const b of menu.querySelectorAll('button')) {
      b.addEventListener('click', () => {
        closeMenu();
        $(MENU_HOME[id]).focus();
        run(b.getAttribute('data-cmd'));
      });
    }
    menu.addEventListener('contextmenu', e => e.preventDefault());
  }
  $('paths').addEventListener('contextmenu', e => {
    e.preventDefault();
    const field = $('paths');
    const picked = field.selectionEnd > field.selectionStart;
    for (const b of $('editMenu').querySelectorAll('button')) {
      const cmd = b.getAttribute('data-cmd');
      b.disabled = (cmd === 'cut' || cmd === 'copy') && !picked || (cmd === 'cut' || cmd === 'paste') && field.disabled;
    }
    showMenu($('editMenu'), e.clientX, e.clientY);
  });
  document.addEventListener('mousedown', e => {
    if (openMenu && !(e.target.closest && e.target.closest('.ctxmenu'))) closeMenu();
  }, true);
  if (typeof window.addEventListener === 'function') window.addEventListener('blur', closeMenu);
})();
