// The bridge's request API, host messages, time-outs and stored settings,
// run in a stand-in window.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createWindow, settle } from './fake_window.mjs';

const TIMEOUT = { code: -3, out: '执行超时', timeout: true };
// Values made inside the script's own realm compare by content.
const plain = value => JSON.parse(JSON.stringify(value));

test('does nothing without the host bridge or when a toolHost exists', () => {
  const bare = createWindow({ noWebview: true });
  assert.equal(bare.win.toolHost, undefined);
  assert.equal(bare.doc.documentElement.getAttribute('data-theme'), null);

  const preset = { mine: true };
  const twice = createWindow({ presetToolHost: preset });
  assert.equal(twice.win.toolHost, preset);
  assert.deepEqual(twice.sent, []);
  assert.equal(twice.win.uiAlert, undefined);
});

test('every method sends its own message with ids counted across kinds', () => {
  const env = createWindow();
  const h = env.win.toolHost;
  const calls = [
    [() => h.run('--ui state'), '{"type":"run","id":"h1","args":"--ui state","lane":"control","timeoutMs":0}'],
    [() => h.pick({ filter: '*.txt', title: 'T' }), '{"type":"pick","id":"p2","mode":"open","filter":"*.txt","title":"T","defaultName":""}'],
    [() => h.openPath('/tmp/a b'), '{"path":"/tmp/a b","type":"openPath","id":"x3"}'],
    [() => h.run(null), '{"type":"run","id":"h4","args":"","lane":"control","timeoutMs":0}'],
    [() => h.call('--ui query', { lane: 'query', timeoutMs: 5000 }), '{"type":"run","id":"h5","args":"--ui query","lane":"query","timeoutMs":5000}'],
    [() => h.open(), '{"type":"pick","id":"p6","mode":"open","filter":"","title":"","defaultName":""}'],
    [() => h.save({ defaultName: 'r.txt', mode: 'multi' }), '{"type":"pick","id":"p7","mode":"save","filter":"","title":"","defaultName":"r.txt"}'],
    [() => h.pickFolder({ title: '选择目录' }), '{"type":"pick","id":"p8","mode":"folder","filter":"","title":"选择目录","defaultName":""}'],
    [() => h.pickMulti(), '{"type":"pick","id":"p9","mode":"multi","filter":"","title":"","defaultName":""}'],
    [() => h.openUrl('https://example.invalid/'), '{"url":"https://example.invalid/","type":"openUrl","id":"x10"}'],
    [() => h.mapFolder('/media'), '{"path":"/media","type":"mapFolder","id":"x11"}'],
    [() => h.clipboardRead(), '{"op":"read","type":"clipboard","id":"x12"}'],
    [() => h.clipboardWrite(null), '{"op":"write","text":"","type":"clipboard","id":"x13"}'],
    [() => h.getWinPrefs(), '{"op":"get","type":"winpref","id":"x14"}'],
    [() => h.setWinPrefs(1, 0), '{"op":"set","saveSize":true,"savePos":false,"type":"winpref","id":"x15"}'],
    [() => h.relaunchAdmin(), '{"type":"relaunchAdmin","id":"x16"}'],
    [() => h.relaunchAdmin('--x'), '{"args":"--x","type":"relaunchAdmin","id":"x17"}'],
    [() => h.cancel('h5'), '{"type":"cancel","id":"h5","policy":"always"}'],
  ];
  for (const [call, expected] of calls) {
    env.sent.length = 0;
    call();
    assert.deepEqual(env.sent, [expected]);
  }

  env.sent.length = 0;
  h.drag(); h.minimize(); h.maximize(); h.close();
  assert.deepEqual(env.sent, ['drag', 'min', 'max', 'close']);
});

test('replies complete their own request once; later copies are dropped', async () => {
  const env = createWindow();
  const events = [];
  env.win.toolHost.onEvent(m => events.push(m));
  const first = env.win.toolHost.run('--ui state');
  const second = env.win.toolHost.clipboardRead();

  const reply = { type: 'clipboard', id: 'x2', ok: true, text: 'hi' };
  env.hostSends(reply);
  env.hostSends({ type: 'result', id: 'h1', code: 0, out: '{"ok":true}' });
  assert.deepEqual(plain(await second), reply);
  assert.deepEqual(plain(await first), { type: 'result', id: 'h1', code: 0, out: '{"ok":true}' });

  env.hostSends({ type: 'result', id: 'h1', code: 0, out: 'again' });
  env.hostSends({ type: 'tick', id: 'h99' });
  assert.deepEqual(events, [], 'a reply or message with an id nobody waits for is dropped');
});

test('a reply served by address completes its request with the fetched text, or an empty one', async () => {
  const served = { 'reply/1': '{"ok":true,"n":1}' };
  const asked = [];
  const env = createWindow({
    setup(win) {
      win.fetch = url => {
        asked.push(url);
        if (url === 'reply/3') return Promise.reject(new Error('gone'));
        const text = served[url];
        return Promise.resolve({ ok: text !== undefined, text: () => Promise.resolve(text) });
      };
    },
  });
  const runs = [1, 2, 3].map(() => env.win.toolHost.run('--ui query x', { lane: 'query' }));
  for (const n of [1, 2, 3]) env.hostSends({ type: 'result', id: 'h' + n, code: 0, out: '', outUrl: 'reply/' + n });
  const replies = (await Promise.all(runs)).map(plain);
  assert.deepEqual(asked, ['reply/1', 'reply/2', 'reply/3']);
  assert.deepEqual(replies, [
    { type: 'result', id: 'h1', code: 0, out: '{"ok":true,"n":1}' },
    { type: 'result', id: 'h2', code: 0, out: '' },
    { type: 'result', id: 'h3', code: 0, out: '' },
  ]);
});

test('a served reply is handed on piece by piece as it arrives and still completes whole', async () => {
  const text = '{"owners":[\n{"file":"/t/\u00e9\u4e2d\u{1F600}"},\n{"file":"\u00e9"}\n]}';
  const bytes = new TextEncoder().encode(text);
  // Chunks that cut every multibyte character somewhere, then a stream cut
  // off before its end, then one that fails outright.
  const cuts = [[1, 17, 18, 19, 21, 22, 23, 24, 25, bytes.length], [5, 30], [0]];
  const env = createWindow({
    setup(win) {
      win.TextDecoder = TextDecoder;
      win.fetch = url => {
        const n = Number(url.split('/')[1]);
        const ends = cuts[n - 1];
        let at = 0;
        let i = 0;
        const reader = {
          read() {
            if (i < ends.length) {
              const value = bytes.slice(at, ends[i]);
              at = ends[i++];
              return Promise.resolve({ done: false, value });
            }
            return n === 1 ? Promise.resolve({ done: true }) : Promise.reject(new Error('cut'));
          },
        };
        return Promise.resolve({ ok: true, body: { getReader: () => reader }, text: () => Promise.resolve(text) });
      };
    },
  });
  const pieces = [[], [], []];
  const runs = [0, 1, 2].map(i => env.win.toolHost.run('--ui query x', { lane: 'query', onText: p => pieces[i].push(p) }));
  const plainRun = env.win.toolHost.run('--ui query x', { lane: 'query' });
  for (const n of [1, 2, 3, 4]) env.hostSends({ type: 'result', id: 'h' + n, code: 0, out: '', outUrl: 'reply/' + n });
  // Each chunk is read on a task of its own.
  for (let i = 0; i < 40; i++) {
    await settle();
    env.advance(0);
  }
  const replies = (await Promise.all(runs)).map(r => r.out);
  assert.deepEqual(replies, [text, '', ''], 'the whole text, or none when the stream breaks');
  assert.equal(pieces[0].join(''), text);
  assert.ok(pieces[0].length > 5, 'handed on in pieces');
  const came = pieces[1].join('');
  assert.ok(came.length > 20 && text.startsWith(came), 'a cut stream hands on what came');
  assert.equal((await plainRun).out, text, 'a request without onText reads the text whole');
});

test('a served reply with its start in the message hands the start on at once and fetches the rest after it', async () => {
  const start = '{"owners":[\n{"file":"/t/\u00e9"},\n';
  const rest = '{"file":"/t/\u4e2d"}\n]}';
  const asked = [];
  const env = createWindow({
    setup(win) {
      win.TextDecoder = TextDecoder;
      win.fetch = url => {
        asked.push(url);
        if (url === 'reply/3') return Promise.resolve({ ok: false });
        const chunks = [new TextEncoder().encode(rest)];
        const reader = { read: () => Promise.resolve(chunks.length ? { done: false, value: chunks.shift() } : { done: true }) };
        return Promise.resolve({ ok: true, body: { getReader: () => reader }, text: () => Promise.resolve(rest) });
      };
    },
  });
  const pieces = [];
  let release = null;
  const held = new Promise(resolve => { release = resolve; });
  const run = onText => env.win.toolHost.run('--ui query x', { lane: 'query', onText });
  const runs = [
    run(p => { pieces.push(p); return pieces.length === 1 ? held : undefined; }),
    run(undefined),
    run(() => {}),
  ];
  for (const n of [1, 2, 3]) {
    env.hostSends({ type: 'result', id: 'h' + n, code: 0, out: '', outStart: start, outUrl: 'reply/' + n });
  }
  assert.deepEqual(pieces, [start], 'the start is handed on within the message');
  const drain = async () => {
    for (let i = 0; i < 20; i++) {
      await settle();
      env.advance(0);
    }
  };
  await drain();
  assert.deepEqual(asked.sort(), ['reply/2', 'reply/3'], 'the rest waits until the listener is done with the start');
  release();
  await drain();
  assert.ok(asked.includes('reply/1'));
  assert.equal(pieces.join(''), start + rest);
  const replies = (await Promise.all(runs)).map(plain);
  assert.deepEqual(replies.map(r => r.out), [start + rest, start + rest, ''], 'the whole text, or none when the rest cannot be read');
  assert.ok(replies.every(r => !('outStart' in r) && !('outUrl' in r)));
});

test('host pushes reach drop, launch and event listeners', () => {
  const env = createWindow({ launchArgs: 42 });
  assert.equal(env.win.__toolLaunchArgs, '', 'launch arguments are normalised to text');
  const seen = [];
  env.win.toolHost.onDrop(p => seen.push(['drop', p]));
  env.win.toolHost.onLaunch(a => seen.push(['launch', a]));
  env.win.toolHost.onEvent(m => seen.push(['event', m.type]));

  env.hostSends({ type: 'drop', paths: ['/a', '/b c'] });
  env.hostSends({ type: 'drop' });
  env.hostSends({ type: 'launch', args: '--x' });
  env.hostSends({ type: 'tick' });
  env.hostSends({ type: 'native', id: 'n1' });
  env.hostSends('__hostShown');
  env.hostSends({});
  env.hostSends(null);

  assert.deepEqual(plain(seen), [
    ['drop', ['/a', '/b c']],
    ['drop', []],
    ['launch', '--x'],
    ['event', 'tick'],
    ['event', 'native'],
  ]);
  assert.equal(env.win.__toolLaunchArgs, '--x');
});

test('page-side time-outs resolve with the time-out object and drop the late reply', async () => {
  const env = createWindow();
  const h = env.win.toolHost;
  let prefs = null;
  let run = null;
  let untimed = null;
  h.getWinPrefs().then(r => { prefs = r; });
  h.run('--ui query', { lane: 'query', timeoutMs: 300 }).then(r => { run = r; });
  h.run('--ui state').then(r => { untimed = r; });

  env.advance(299);
  await settle();
  assert.equal(run, null);
  env.advance(1);
  await settle();
  assert.deepEqual(plain(run), TIMEOUT);

  env.advance(1699);
  await settle();
  assert.equal(prefs, null);
  env.advance(1);
  await settle();
  assert.deepEqual(plain(prefs), TIMEOUT);

  const events = [];
  h.onEvent(m => events.push(m));
  env.hostSends({ type: 'action', id: 'x1', ok: true, saveSize: true, savePos: true });
  await settle();
  assert.deepEqual(plain(prefs), TIMEOUT, 'the late reply changes nothing');
  assert.deepEqual(events, []);

  env.advance(600000);
  await settle();
  assert.equal(untimed, null, 'without a time-out a request waits for its reply');
});

test('a relaunch reply under its fixed id completes the waiting relaunch', async () => {
  const env = createWindow();
  const pending = env.win.toolHost.relaunchAdmin('--x');
  env.hostSends({ type: 'action', id: 'relaunchAdmin', ok: false });
  assert.deepEqual(plain(await pending), { type: 'action', id: 'relaunchAdmin', ok: false });
});

test('theme and settings are read from the tool\'s own storage keys', () => {
  const fresh = createWindow({ exeName: 'Quarrow.exe' });
  assert.equal(fresh.doc.documentElement.getAttribute('data-theme'), 'dark');
  assert.equal(fresh.strings()[0], '__theme:dark');
  assert.equal(fresh.doc.documentElement.getAttribute('data-tool-text'), 'normal');
  assert.equal(fresh.doc.documentElement.getAttribute('data-tool-motion'), 'on');

  const light = createWindow({
    exeName: 'Quarrow.exe',
    storage: {
      'toolTheme:quarrow.exe': 'light',
      'toolUi:quarrow.exe': JSON.stringify({ textSize: 'larger', motion: false }),
      'toolTheme:default': 'dark',
    },
  });
  assert.equal(light.doc.documentElement.getAttribute('data-theme'), 'light');
  assert.equal(light.strings()[0], '__theme:light');
  assert.equal(light.doc.documentElement.getAttribute('data-tool-text'), 'larger');
  assert.equal(light.doc.documentElement.getAttribute('data-tool-motion'), 'off');

  const unnamed = createWindow({ exeName: '', storage: { 'toolTheme:default': 'light' } });
  assert.equal(unnamed.doc.documentElement.getAttribute('data-theme'), 'light');

  const odd = createWindow({
    exeName: 'quarrow',
    storage: {
      'toolTheme:quarrow': 'LIGHT',
      'toolUi:quarrow': JSON.stringify({ textSize: 'huge', textColorDark: 'red', motion: 'no' }),
    },
  });
  assert.equal(odd.doc.documentElement.getAttribute('data-theme'), 'dark', 'only the exact value light is light');
  assert.equal(odd.doc.documentElement.getAttribute('data-tool-text'), 'normal');
  assert.equal(odd.doc.documentElement.getAttribute('data-tool-motion'), 'on');

  const garbage = createWindow({ exeName: 'quarrow', storage: { 'toolUi:quarrow': '{not json' } });
  assert.equal(garbage.doc.documentElement.getAttribute('data-tool-text'), 'normal');
});

test('without storage the document keeps its theme and the API still works', async () => {
  const env = createWindow({ storageBroken: true });
  assert.equal(env.doc.documentElement.getAttribute('data-theme'), null);
  const reply = env.win.toolHost.run('--ui state');
  env.hostSends({ type: 'result', id: 'h1', code: 0, out: '' });
  assert.equal((await reply).code, 0);
});

test('toolhost:ready is raised once, after the API exists', () => {
  let sawApi = null;
  createWindow({
    setup(win, doc) {
      doc.addEventListener('toolhost:ready', () => { sawApi = typeof win.toolHost.run; });
    },
  });
  assert.equal(sawApi, 'function');
});
