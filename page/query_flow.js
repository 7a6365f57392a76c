// A query from the button to the table: the busy state, the query and its
// stop.
'use strict';

let busy = false;
let stopping = false;

function setBusy(b) {
  busy = !!b;
  $('paths').disabled = busy;
  $('handles').disabled = busy;
  $('timeout').disabled = busy;
  $('stop').disabled = !busy;
  document.body.classList.toggle('is-busy', busy);
  updateActions();
}

async function doQuery() {
  if (busy) return;
  const text = $('paths').value.trim();
  if (!text) {
    note(tr('请先选择或拖入要查询的文件、目录或卷。'), 'warn');
    setStat(tr('请先添加路径'), COLOUR_BUSY);
    return;
  }
  const handles = $('handles').checked ? 1 : 0;
  const timeout = timeoutValue();

  stopping = false;
  owners = [];
  render();
  const empty = $('empty');
  empty.hidden = false;
  empty.textContent = tr('查询中…');
  note(tr('查询中…') + (handles ? tr('（含句柄视图，可能需要较长时间）') : ''));
  setStat(tr('查询中…'), COLOUR_BUSY);
  setBusy(true);

  let reply = {};
  try {
    reply = parse(await ui(queryCommand(text, handles, timeout), { lane: 'query' }));
  } finally {
    // Whatever came back, the page leaves the busy state.
    const stopped = stopping;
    stopping = false;
    owners = Array.isArray(reply.owners) ? reply.owners.filter(o => o && typeof o === 'object') : [];
    setBusy(false);
    render();
    const out = queryOutcome(reply, owners.length, stopped);
    note(out.text, out.kind);
    setStat(out.stat, out.colour);
  }
}

function doStop() {
  if (!busy) return;
  stopping = true;
  $('stop').disabled = true;
  note(tr('正在停止…'), 'warn');
  setStat(tr('正在停止…'), COLOUR_BUSY);
  ui('cancel');
}
