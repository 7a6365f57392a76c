// Joining the page from its parts (host/gtk/join_files.cmake): the page the
// executable carries is the page the Node tests load, and the join's rules
// hold on small fixtures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { joinFixture } from './join_fixture.mjs';
import { pageDir, pageFile, partPath } from './page_script.mjs';

// The join as the page tests see it: local stylesheets inlined, each run of
// script lines one script block.
function expectedJoin(html, dir) {
  const read = name => readFileSync(existsSync(path.join(dir, name)) ? path.join(dir, name) : partPath(name), 'utf8');
  return html
    .replace(/<link rel="stylesheet" href="([^"]+)">\n/g,
      (tag, name) => (existsSync(path.join(dir, name)) ? '<style>\n' + read(name) + '</style>\n' : tag))
    .replace(/(?:<script src="[^"]+"><\/script>\n)+/g,
      run => '<script>\n' + [...run.matchAll(/src="([^"]+)"/g)].map(m => read(m[1])).join('') + '</script>\n');
}

test('the page in the executable is index.html with its parts inlined, fetching nothing but app.css', t => {
  const built = process.env.QUARROW_JOINED_PAGE;
  if (!built) return t.skip('no joined page (QUARROW_JOINED_PAGE): a build without the window');
  const page = readFileSync(built, 'utf8');
  assert.equal(page, expectedJoin(readFileSync(pageFile, 'utf8'), pageDir));
  assert.equal([...page.matchAll(/<script/g)].length, 1, 'one script block');
  assert.deepEqual([...page.matchAll(/(?:src|href)="([^"{]+)"/g)].map(m => m[1]), ['app.css']);
});

test('join: runs of scripts become blocks, local sheets inline, other links stay', () => {
  const r = joinFixture('page', {
    'index.html': '<head>\n<link rel="stylesheet" href="app.css">\n<link rel="stylesheet" href="own.css">\n</head>\n' +
      '<script src="a.js"></script>\n<script src="b.js"></script>\n<p>between</p>\n<script src="c.js"></script>\n',
    'own.css': 'p { color: red; }\n',
    'a.js': "'use strict';\nlet a = 1; // ; and [brackets] survive\n",
    'b.js': 'let b = a;\n',
    'c.js': 'let c = b;\n',
  });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.text,
    '<head>\n<link rel="stylesheet" href="app.css">\n<style>\np { color: red; }\n</style>\n</head>\n' +
    "<script>\n'use strict';\nlet a = 1; // ; and [brackets] survive\nlet b = a;\n</script>\n" +
    '<p>between</p>\n<script>\nlet c = b;\n</script>\n');
});

test('join: a script that is missing, or a part nobody names, fails the build', () => {
  const cases = [
    { files: { 'index.html': '<script src="gone.js"></script>\n' }, says: 'gone.js' },
    { files: { 'index.html': '<script src="a.js"></script>\n', 'a.js': '', 'stray.js': '' }, says: 'stray.js' },
    { files: { 'index.html': '<p></p>\n', 'stray.css': '' }, says: 'stray.css' },
  ];
  for (const c of cases) {
    const r = joinFixture('page', c.files);
    assert.notEqual(r.status, 0, JSON.stringify(c.files));
    assert.match(r.stderr, new RegExp(c.says.replace('.', '\\.')));
  }
});
