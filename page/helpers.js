// Pure helpers of the lock query page: no DOM and no host, so the page's
// unit tests load this file on its own.
'use strict';

const TIMEOUT_MIN = 500;
const TIMEOUT_MAX = 120000;

// Mount points from the last "drives" reply; a path equal to one of them is
// a volume root.
let volumeRoots = [];

// Quotes one argument so that the host's command-line splitter gives it
// back unchanged: backslashes only escape when a double quote follows, so
// those runs (and the run before the closing quote) are doubled.
function quote(p) {
  const s = String(p);
  let out = '"';
  let slashes = 0;
  for (const ch of s) {
    if (ch === '\\') {
      out += ch;
      slashes++;
    } else if (ch === '"') {
      out += '\\'.repeat(slashes) + '\\"';
      slashes = 0;
    } else {
      out += ch;
      slashes = 0;
    }
  }
  return out + '\\'.repeat(slashes) + '"';
}

// The JSON object of a command reply. A reply without text is an empty
// object; text that is not a JSON object is a format error.
function parse(r) {
  if (!r || r.out === undefined || r.out === null) return {};
  try {
    const v = JSON.parse(String(r.out));
    if (v && typeof v === 'object' && !Array.isArray(v)) return v;
  } catch (e) { /* falls through to the format error */ }
  return { ok: false, message: tr('返回格式错误') };
}

function hasValue(v) {
  return v !== undefined && v !== null && v !== '';
}

function ownerLabel(o) {
  return (o.name || tr('(未知进程)')) + ' (PID ' + (hasValue(o.pid) ? String(o.pid) : '?') + ')';
}

// The access labels of a record ("读|写"), each in the page's language.
function accessText(access) {
  return String(access).split('|').map(trReply).join('|');
}

function handleText(o) {
  if (!o.handleType && !o.access) return '';
  return (o.handleType || 'File') + ' / ' + (o.access ? accessText(o.access) : tr('未知'));
}

// How the process holds the object: the short text, with the lock after
// " · " when there is one. Empty when the reply has no such members.
function howText(o) {
  const how = typeof o.howText === 'string' ? o.howText : '';
  const lock = typeof o.lockText === 'string' ? o.lockText : '';
  return how && lock ? how + ' · ' + lock : how || lock;
}

function howTip(o) {
  const detail = typeof o.howDetail === 'string' ? o.howDetail : '';
  const lock = typeof o.lockText === 'string' ? o.lockText : '';
  return detail && lock ? detail + '\n' + lock : detail || lock;
}

// The application type, with the service unit after it when there is one.
function typeText(o) {
  const type = o.appType ? trReply(String(o.appType)) : '';
  const unit = typeof o.unit === 'string' ? o.unit : '';
  return unit ? (type ? type + ' (' + unit + ')' : unit) : type;
}

// The ten cells of one table row, in column order; tip is the tool tip
// where it differs from the text.
const OWNER_CELLS = [
  o => ({ text: o.file ? String(o.file) : '', cls: 'path' }),
  o => ({ text: o.name ? String(o.name) : tr('(未知进程)'), cls: '' }),
  o => ({ text: hasValue(o.pid) ? String(o.pid) : '', cls: 'num' }),
  o => ({ text: howText(o), cls: '', tip: howTip(o) }),
  o => ({ text: typeText(o), cls: '', tip: typeof o.unit === 'string' && o.unit ? o.unit : '' }),
  o => ({ text: o.restartable === true ? tr('是') : tr('否'), cls: '' }),
  o => ({ text: o.startTime ? String(o.startTime) : tr('未知'), cls: 'mono' }),
  o => ({ text: handleText(o), cls: 'mono' }),
  o => ({ text: o.source ? trReply(String(o.source)) : '', cls: '' }),
  o => ({ text: o.exe ? String(o.exe) : tr('(无法读取)'), cls: 'path' }),
];

function ownerCells(o) {
  return OWNER_CELLS.map(cell => cell(o));
}

// One cell of a row, for when the others are not needed (sorting).
function ownerCell(o, column) {
  return OWNER_CELLS[column](o);
}

// The handle time-out a field text stands for: base-10 digits, clamped.
function clampTimeout(text) {
  const n = parseInt(String(text), 10);
  if (Number.isNaN(n) || n < TIMEOUT_MIN) return TIMEOUT_MIN;
  if (n > TIMEOUT_MAX) return TIMEOUT_MAX;
  return n;
}

// The handle time-out a field text stands for when it is a whole number
// (clamped); null for anything else, so that a typo is refused rather than
// read as some number.
function strictTimeout(text) {
  const s = String(text).trim();
  return /^[0-9]+$/.test(s) ? clampTimeout(s) : null;
}

function numberOrZero(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

// The entries of the path field: cut at semicolons and line breaks,
// trimmed, empty pieces dropped.
function splitPathText(text) {
  return String(text).split(/[;\r\n]/).map(s => s.trim()).filter(s => s !== '');
}

function withoutTrailingSlash(p) {
  return p.length > 1 ? p.replace(/\/+$/, '') || '/' : p;
}

function isVolumeRoot(p) {
  const s = withoutTrailingSlash(String(p));
  return s !== '' && volumeRoots.some(r => withoutTrailingSlash(String(r)) === s);
}

// Adds new paths to the field text. Paths compare case-sensitively, as the
// file system does. Returns the new field text, how many were added and
// whether one of them is a volume root.
function mergePaths(fieldText, list) {
  const pieces = splitPathText(fieldText);
  const known = new Set(pieces);
  let added = 0;
  let volume = false;
  for (const item of list) {
    const p = (item === undefined || item === null ? '' : String(item)).trim();
    if (p === '' || known.has(p)) continue;
    pieces.push(p);
    known.add(p);
    added++;
    if (isVolumeRoot(p)) volume = true;
  }
  return { text: pieces.join('; '), added, volume };
}

function queryCommand(pathText, handles, timeoutMs) {
  return 'query --paths ' + quote(pathText) + ' --handles ' + (handles ? 1 : 0) + ' --timeout ' + timeoutMs;
}

// The message of a finished query: [text, kind].
function queryOutcome(reply, rowCount, stopped) {
  if (stopped) {
    let text = tr('已停止，显示已找到的部分结果（%d 条）', rowCount);
    if (reply.ok !== true && reply.error) text += tr('；') + trReply(reply.error);
    return { text, kind: 'warn', stat: tr('已停止 · %d 条', rowCount), colour: '#F0A43A' };
  }
  // A reply without text (an empty object) is a failure without a message.
  if (reply.ok !== true) {
    return { text: tr('查询失败：') + (trReply(reply.error || reply.message) || tr('未知错误')), kind: 'err', stat: tr('查询失败'), colour: '#EF5B5B' };
  }
  const stats = reply.stats && typeof reply.stats === 'object' ? reply.stats : {};
  const timedOut = stats.timedOut === true;
  const uninspected = numberOrZero(stats.uninspected);
  const failures = Array.isArray(reply.failures) ? reply.failures : [];
  let text = tr('查询完成：%d 条记录，耗时 文件视图 %d ms / 句柄 %d ms', rowCount, numberOrZero(stats.rmMs), numberOrZero(stats.handleMs));
  if (timedOut) text += tr('（句柄枚举超时，结果可能不完整）');
  if (uninspected > 0) text += tr('；') + tr('%d 个进程无法检查（权限或资源不足），结果可能不完整', uninspected);
  for (const f of failures) {
    if (f && typeof f.message === 'string' && f.message) text += tr('；') + trReply(f.message);
  }
  const warn = timedOut || uninspected > 0 || failures.length > 0;
  return { text, kind: warn ? 'warn' : 'ok', stat: tr('查询完成 · %d 条', rowCount), colour: '#37C48C' };
}
