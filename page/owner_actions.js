// What the page does with the results: copy them, and reveal, close or end
// the selected owner (closing and ending ask first).
'use strict';

async function doCopy() {
  if (!owners.length) {
    note('没有可复制的结果。', 'warn');
    return;
  }
  const r = parse(await ui('copytext'));
  if (r.ok !== true) {
    note(r.message || '复制失败', 'err');
    setStat('复制失败', COLOUR_FAIL);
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
    note('已复制结果到剪贴板', 'ok');
    setStat('已复制结果到剪贴板', COLOUR_DONE);
  } else {
    note('复制失败', 'err');
    setStat('复制失败', COLOUR_FAIL);
  }
}

async function doReveal() {
  const o = selectedOwner();
  if (!o) return;
  await revealPath(o.exe || o.file);
}

async function revealPath(path) {
  if (!path) {
    note('该记录没有可打开的位置。', 'warn');
    return;
  }
  const r = parse(await ui('reveal --path ' + quote(path)));
  if (r.ok === true) {
    note('已打开位置：' + path, 'ok');
    setStat('已打开位置', COLOUR_DONE);
  } else {
    note(r.message || '无法打开位置（可能权限不足或对象已不存在）。', 'err');
    setStat('打开位置失败', COLOUR_FAIL);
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
  setStat('正在发送关闭请求…', COLOUR_BUSY);
  const r = parse(await ui('close --pid ' + o.pid));
  if (r.ok !== true) {
    note('尝试关闭失败：' + (r.message || '未知错误'), 'err');
    setStat('尝试关闭失败', COLOUR_FAIL);
    return;
  }
  if (r.windows === 0) {
    note(r.message || '未找到可关闭的顶层窗口。如果该进程是服务或后台程序，请改用“结束进程”。', 'warn');
    setStat('未找到可关闭的窗口', COLOUR_BUSY);
    return;
  }
  note(r.message || '已向 ' + r.windows + ' 个窗口发送关闭请求，请稍后重新查询', 'ok');
  setStat('已发送关闭请求', COLOUR_DONE);
  refreshRows();
}

async function doKill() {
  const o = selectedOwner();
  if (!o) return;
  const label = ownerLabel(o);
  const first = await confirmWith('确定要结束 ' + label + ' 吗？\n\n' +
    '警告：未保存的数据会丢失，且可能影响正在使用该程序的其他工作。\n' +
    '如果只是想让程序自行退出，请优先使用“尝试关闭”。');
  if (!first) return;
  const second = await confirmWith('最后确认：立即结束 ' + label + '，未保存的数据将无法恢复。\n\n是否继续？');
  if (!second) return;
  setStat('正在结束进程…', COLOUR_BUSY);
  const r = parse(await ui('kill --pid ' + o.pid));
  if (r.ok !== true) {
    note('结束进程失败：' + (r.message || '未知错误'), 'err');
    setStat('结束进程失败', COLOUR_FAIL);
    return;
  }
  note(r.message || '已结束 ' + label, 'ok');
  setStat(r.message || '已结束进程', COLOUR_DONE);
  markEnded(o.pid);
  refreshRows();
}
