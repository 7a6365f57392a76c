// The keyboard: moving through the rows and acting on them while the table
// has the focus, and the page-wide keys (F5 queries again, Ctrl+F goes to
// the filter, Escape in the filter clears it).
'use strict';

function pageRows() {
  const wrap = $('tableWrap');
  return Math.max(1, Math.floor((wrap.clientHeight || 0) / rowHeight) - 1);
}

function tableKeys(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  const pos = currentPosition();
  const key = e.key;
  if (key === 'ArrowDown' || key === 'ArrowUp') {
    moveCurrentTo(pos < 0 ? 0 : pos + (key === 'ArrowDown' ? 1 : -1), e.shiftKey);
  } else if (key === 'PageDown' || key === 'PageUp') {
    moveCurrentTo(pos < 0 ? 0 : pos + (key === 'PageDown' ? 1 : -1) * pageRows(), e.shiftKey);
  } else if (key === 'Home' || key === 'End') {
    moveCurrentTo(key === 'Home' ? 0 : viewOrder.length - 1, e.shiftKey);
  } else if (key === 'Enter') {
    if (selected >= 0) doReveal();
  } else if (key === 'Delete') {
    if (selected >= 0 && !busy) doKill();
  } else if (ctrl && (key === 'c' || key === 'C')) {
    copySelectedRows();
  } else if (ctrl && (key === 'a' || key === 'A')) {
    selectAllRows();
  } else if (key === 'ContextMenu' || (e.shiftKey && key === 'F10')) {
    openRowMenuAtCurrent();
  } else {
    return;
  }
  e.preventDefault();
}

$('tableWrap').addEventListener('keydown', e => {
  if (e.target === $('tableWrap')) tableKeys(e);
});

$('filter').addEventListener('keydown', e => {
  if (e.key === 'Escape' && $('filter').value !== '') {
    e.preventDefault();
    e.stopPropagation();
    $('filter').value = '';
    applyFilter();
  } else if (e.key === 'ArrowDown') {
    e.preventDefault();
    $('tableWrap').focus();
    moveCurrentTo(Math.max(0, currentPosition()), false);
  }
});

document.addEventListener('keydown', e => {
  if (menuKeys(e)) return;
  if ($('volModal').classList.contains('on') || window.__uiLayer && !window.__uiLayer.hidden) return;
  if (e.key === 'F5') {
    e.preventDefault();
    doQuery();
  } else if ((e.ctrlKey || e.metaKey) && (e.key === 'f' || e.key === 'F')) {
    e.preventDefault();
    $('filter').focus();
    $('filter').select();
  }
});
