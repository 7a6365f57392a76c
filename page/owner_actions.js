// What the page does with the results: copy them, and reveal, close or end
// the selected owner (closing and ending ask first).
'use strict';

async function doCopy() {
  if (!owners.length) {
    note(tr('没有可复制的结果。'), 'warn');
    return;
  }
  const r = parse(await whileBusy('copy', tr('正在复制…'), () => ui('copytext')));
  if (r.ok !== true) {
    note(trReply(r.message) || tr('复制失败'), 'err');
    setStat(tr('复制失败'), COLOUR_FAIL);
    return;
  }
  if (!hasHost) return;
  let res = null;
  try {
    res = await window.toolHost.clipboardWrite(typeof r.text === 'string' ? r.text : '');
  } catch (e) {
    res = null;
  }
  // A write the host could not carry out is a failure, not a copy.
  if (res && !res.cancel && !res.timeout && res.ok !== false) {
    note(tr('已复制结果到剪贴板'), 'ok');
    setStat(tr('已复制结果到剪贴板'), COLOUR_DONE);
  } else {
    note(tr('复制失败'), 'err');
    setStat(tr('复制失败'), COLOUR_FAIL);
  }
}

async function doReveal() {
  const o = selectedOwner();
  if (!o) return;
  await revealPath(o.exe || o.file);
}

async function revealPath(path) {
  if (!path) {
    note(tr('该记录没有可打开的位置。'), 'warn');
    return;
  }
  const r = parse(await whileBusy('open', tr('正在打开位置…'), () => ui('reveal --path ' + quote(path))));
  if (r.ok === true) {
    note(tr('已打开位置：') + path, 'ok');
    setStat(tr('已打开位置'), COLOUR_DONE);
  } else {
    note(trReply(r.message) || tr('无法打开位置（可能权限不足或对象已不存在）。'), 'err');
    setStat(tr('打开位置失败'), COLOUR_FAIL);
  }
}

// The close confirmation says honestly what the request can reach: only X11
// windows get it (on a Wayland desktop those of XWayland programs), and
// without a reachable X11 display none do.
function closeConfirmText(label, desktop) {
  if (desktop.ok === true && desktop.x11 === false) {
    return tr('无法连接 X11 显示：关闭请求无法送达 ') + label + tr(' 的窗口（Wayland 原生窗口不接受其他程序的关闭请求）。\n\n') +
      tr('如需结束它，请改用“结束进程”。仍要尝试吗？');
  }
  const reach = desktop.ok === true && desktop.wayland === true
    ? tr(' 的 X11 顶层窗口发送关闭请求，请求程序自行退出（Wayland 原生窗口收不到此请求）。\n\n')
    : tr(' 的顶层窗口发送关闭请求，请求程序自行退出。\n\n');
  return tr('将向 ') + label + reach + tr('该方式较温和，程序可能会提示保存文件。是否继续？');
}

async function doClose() {
  const o = selectedOwner();
  if (!o) return;
  const yes = await confirmWith(closeConfirmText(ownerLabel(o), parse(await ui('desktop'))));
  if (!yes) return;
  const r = parse(await whileBusy('closeApp', tr('正在发送关闭请求…'), () => ui('close --pid ' + o.pid)));
  if (r.ok !== true) {
    note(tr('尝试关闭失败：') + (trReply(r.message) || tr('未知错误')), 'err');
    setStat(tr('尝试关闭失败'), COLOUR_FAIL);
    return;
  }
  if (r.windows === 0) {
    note(trReply(r.message) || tr('未找到可关闭的顶层窗口。如果该进程是服务或后台程序，请改用“结束进程”。'), 'warn');
    setStat(tr('未找到可关闭的窗口'), COLOUR_BUSY);
    return;
  }
  note(trReply(r.message) || tr('已向 %d 个窗口发送关闭请求，请稍后重新查询', r.windows), 'ok');
  setStat(tr('已发送关闭请求'), COLOUR_DONE);
  refreshRows();
}

// The end-process flow: after one confirmation the process is asked to
// quit ("请求退出": its windows, then SIGTERM and a grace of 3 s); only if it
// is still running does a second confirmation offer "强制结束" (SIGKILL).
// The table may call it for any owner; it resolves with { ended, endedBy }
// (endedBy: "closeWindows", "terminate", "kill" or "" when none of them
// ended it), or null when the user declined the first question.
async function endProcessFlow(o) {
  if (!o) return null;
  const label = ownerLabel(o);
  // A service's manager may start it again as soon as it ends.
  const service = typeof o.unit === 'string' && o.unit
    ? tr('它属于系统服务 ') + o.unit + tr('，服务管理器可能会重新启动它。\n\n') : '';
  const ask = await confirmWith(tr('确定要结束 ') + label + tr(' 吗？\n\n') + service +
    tr('将先请求程序退出（SIGTERM），让它自行保存并退出，最多等待 3 秒；未保存的数据仍可能丢失。\n') +
    tr('如果只是想让程序自行关闭窗口，请优先使用“尝试关闭”。'), tr('请求退出'));
  if (!ask) return null;
  const r = parse(await whileBusy('kill', tr('正在请求退出…'), () => ui('end --pid ' + o.pid)));
  if (r.ok === true) return reportEnded(r, o, label, typeof r.endedBy === 'string' ? r.endedBy : '');
  if (r.outcome !== 'stillRunning') {
    note(tr('请求退出失败：') + (trReply(r.message) || tr('未知错误')), 'err');
    setStat(tr('请求退出失败'), COLOUR_FAIL);
    return { ended: false, endedBy: '' };
  }
  const force = await confirmWith(label + tr(' 在 3 秒内没有退出，仍在运行。\n\n') +
    tr('强制结束会立即终止它，未保存的数据将无法恢复。是否继续？'), tr('强制结束'));
  if (!force) {
    note(trReply(r.message) || label + tr(' 仍在运行'), 'warn');
    setStat(tr('进程仍在运行'), COLOUR_BUSY);
    return { ended: false, endedBy: '' };
  }
  return forceEnd(o, label);
}

async function forceEnd(o, label) {
  const r = parse(await whileBusy('kill', tr('正在结束进程…'), () => ui('kill --pid ' + o.pid)));
  if (r.ok !== true) {
    note(tr('结束进程失败：') + (trReply(r.message) || tr('未知错误')), 'err');
    setStat(tr('结束进程失败'), COLOUR_FAIL);
    return { ended: false, endedBy: '' };
  }
  return reportEnded(r, o, label, 'kill');
}

// The row of an ended process is marked, and the table asks again who
// still holds the paths.
function reportEnded(r, o, label, endedBy) {
  note(trReply(r.message) || tr('已结束 ') + label, 'ok');
  setStat(trReply(r.message) || tr('已结束进程'), COLOUR_DONE);
  markEnded(o.pid);
  refreshRows();
  return { ended: true, endedBy };
}

function doKill() {
  return endProcessFlow(selectedOwner());
}
