// The table of owners: only the rows in sight exist in the document, the
// rest are two spacers. Sorting, the filter, column widths, the selection
// and which actions it allows. Nothing runs while nothing changes: the
// rows are drawn on a scroll, a resize or a change, never on a timer.
'use strict';

let owners = [];
let selected = -1;          // the current row (an index into owners), -1 for none
let chosen = new Set();     // every selected row, the current one included
let anchor = -1;            // where a Shift range starts
let ended = new Set();      // PIDs ended from this page since the last query
let viewOrder = [];         // owner indices in sight order (sorted, filtered)
let sortColumn = -1;
// True while a large reply's rows are still being added: the count waits,
// and so does the chosen sort (the rows show in reply order until then).
let rowsArriving = false;
let sortDescending = false;
let columnWidths = TABLE_COLUMNS.map(c => c.width);
let columnTitles = [];

const ROW_OVERSCAN = 8;
let rowHeight = 30;
let rowHeightMeasured = false;
let cellCache = [];
let haystacks = null;
let drawnFirst = -1;
let drawnLast = -1;
let drawPending = false;
let pathCharWidth = 0;
// Read once a draw, before the rows change: reading it per row would lay
// the page out again for every row.
let lastWidthThisDraw = 0;

function cellsOf(i) {
  return cellCache[i] || (cellCache[i] = ownerCells(owners[i]));
}

function updateActions() {
  const hasRows = owners.length > 0;
  const hasSel = !busy && selected >= 0 && selected < owners.length;
  for (const id of ['query', 'pickFile', 'pickDir', 'pickVol']) $(id).disabled = busy;
  $('copy').disabled = busy || !hasRows;
  for (const id of ['open', 'closeApp', 'kill']) $(id).disabled = !hasSel;
}

// A new list of owners (a query's reply): selection, ended marks and
// scroll positions start over; sort and filter stay.
function render() {
  selected = -1;
  anchor = -1;
  chosen = new Set();
  ended = new Set();
  cellCache = [];
  haystacks = null;
  const wrap = $('tableWrap');
  wrap.scrollTop = 0;
  wrap.scrollLeft = 0;
  rebuildView();
  const empty = $('empty');
  if (owners.length) {
    empty.hidden = true;
  } else {
    empty.hidden = false;
    if (!busy) empty.textContent = tr('没有匹配的占用记录');
  }
  updateActions();
}

// A row's cells as far as sorting by column needs them: the row's cached
// cells, else only that one cell, so that sorting a new reply builds no
// whole rows.
function sortCellsOf(column) {
  return i => cellCache[i] || { [column]: ownerCell(owners[i], column) };
}

// Sorts and filters the rows, then draws them.
function rebuildView() {
  const order = sortColumn >= 0 && !rowsArriving ? sortedOrder(owners, sortCellsOf(sortColumn), sortColumn, sortDescending)
    : owners.map((_, i) => i);
  const needle = filterNeedle($('filter').value);
  if (needle) {
    // Rows added since the last filter get theirs too.
    if (!haystacks) haystacks = [];
    for (let i = haystacks.length; i < owners.length; i++) haystacks.push(rowHaystack(cellsOf(i)));
    viewOrder = order.filter(i => haystacks[i].includes(needle));
  } else {
    viewOrder = order;
  }
  updateSum();
  redraw();
  if (!rowsArriving) prepareFilterTexts();
}

// The filter matches every row's whole text; building those texts for a
// few thousand rows at the first key press would make that press slow, so
// they are built after a reply lands, a slice per task (the page stays
// responsive, and nothing runs once they are done). Very large results
// are left to the first filter: their texts would hold every row's cells.
const FILTER_PREBUILD_MAX_ROWS = 20000;
const FILTER_PREBUILD_SLICE = 500;
let filterPrebuildPending = false;

function prepareFilterTexts() {
  if (filterPrebuildPending || owners.length > FILTER_PREBUILD_MAX_ROWS) return;
  if (haystacks && haystacks.length >= owners.length) return;
  filterPrebuildPending = true;
  setTimeout(() => {
    filterPrebuildPending = false;
    if (rowsArriving || owners.length > FILTER_PREBUILD_MAX_ROWS) return;
    if (!haystacks) haystacks = [];
    const end = Math.min(owners.length, haystacks.length + FILTER_PREBUILD_SLICE);
    for (let i = haystacks.length; i < end; i++) haystacks.push(rowHaystack(cellsOf(i)));
    if (haystacks.length < owners.length) prepareFilterTexts();
  }, 0);
}

function updateSum() {
  if (!owners.length || rowsArriving) {
    $('sum').textContent = '';
  } else if (viewOrder.length === owners.length) {
    $('sum').textContent = tr('共 %d 条', owners.length);
  } else {
    $('sum').textContent = tr('共 ') + owners.length + tr(' 条，显示 ') + viewOrder.length + tr(' 条');
  }
}

function redraw() {
  drawnFirst = -1;
  drawRows();
}

function scheduleDraw() {
  if (drawPending) return;
  drawPending = true;
  const run = () => { drawPending = false; drawRows(); };
  if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(run);
  else run();
}

// Draws the rows in sight plus a margin; nothing when that range is drawn.
function drawRows() {
  const wrap = $('tableWrap');
  const height = wrap.clientHeight > 0 ? wrap.clientHeight : 900;
  const top = wrap.scrollTop > 0 ? wrap.scrollTop : 0;
  const first = Math.max(0, Math.floor(top / rowHeight) - ROW_OVERSCAN);
  const last = Math.min(viewOrder.length, Math.ceil((top + height) / rowHeight) + ROW_OVERSCAN);
  if (first === drawnFirst && last === drawnLast) return;
  drawnFirst = first;
  drawnLast = last;
  padHeight('padTop', first * rowHeight);
  padHeight('padBottom', (viewOrder.length - last) * rowHeight);
  const body = $('rows');
  body.textContent = '';
  lastWidthThisDraw = lastColumnWidth();
  const frag = document.createDocumentFragment();
  for (let at = first; at < last; at++) frag.appendChild(makeRow(viewOrder[at], at));
  body.appendChild(frag);
  if (!rowHeightMeasured && body.children.length) measureRowHeight(body.children[0]);
}

function padHeight(id, px) {
  const pad = $(id);
  pad.hidden = px <= 0;
  const cell = pad.querySelector('td');
  if (cell) cell.style.height = px + 'px';
}

// The spacers assume every row is as high as the first one drawn.
function measureRowHeight(tr) {
  const h = tr.getBoundingClientRect ? tr.getBoundingClientRect().height : 0;
  if (!(h > 0)) return;
  rowHeightMeasured = true;
  if (Math.abs(h - rowHeight) > 0.01) {
    rowHeight = h;
    redraw();
  }
}

function makeRow(i, at) {
  const tr = document.createElement('tr');
  const o = owners[i];
  const cells = cellsOf(i);
  cells.forEach((cell, c) => {
    const td = document.createElement('td');
    if (cell.cls) td.className = cell.cls;
    td.textContent = cell.cls === 'path' ? middleCut(cell.text, pathRoom(c)) : cell.text;
    td.title = cell.tip || cell.text;
    tr.appendChild(td);
  });
  tr.setAttribute('aria-rowindex', String(at + 2));
  const isEnded = hasValue(o.pid) && ended.has(o.pid);
  if (isEnded) {
    tr.classList.add('ended');
    tr.setAttribute('aria-disabled', 'true');
  }
  if (chosen.has(i)) tr.classList.add('sel');
  if (i === selected) tr.classList.add('cur');
  tr.addEventListener('mousedown', e => { if (e.button === 0) pickRow(i, e); });
  tr.addEventListener('click', e => { if (!e.shiftKey && !e.ctrlKey && !e.metaKey) selectRow(i); });
  tr.addEventListener('dblclick', () => { if (selectRow(i)) doReveal(); });
  tr.addEventListener('contextmenu', e => {
    e.preventDefault();
    if (!chosen.has(i)) selectRow(i);
    if (selected === i) openRowMenu(e.clientX, e.clientY);
  });
  return tr;
}

// How many characters of a path fit its column (monospace, so one width
// stands for every character).
function pathRoom(column) {
  if (!pathCharWidth) {
    const probe = document.createElement('canvas');
    const ctx = probe.getContext ? probe.getContext('2d') : null;
    if (ctx) {
      const sample = $('tbl').querySelector('td.path');
      const font = sample && window.getComputedStyle ? window.getComputedStyle(sample).font : '';
      ctx.font = font || '12px monospace';
      pathCharWidth = ctx.measureText('0123456789').width / 10 || 7.2;
    } else {
      pathCharWidth = 7.2;
    }
  }
  const width = column === TABLE_COLUMNS.length - 1 ? lastWidthThisDraw : columnWidths[column];
  return Math.max(4, Math.floor((width - 18) / pathCharWidth));
}

// The last column takes what the others leave of the table's width.
function lastColumnWidth() {
  const table = $('tbl');
  const total = table.clientWidth > 0 ? table.clientWidth : columnWidths.reduce((a, b) => a + b, 0);
  const others = columnWidths.slice(0, -1).reduce((a, b) => a + b, 0);
  return Math.max(columnWidths[columnWidths.length - 1], total - others);
}

// A press on a row: Ctrl toggles it, Shift selects the range from the
// anchor; a plain press is handled by the click.
function pickRow(i, e) {
  if (e.ctrlKey || e.metaKey) {
    toggleRow(i);
  } else if (e.shiftKey) {
    selectRange(i);
  }
}

function selectable(i) {
  if (!Number.isInteger(i) || i < 0 || i >= owners.length) return false;
  const pid = owners[i].pid;
  return !(hasValue(pid) && ended.has(pid));
}

// Makes row i the only selected row; false when it cannot be selected.
function selectRow(i) {
  if (!selectable(i)) return false;
  chosen = new Set([i]);
  anchor = i;
  setCurrent(i);
  return true;
}

function toggleRow(i) {
  if (!selectable(i)) return;
  if (chosen.has(i) && chosen.size > 1) {
    chosen.delete(i);
    if (selected === i) selected = [...chosen][chosen.size - 1];
    anchor = i;
    setCurrent(selected);
    return;
  }
  chosen.add(i);
  anchor = i;
  setCurrent(i);
}

function selectRange(i) {
  if (!selectable(i)) return;
  const from = viewOrder.indexOf(anchor >= 0 ? anchor : i);
  const to = viewOrder.indexOf(i);
  if (from < 0 || to < 0) {
    selectRow(i);
    return;
  }
  chosen = new Set(viewOrder.slice(Math.min(from, to), Math.max(from, to) + 1).filter(selectable));
  setCurrent(i);
}

function selectAllRows() {
  chosen = new Set(viewOrder.filter(selectable));
  if (!chosen.has(selected)) selected = chosen.size ? viewOrder.find(i => chosen.has(i)) : -1;
  setCurrent(selected);
}

function setCurrent(i) {
  selected = i;
  redraw();
  if (i >= 0) {
    const o = owners[i];
    const more = chosen.size > 1 ? tr('（共选中 ') + chosen.size + tr(' 条）') : '';
    note(tr('已选：') + ownerLabel(o) + ' · ' + (o.exe || tr('(无法读取路径)')) + more);
  }
  updateActions();
}

// Moves the current row to position at of the rows in sight (clamped),
// scrolling it into view; with extend the range from the anchor follows.
function moveCurrentTo(at, extend) {
  if (!viewOrder.length) return;
  let pos = Math.max(0, Math.min(viewOrder.length - 1, at));
  const step = at < currentPosition() ? -1 : 1;
  while (pos >= 0 && pos < viewOrder.length && !selectable(viewOrder[pos])) pos += step;
  if (pos < 0 || pos >= viewOrder.length) return;
  const i = viewOrder[pos];
  if (extend) selectRange(i); else selectRow(i);
  scrollRowIntoView(pos);
}

function currentPosition() {
  return selected >= 0 ? viewOrder.indexOf(selected) : -1;
}

function scrollRowIntoView(pos) {
  const wrap = $('tableWrap');
  const head = rowHeight;
  const top = pos * rowHeight;
  const height = wrap.clientHeight || 0;
  if (top < wrap.scrollTop) wrap.scrollTop = top;
  else if (top + rowHeight + head > wrap.scrollTop + height) wrap.scrollTop = top + rowHeight + head - height;
  drawRows();
}

function selectedOwner() {
  if (selected < 0 || selected >= owners.length) {
    note(tr('请先在结果列表中选择一条记录。'), 'warn');
    setStat(tr('请先选择记录'), COLOUR_BUSY);
    return null;
  }
  return owners[selected];
}

// The selected rows in sight order.
function chosenOwners() {
  return viewOrder.filter(i => chosen.has(i));
}

// A PID this page ended: its rows are marked and leave the selection.
function markEnded(pid) {
  if (!hasValue(pid)) return;
  ended.add(pid);
  for (const i of [...chosen]) if (owners[i].pid === pid) chosen.delete(i);
  if (selected >= 0 && owners[selected].pid === pid) selected = chosen.size ? [...chosen][0] : -1;
  redraw();
  updateActions();
}

// Queries the same paths again after an action. The rows stay on screen
// until the answer replaces them; PIDs ended here stay marked while they
// are still listed, and the current row stays current without a message,
// so the action's own message remains readable.
async function refreshRows() {
  const text = $('paths').value.trim();
  if (busy || !text) return;
  const keep = selected >= 0 ? owners[selected].pid : undefined;
  const marks = ended;
  setBusy(true);
  const reply = parse(await ui(queryCommand(text, $('handles').checked ? 1 : 0, timeoutValue()), { lane: 'query' }));
  setBusy(false);
  if (reply.ok !== true || !Array.isArray(reply.owners)) return;
  const wrap = $('tableWrap');
  const top = wrap.scrollTop;
  const left = wrap.scrollLeft;
  owners = reply.owners.filter(o => o && typeof o === 'object');
  render();
  ended = new Set(owners.filter(o => marks.has(o.pid)).map(o => o.pid));
  const i = owners.findIndex(o => o.pid === keep);
  if (hasValue(keep) && selectable(i)) {
    chosen = new Set([i]);
    selected = i;
    anchor = i;
  }
  wrap.scrollTop = top;
  wrap.scrollLeft = left;
  redraw();
  updateActions();
}

function sortBy(column) {
  if (column === sortColumn) sortDescending = !sortDescending;
  else {
    sortColumn = column;
    sortDescending = false;
  }
  showSortState();
  rebuildView();
}

// The chosen column's header shows its direction, or, while rows are still
// arriving in reply order, that its sort is still to come; the status line
// says so too.
function showSortState() {
  const heads = $('heads').children;
  const pending = rowsArriving && sortColumn >= 0;
  for (let c = 0; c < heads.length; c++) {
    const on = c === sortColumn;
    heads[c].classList.toggle('sort-pending', on && pending);
    heads[c].classList.toggle('sort-asc', on && !pending && !sortDescending);
    heads[c].classList.toggle('sort-desc', on && !pending && sortDescending);
    heads[c].setAttribute('aria-sort', on && !pending ? (sortDescending ? 'descending' : 'ascending') : 'none');
  }
  if (pending) setStat(tr('排序中…'), COLOUR_BUSY);
}

// Rows start or stop arriving. The caller draws the rows next: once the
// last one is in, that draw is the one sort.
function setRowsArriving(on) {
  rowsArriving = !!on;
  showSortState();
}

function applyFilter() {
  rebuildView();
  $('tableWrap').scrollTop = 0;
  drawRows();
}

function applyColumnWidths() {
  const cols = $('cols').children;
  let total = 0;
  columnWidths.forEach((w, c) => {
    total += w;
    // The last column is left free so that it takes the rest of the row.
    if (cols[c]) cols[c].style.width = c === columnWidths.length - 1 ? '' : w + 'px';
  });
  $('tbl').style.minWidth = total + 'px';
  redraw();
}

function useStoredWidths(config) {
  columnWidths = TABLE_COLUMNS.map((_, c) => storedWidth(config, c));
  applyColumnWidths();
}

// Dragging the right edge of a header cell resizes its column; the width
// is stored when the drag ends.
function startResize(column, e) {
  e.preventDefault();
  e.stopPropagation();
  const startX = e.clientX;
  const startWidth = column === columnWidths.length - 1 ? lastColumnWidth() : columnWidths[column];
  const move = m => {
    const w = Math.round(startWidth + m.clientX - startX);
    columnWidths[column] = Math.max(COLUMN_MIN_WIDTH, Math.min(COLUMN_MAX_WIDTH, w));
    applyColumnWidths();
  };
  const up = () => {
    document.removeEventListener('mousemove', move);
    document.removeEventListener('mouseup', up);
    saveConfig(TABLE_COLUMNS[column].setting, columnWidths[column]);
  };
  document.addEventListener('mousemove', move);
  document.addEventListener('mouseup', up);
}

(function wireTable() {
  const heads = $('heads').children;
  columnTitles = Array.from(heads, th => th.textContent.trim());
  for (let c = 0; c < heads.length; c++) {
    const th = heads[c];
    th.setAttribute('aria-sort', 'none');
    th.title = tr('点击排序');
    th.addEventListener('click', () => sortBy(c));
    const grip = document.createElement('span');
    grip.className = 'grip';
    grip.addEventListener('mousedown', e => startResize(c, e));
    grip.addEventListener('click', e => e.stopPropagation());
    th.appendChild(grip);
  }
  $('tableWrap').addEventListener('scroll', scheduleDraw, { passive: true });
  if (typeof window.addEventListener === 'function') {
    window.addEventListener('resize', () => { drawnFirst = -1; scheduleDraw(); });
  }
  $('filter').addEventListener('input', applyFilter);
  applyColumnWidths();
})();
