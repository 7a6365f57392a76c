// Wires the page's controls and starts the page: the stored options first,
// then a query when paths came with the start. Loaded last, since it runs
// code of every other file.
'use strict';

(function hideMissingLogo() {
  const logo = document.querySelector('.tb .logo');
  if (!logo) return;
  const hide = () => logo.setAttribute('data-missing', '');
  logo.addEventListener('error', hide);
  if (logo.complete && logo.naturalWidth === 0) hide();
})();

for (const b of document.querySelectorAll('.tb .wb')) {
  b.addEventListener('click', () => {
    const act = b.getAttribute('data-act');
    hostCall(act === 'min' ? 'minimize' : act === 'max' ? 'maximize' : 'close');
  });
}
$('tb').addEventListener('mousedown', e => {
  if (e.button !== 0) return;
  if (e.target.closest && e.target.closest('button, input, select, textarea')) return;
  hostCall('drag');
});

$('query').addEventListener('click', doQuery);
$('stop').addEventListener('click', doStop);
$('copy').addEventListener('click', doCopy);
$('open').addEventListener('click', doReveal);
$('closeApp').addEventListener('click', doClose);
$('kill').addEventListener('click', doKill);
$('pickFile').addEventListener('click', pickFiles);
$('pickDir').addEventListener('click', pickFolder);
$('pickVol').addEventListener('click', doDrives);
$('paths').addEventListener('keydown', e => {
  if (e.key === 'Enter' && !e.isComposing) {
    e.preventDefault();
    doQuery();
  }
});
$('handles').addEventListener('change', () => saveConfig('IncludeHandles', $('handles').checked ? 1 : 0));
$('timeout').addEventListener('change', () => {
  const t = readTimeout();
  if (!t.refused) saveConfig('HandleTimeoutMs', t.value);
});

$('volCancel').addEventListener('click', closeVolumes);
$('volModal').addEventListener('mousedown', e => {
  if (e.target === $('volModal')) closeVolumes();
});
document.addEventListener('keydown', e => {
  if (e.key === 'Escape' && $('volModal').classList.contains('on')) {
    e.preventDefault();
    closeVolumes();
  }
});

if (hasHost && typeof window.toolHost.onDrop === 'function') {
  window.toolHost.onDrop(paths => {
    if (Array.isArray(paths) && paths.length) addPaths(paths);
  });
}

updateActions();
// Typing can start at once.
$('paths').focus();

async function startUp() {
  const r = parse(await ui('config get'));
  if (r.ok === true) {
    $('handles').checked = !!r.IncludeHandles;
    const t = r.HandleTimeoutMs;
    if (typeof t === 'number' && Number.isInteger(t) && t >= TIMEOUT_MIN && t <= TIMEOUT_MAX) {
      $('timeout').value = String(t);
      goodTimeout = t;
    }
    useStoredWidths(r);
  }
  // The table stays as the markup has it (an invitation) until the first
  // query.
  if ($('paths').value.trim()) {
    doQuery();
  } else {
    note(tr('拖入文件/目录/卷，或点击“文件…/目录…/卷…”添加后查询'));
    setStat(tr('就绪'));
  }
  // Learn the mount points, so that a dropped or typed volume root turns
  // the handle view on.
  const d = parse(await ui('drives'));
  if (d.ok === true && Array.isArray(d.drives)) rememberDrives(d.drives);
}

if (hasHost) startUp().then(startedUp);
