// Paths a start of the window brings with it (a desktop launcher, a file
// manager, a second start handed over to this window): they join the path
// field and are queried at once, once start-up has applied the stored
// settings and learnt the mount points.
'use strict';

let startedUp = () => {};
const pageStarted = new Promise(resolve => { startedUp = resolve; });

async function queryLaunchPaths(paths) {
  const list = Array.isArray(paths) ? paths.filter(p => typeof p === 'string' && p !== '') : [];
  if (!list.length) return;
  await pageStarted;
  addPaths(list);
  // A query already running finishes first; the next one includes these.
  await whenIdle();
  doQuery();
}

if (hasHost && typeof window.toolHost.onLaunch === 'function') {
  window.toolHost.onLaunch(() => queryLaunchPaths(window.__toolLaunchPaths));
}
