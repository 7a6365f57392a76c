// Joining the bridge script from its parts (host/gtk/join_files.cmake): the
// bridge the executable carries is the one the bridge tests run, and the
// join keeps to parts.txt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { joinFixture } from '../page/join_fixture.mjs';
import { joinedBridge } from './fake_window.mjs';

test('the bridge in the executable is the parts the tests load, in the same order', t => {
  const built = process.env.QUARROW_JOINED_BRIDGE;
  if (!built) return t.skip('no joined bridge (QUARROW_JOINED_BRIDGE): a build without the window');
  assert.equal(readFileSync(built, 'utf8'), joinedBridge());
});

test('join: the listed parts in order are one function body; comments and blank lines are skipped', () => {
  const r = joinFixture('bridge', {
    'parts.txt': '# first the context\nfirst.js\n\n  second.js  \n',
    'first.js': "'use strict';\nvar a = [1, 2]; // ; kept\n",
    'second.js': 'var b = a;\n',
  });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.text, "(function () {\n'use strict';\nvar a = [1, 2]; // ; kept\n\nvar b = a;\n})();\n");
});

test('join: a part parts.txt does not name fails the build', () => {
  const r = joinFixture('bridge', { 'parts.txt': 'first.js\n', 'first.js': '', 'forgotten.js': '' });
  assert.notEqual(r.status, 0);
  assert.match(r.stderr, /forgotten\.js/);
});
