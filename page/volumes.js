// The volume panel: the host's mount points to pick from, also remembered
// so that a volume root turns the handle view on.
'use strict';

function rememberDrives(list) {
  volumeRoots = list.filter(d => d && typeof d.root === 'string' && d.root !== '').map(d => d.root);
}

function closeVolumes() {
  $('volModal').classList.remove('on');
}

async function doDrives() {
  const r = parse(await ui('drives'));
  if (r.ok !== true) {
    note(trReply(r.message) || tr('枚举驱动器失败'), 'err');
    setStat(tr('枚举驱动器失败'), COLOUR_FAIL);
    return;
  }
  const drives = Array.isArray(r.drives) ? r.drives.filter(d => d && typeof d.root === 'string' && d.root !== '') : [];
  rememberDrives(drives);
  if (!drives.length) {
    note(tr('没有可用的驱动器。'), 'warn');
    setStat(tr('没有可用的驱动器'), COLOUR_BUSY);
    return;
  }
  const list = $('volList');
  list.textContent = '';
  for (const d of drives) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'volitem';
    b.textContent = d.root + '  (' + (d.type ? trReply(String(d.type)) : tr('其他')) + ')';
    b.title = d.root;
    b.addEventListener('click', () => {
      addPaths([d.root]);
      closeVolumes();
    });
    list.appendChild(b);
  }
  $('volModal').classList.add('on');
  const firstItem = list.querySelector('.volitem');
  if (firstItem) firstItem.focus();
}
