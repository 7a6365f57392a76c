// Bridge part: the in-page dialogs uiAlert, uiConfirm and uiPrompt.

var DIALOG_CSS = [
  '.ui-mask{position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;',
  'justify-content:center;background:rgba(0,0,0,.48);opacity:0;transition:opacity .16s ease;}',
  '.ui-mask.show{opacity:1;}',
  '.ui-box{width:min(440px,calc(100vw - 48px));box-sizing:border-box;padding:18px 18px 14px;',
  'border-radius:var(--r-lg,14px);background:var(--panel,#1E2025);color:var(--text,#F5F7FB);',
  'border:1px solid var(--line-2,#383D47);box-shadow:0 24px 64px rgba(0,0,0,.45),0 2px 8px rgba(0,0,0,.25);',
  'font:13px/1.55 var(--font,sans-serif);transform:translateY(8px) scale(.98);',
  'transition:transform .18s cubic-bezier(.2,.8,.2,1);user-select:text;}',
  '.ui-mask.show .ui-box{transform:none;}',
  '.ui-title{font-size:14px;font-weight:600;margin:0 0 8px;}',
  '.ui-text{white-space:pre-wrap;word-break:break-word;max-height:50vh;overflow:auto;color:var(--text-2,#C7CFDB);}',
  '.ui-input{display:block;width:100%;box-sizing:border-box;margin:12px 0 0;height:32px;padding:0 10px;',
  'border-radius:var(--r-sm,7px);border:1px solid var(--line-2,#383D47);background:var(--bg-2,#191B1F);',
  'color:var(--text,#F5F7FB);font:inherit;outline:none;}',
  '.ui-input:focus{border-color:var(--accent,#4C8DFF);box-shadow:0 0 0 3px var(--accent-dim,rgba(76,141,255,.13));}',
  '.ui-actions{display:flex;justify-content:flex-end;gap:8px;margin-top:16px;}',
  '.ui-btn{min-width:76px;height:32px;padding:0 14px;border-radius:var(--r-sm,7px);font:inherit;cursor:pointer;',
  'border:1px solid var(--line-2,#383D47);background:var(--card,#22252B);color:var(--text,#F5F7FB);}',
  '.ui-btn:hover{background:var(--card-hover,#272B32);}',
  '.ui-btn:focus-visible{outline:2px solid var(--accent,#4C8DFF);outline-offset:2px;}',
  '.ui-btn.ui-ok{border-color:transparent;color:#fff;',
  'background:linear-gradient(180deg,var(--accent-2,#6FA3FF),var(--accent,#4C8DFF));}',
  '.ui-btn.ui-ok:hover{filter:brightness(1.06);}',
  '.ui-mask[hidden],[hidden].ui-title,[hidden].ui-input,[hidden].ui-btn{display:none;}'
].join('');

var dialogParts = null;
var dialogQueue = Promise.resolve();

function buildDialog() {
  if (dialogParts) return dialogParts;
  var style = make('style', '', { 'data-toolui': 'dialog' });
  style.textContent = DIALOG_CSS;
  (doc.head || root).appendChild(style);

  var mask = make('div', 'ui-mask', { hidden: '' });
  var box = make('div', 'ui-box', { role: 'dialog', 'aria-modal': 'true' });
  var title = make('div', 'ui-title');
  var body = make('div', 'ui-text');
  var input = make('input', 'ui-input', { type: 'text', spellcheck: 'false', autocomplete: 'off' });
  var actions = make('div', 'ui-actions');
  var cancel = make('button', 'ui-btn ui-cancel', { type: 'button' });
  var ok = make('button', 'ui-btn ui-ok', { type: 'button' });
  cancel.textContent = tr('取消');
  ok.textContent = tr('确定');
  actions.appendChild(cancel);
  actions.appendChild(ok);
  box.appendChild(title);
  box.appendChild(body);
  box.appendChild(input);
  box.appendChild(actions);
  mask.appendChild(box);
  doc.body.appendChild(mask);
  window.__uiLayer = mask;
  dialogParts = { mask: mask, box: box, title: title, body: body, input: input, cancel: cancel, ok: ok };
  return dialogParts;
}

// Shows one dialog and resolves with its value; kind is alert, confirm
// or prompt.
function showDialog(kind, message, title, value, okText) {
  return new Promise(function (resolve) {
    onReady(function () {
      if (!doc.body) {
        resolve(kind === 'prompt' ? null : kind === 'alert');
        return;
      }
      var d = buildDialog();
      var before = doc.activeElement;
      var done = false;

      d.title.textContent = text(title);
      d.title.hidden = !title;
      d.body.textContent = text(message);
      d.input.hidden = kind !== 'prompt';
      d.input.value = kind === 'prompt' ? text(value) : '';
      d.cancel.hidden = kind === 'alert';
      d.ok.textContent = kind === 'confirm' && okText ? text(okText) : tr('确定');
      d.box.setAttribute('aria-label', text(title) || text(message).slice(0, 40));

      function finish(confirmed) {
        if (done) return;
        done = true;
        d.mask.removeEventListener('mousedown', onBackdrop);
        doc.removeEventListener('keydown', onKey, true);
        d.ok.removeEventListener('click', onOk);
        d.cancel.removeEventListener('click', onCancel);
        d.mask.classList.remove('show');
        d.mask.hidden = true;
        if (before && typeof before.focus === 'function') {
          try { before.focus(); } catch (e) { /* element gone */ }
        }
        if (kind === 'prompt') resolve(confirmed ? d.input.value : null);
        else if (kind === 'confirm') resolve(!!confirmed);
        else resolve(undefined);
      }
      function onOk() { finish(true); }
      function onCancel() { finish(kind === 'alert'); }
      function onBackdrop(e) {
        if (e.target === d.mask) finish(kind === 'alert');
      }
      function onKey(e) {
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          finish(kind === 'alert');
        } else if (e.key === 'Enter' && !e.isComposing) {
          if (kind === 'prompt' && doc.activeElement !== d.input) return;
          if (doc.activeElement === d.cancel) return;
          e.preventDefault();
          e.stopPropagation();
          finish(true);
        } else if (e.key === 'Tab') {
          var stops = [d.input, d.cancel, d.ok].filter(function (el) { return !el.hidden; });
          var at = stops.indexOf(doc.activeElement);
          e.preventDefault();
          var next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
          stops[next].focus();
        }
      }

      d.mask.addEventListener('mousedown', onBackdrop);
      doc.addEventListener('keydown', onKey, true);
      d.ok.addEventListener('click', onOk);
      d.cancel.addEventListener('click', onCancel);
      d.mask.hidden = false;
      requestFrame(function () {
        if (!done) d.mask.classList.add('show');
      });
      if (kind === 'prompt') {
        d.input.focus();
        if (typeof d.input.select === 'function') d.input.select();
      } else {
        d.ok.focus();
      }
    });
  });
}

// One dialog at a time: a second call waits for the first to close.
function queueDialog(kind, message, title, value, okText) {
  var result = dialogQueue.then(function () {
    return showDialog(kind, message, title, value, okText);
  });
  dialogQueue = result.then(function () {}, function () {});
  return result;
}

function requestFrame(fn) {
  if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(fn);
  else setTimeout(fn, 16);
}
