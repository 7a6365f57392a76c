// The two query options the host stores (handle view, handle time-out):
// saved when changed and once more when the window closes.
'use strict';

function timeoutValue() {
  const field = $('timeout');
  const v = clampTimeout(field.value);
  field.value = String(v);
  return v;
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
