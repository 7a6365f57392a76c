// The page's calls to the host: --ui commands, window commands and the
// bridge's confirmation dialog. Without a host every call answers at once.
'use strict';

const hasHost = !!window.toolHost;
const hv = (window.chrome && window.chrome.webview) || null;

function ui(cmd, opts) {
  if (!hasHost) {
    return Promise.resolve({ code: -1, out: JSON.stringify({ ok: false, message: tr('仅宿主环境可用') }) });
  }
  const options = Object.assign({ timeoutMs: 0 }, opts || {});
  try {
    // A call that throws or rejects counts as a reply without text.
    return Promise.resolve(window.toolHost.run('--ui ' + cmd, options)).catch(() => ({ code: -1 }));
  } catch (e) {
    return Promise.resolve({ code: -1 });
  }
}

function hostCall(name) {
  if (!hasHost || typeof window.toolHost[name] !== 'function') return;
  try { window.toolHost[name](); } catch (e) { /* the host is gone */ }
}

// okText (optional) names the confirming button.
function confirmWith(text, okText) {
  if (typeof window.uiConfirm !== 'function') return Promise.resolve(false);
  try {
    const asked = okText === undefined ? window.uiConfirm(text) : window.uiConfirm(text, '', okText);
    return Promise.resolve(asked).then(v => v === true, () => false);
  } catch (e) {
    return Promise.resolve(false);
  }
}
