// The table of owners: the rows, the selection and which actions it
// allows.
'use strict';

let owners = [];
let selected = -1;

function updateActions() {
  const hasRows = owners.length > 0;
  const hasSel = !busy && selected >= 0 && selected < owners.length;
  for (const id of ['query', 'pickFile', 'pickDir', 'pickVol']) $(id).disabled = busy;
  $('copy').disabled = busy || !hasRows;
  for (const id of ['open', 'closeApp', 'kill']) $(id).disabled = !hasSel;
}

function render() {
  const body = $('rows');
  body.textContent = '';
  selected = -1;
  const frag = document.createDocumentFragment();
  owners.forEach((o, i) => {
    const tr = document.createElement('tr');
    for (const cell of ownerCells(o)) {
      const td = document.createElement('td');
      if (cell.cls) td.className = cell.cls;
      td.textContent = cell.text;
      td.title = cell.text;
      tr.appendChild(td);
    }
    tr.addEventListener('click', () => selectRow(i));
    tr.addEventListener('dblclick', () => { selectRow(i); doReveal(); });
    frag.appendChild(tr);
  });
  body.appendChild(frag);
  $('sum').textContent = owners.length ? tr('共 %d 条', owners.length) : '';
  const empty = $('empty');
  if (owners.length) {
    empty.hidden = true;
  } else {
    empty.hidden = false;
    if (!busy) empty.textContent = tr('没有匹配的占用记录');
  }
  updateActions();
}

function selectRow(i) {
  if (!Number.isInteger(i) || i < 0 || i >= owners.length) return;
  const rows = $('rows').children;
  if (selected >= 0 && rows[selected]) rows[selected].classList.remove('sel');
  if (rows[i]) rows[i].classList.add('sel');
  selected = i;
  const o = owners[i];
  note(tr('已选：') + ownerLabel(o) + ' · ' + (o.exe || tr('(无法读取路径)')));
  updateActions();
}

function selectedOwner() {
  if (selected < 0 || selected >= owners.length) {
    note(tr('请先在结果列表中选择一条记录。'), 'warn');
    setStat(tr('请先选择记录'), COLOUR_BUSY);
    return null;
  }
  return owners[selected];
}
