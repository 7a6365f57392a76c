// The two query options the host stores (handle view, handle time-out):
// saved when changed and once more when the window closes.
'use strict';

// The last time-out the field held as a number: what a refused text falls
// back to.
let goodTimeout = 8000;

// The field's time-out, clamped and written back. Text that is no whole
// number is refused: the field gets the last good value back, is marked
// and the user is told; refused is then true.
function readTimeout() {
  const field = $('timeout');
  const v = strictTimeout(field.value);
  const refused = v === null;
  if (!refused) goodTimeout = v;
  field.value = String(goodTimeout);
  field.classList.toggle('bad', refused);
  if (refused) {
    note(tr('句柄超时必须是 500 到 120000 之间的整数（毫秒），已恢复为 ') + goodTimeout, 'err');
  }
  return { value: goodTimeout, refused };
}

function timeoutValue() {
  return readTimeout().value;
}

async function saveConfig(key, value) {
  const r = parse(await ui('config set ' + key + ' ' + value));
  if (r.ok !== true) {
    note(tr('保存设置失败：') + (trReply(r.message) || tr('未知错误')), 'err');
  }
  return r;
}

// Runs when the host is about to close the window: stores both settings,
// then tells the host it may go on.
window.__toolPrepareClose = function () {
  if (!hv) return;
  const timeout = timeoutValue();
  let pending = 2;
  let sent = false;
  const ready = () => {
    if (sent) return;
    sent = true;
    try { hv.postMessage('close-ready'); } catch (e) { /* nothing left to tell */ }
  };
  const done = r => {
    pending--;
    if (r.ok !== true || pending === 0) ready();
  };
  ui('config set IncludeHandles ' + ($('handles').checked ? 1 : 0)).then(r => done(parse(r)), () => ready());
  ui('config set HandleTimeoutMs ' + timeout).then(r => done(parse(r)), () => ready());
};
