// Runs host/gtk/join_files.cmake over a fixture folder made of `files`
// (name to text) and returns its exit status, its error text and the joined
// text. SOURCE is the fixture's index.html (KIND=page) or parts.txt
// (KIND=bridge).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const joinScript = path.join(here, '..', '..', 'host', 'gtk', 'join_files.cmake');
const cmake = process.env.QUARROW_CMAKE || 'cmake';

export function joinFixture(kind, files) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quarrow-join-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(path.join(dir, name), text);
    const source = path.join(dir, kind === 'page' ? 'index.html' : 'parts.txt');
    const out = path.join(dir, 'joined.out');
    const r = spawnSync(cmake, ['-DKIND=' + kind, '-DSOURCE=' + source, '-DOUTPUT=' + out, '-P', joinScript],
      { encoding: 'utf8' });
    return { status: r.status, stderr: r.stderr, text: r.status === 0 ? readFileSync(out, 'utf8') : null };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
