// A query from the button to the table: the busy state, the query, its
// progress and its stop.
'use strict';

let busy = false;
let stopping = false;

// Callers waiting for the running query to end (see whenIdle).
let idleWaiters = [];

// How often a running query's progress is shown; nothing ticks while idle.
const PROGRESS_TICK_MS = 250;
let progressTimer = null;
let progressAsked = false;
let progressReply = {};
let queryStarted = 0;

// What the query is doing, from a --ui progress reply.
function phaseText(p) {
  switch (p.phase) {
    case 'resolve': return tr('正在检查路径');
    case 'fileView': return tr('正在查看文件的使用者');
    case 'scan':
      return tr('正在扫描描述符：已查看 ') + numberOrZero(p.processes) + tr(' 个进程、') +
        numberOrZero(p.descriptors) + tr(' 个描述符，匹配 ') + numberOrZero(p.matched) + tr(' 处');
    case 'finish': return tr('正在读取占用进程的信息');
    default: return tr('正在开始');
  }
}

// "查询中… 3.2 秒 · <phase>"
function progressText(elapsedMs, p) {
  return tr('查询中… ') + (Math.max(0, elapsedMs) / 1000).toFixed(1) + tr(' 秒') + ' · ' + phaseText(p || {});
}

function showProgress() {
  const text = progressText(Date.now() - queryStarted, progressReply);
  if (!stopping) setStat(text, COLOUR_BUSY);
  const empty = $('empty');
  if (!empty.hidden) empty.textContent = text;
}

async function askProgress() {
  if (progressAsked) return;
  progressAsked = true;
  try {
    const p = parse(await ui('progress'));
    if (busy && p.ok === true) progressReply = p;
  } finally {
    progressAsked = false;
  }
  // Once the first rows are drawn, the status line is theirs.
  if (busy && progressTimer !== null) showProgress();
}

function reducedMotion() {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' &&
    window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function progressTick() {
  progressTimer = null;
  if (!busy) return;
  showProgress();
  askProgress();
  if (!reducedMotion()) $('dot').classList.toggle('dim');
  progressTimer = setTimeout(progressTick, PROGRESS_TICK_MS);
}

function startProgress() {
  queryStarted = Date.now();
  progressReply = {};
  showProgress();
  progressTimer = setTimeout(progressTick, PROGRESS_TICK_MS);
}

function stopProgress() {
  if (progressTimer !== null) clearTimeout(progressTimer);
  progressTimer = null;
  $('dot').classList.remove('dim');
}

// Runs a slow owner action with its button disabled and the busy mark on,
// so the click visibly took; the status line says what is going on.
async function whileBusy(buttonId, statText, action) {
  const button = $(buttonId);
  button.disabled = true;
  button.classList.add('working');
  document.body.classList.add('is-working');
  setStat(statText, COLOUR_BUSY);
  try {
    return await action();
  } finally {
    button.classList.remove('working');
    document.body.classList.remove('is-working');
    updateActions();
  }
}

function setBusy(b) {
  busy = !!b;
  if (!busy) idleWaiters.splice(0).forEach(resolve => resolve());
  $('paths').disabled = busy;
  $('handles').disabled = busy;
  $('timeout').disabled = busy;
  $('stop').disabled = !busy;
  document.body.classList.toggle('is-busy', busy);
  updateActions();
}

// A reply from this many characters up shows its first rows before the
// rest is read: the first FIRST_OWNER_LINES owners at once, the others in
// pieces of about OWNER_PIECE_CHARS characters, one piece a task. The host
// sends the start of a large reply with that many owners inside its result
// message (kReplyStartOwnerLines in host/served_reply.h).
const OWNER_LINES_MIN_CHARS = 256 * 1024;
const FIRST_OWNER_LINES = 120;
const OWNER_PIECE_CHARS = 512 * 1024;

function isOwnerRecord(o) {
  return !!o && typeof o === 'object';
}

// The reader of a large query answer laid out one owner a line, else null.
function largeOwnerLines(answer) {
  const out = answer ? answer.out : undefined;
  return typeof out === 'string' && out.length >= OWNER_LINES_MIN_CHARS ? ownerLineReader(out) : null;
}

function nextTask() {
  return new Promise(resolve => setTimeout(resolve, 0));
}

// The first rows of a large reply, drawn in reply order while the rest is
// still read: the count and a chosen sort wait for the last row.
function showFirstRows(list) {
  stopProgress();
  $('stop').disabled = true;
  owners = list;
  setRowsArriving(true);
  render();
}

// Draws the first owners of the answer at once and adds the rest piece by
// piece on later tasks, so the page stays responsive; the count, sort and
// filter follow once every row is in. The reply, its owners being the
// table's own; a piece that does not parse gives the whole answer parsed
// in one go instead (the same rows, or the format error).
async function readOwnerLines(lines, answer) {
  const first = lines.next(FIRST_OWNER_LINES, 0);
  if (!first) return parse(answer);
  showFirstRows(first.filter(isOwnerRecord));
  while (!lines.done()) {
    await nextTask();
    const piece = lines.next(0, OWNER_PIECE_CHARS);
    if (!piece) return parse(answer);
    for (const o of piece) if (isOwnerRecord(o)) owners.push(o);
  }
  lines.rest.owners = owners;
  return lines.rest;
}

// Reads a query reply as its text arrives (onText takes each piece, which
// may be large): the text is read up to the first FIRST_OWNER_LINES owners
// at once, drawn, and the rest in pieces of OWNER_PIECE_CHARS characters,
// one a task, so the window paints and stays responsive. reply(answer)
// gives the reply with the table's owners once the whole answer is in and
// read; null when nothing was drawn.
function ownerLineStream() {
  const FIRST_PIECE_CHARS = 64 * 1024;
  const feed = ownerLineFeed();
  const unread = [];
  const read = [];
  let chars = 0;
  let drawn = false;
  let broken = false;
  let pumping = false;
  let justDrawn = false;

  function readSome(limit) {
    let piece = unread[0];
    if (piece.length > limit) {
      unread[0] = piece.slice(limit);
      piece = piece.slice(0, limit);
    } else {
      unread.shift();
    }
    const got = feed.push(piece);
    if (!got) {
      broken = true;
      unread.length = 0;
      return;
    }
    for (const o of got) if (isOwnerRecord(o)) read.push(o);
  }

  function pump() {
    pumping = false;
    if (broken || !unread.length) return;
    readSome(OWNER_PIECE_CHARS);
    if (unread.length) {
      pumping = true;
      setTimeout(pump, 0);
    }
  }

  return {
    onText(piece) {
      if (broken || !busy) return;
      chars += piece.length;
      unread.push(piece);
      while (!drawn && !broken && unread.length) {
        readSome(FIRST_PIECE_CHARS);
        if (read.length < FIRST_OWNER_LINES) continue;
        drawn = true;
        showFirstRows(read);
        justDrawn = true;
      }
      if (!drawn) return undefined;
      // Just drawn: reading waits until the frame with the first rows is painted.
      const frame = justDrawn && typeof requestAnimationFrame === 'function'
        ? new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0))) : Promise.resolve();
      justDrawn = false;
      if (!pumping && unread.length) {
        pumping = true;
        frame.then(() => setTimeout(pump, 0));
      }
      return frame;
    },
    async reply(answer) {
      if (!drawn) return null;
      while (pumping) await nextTask();
      const out = answer ? answer.out : undefined;
      const rest = !broken && typeof out === 'string' && out.length === chars ? feed.end() : null;
      if (!rest) return parse(answer);
      rest.owners = read;
      return rest;
    },
  };
}

async function doQuery() {
  if (busy) return;
  const text = $('paths').value.trim();
  if (!text) {
    note(tr('请先选择或拖入要查询的文件、目录或卷。'), 'warn');
    setStat(tr('请先添加路径'), COLOUR_BUSY);
    return;
  }
  const handles = $('handles').checked ? 1 : 0;
  const t = readTimeout();
  if (t.refused) return;
  const timeout = t.value;

  stopping = false;
  owners = [];
  render();
  const empty = $('empty');
  empty.hidden = false;
  empty.textContent = tr('查询中…');
  note(tr('查询中…') + (handles ? tr('（含句柄视图，可能需要较长时间）') : ''));
  setStat(tr('查询中…'), COLOUR_BUSY);
  setBusy(true);
  startProgress();

  let reply = {};
  try {
    // The first rows need not wait for the rest, a chosen sort included:
    // they show in reply order, marked as not yet sorted.
    const stream = ownerLineStream();
    const answer = await ui(queryCommand(text, handles, timeout), { lane: 'query', onText: stream.onText });
    const streamed = await stream.reply(answer);
    const lines = streamed ? null : largeOwnerLines(answer);
    reply = streamed || (lines ? await readOwnerLines(lines, answer) : parse(answer));
  } finally {
    // Whatever came back, the page leaves the busy state.
    stopProgress();
    const stopped = stopping;
    stopping = false;
    setRowsArriving(false);
    setBusy(false);
    if (reply.owners === owners) {
      // Read line by line into the table: the rows shown stay as they are.
      rebuildView();
    } else {
      owners = Array.isArray(reply.owners) ? reply.owners.filter(isOwnerRecord) : [];
      render();
    }
    const out = queryOutcome(reply, owners.length, stopped);
    note(out.text, out.kind);
    setStat(out.stat, out.colour);
  }
}

// Resolves once no query runs.
function whenIdle() {
  return busy ? new Promise(resolve => idleWaiters.push(resolve)) : Promise.resolve();
}

function doStop() {
  if (!busy) return;
  stopping = true;
  $('stop').disabled = true;
  note(tr('正在停止…'), 'warn');
  setStat(tr('正在停止…'), COLOUR_BUSY);
  ui('cancel');
}
