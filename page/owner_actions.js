// What the page does with the results: copy them, and reveal, close or end
// the selected owner (closing and ending ask first).
'use strict';

async function doCopy() {
  if (!owners.length) {
    note('没有可复制的结果。', 'warn');
    return;
  }
  const r = parse(await whileBusy('copy', tr('正在复制…'), () => ui('copytext')));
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
  const path = o.exe || o.file;
  if (!path) {
    note('该记录没有可打开的位置。', 'warn');
    return;
  }
  const r = parse(await whileBusy('open', tr('正在打开位置…'), () => ui('reveal --path ' + quote(path))));
  if (r.ok === true) {
    note('已打开位置：' + path, 'ok');
    setStat('已打开位置', COLOUR_DONE);
  } else {
    note(r.message || '无法打开位置（可能权限不足或对象已不存在）。', 'err');
    setStat('打开位置失败', COLOUR_FAIL);
  }
}

async function doClose() {
  const o = selectedOwner();
  if (!o) return;
  const label = ownerLabel(o);
  const yes = await confirmWith('将向 ' + label + ' 的顶层窗口发送 WM_CLOSE，请求程序自行退出。\n\n' +
    '该方式较温和，程序可能会提示保存文件。是否继续？');
  if (!yes) return;
  const r = parse(await whileBusy('closeApp', '正在发送关闭请求…', () => ui('close --pid ' + o.pid)));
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
  const r = parse(await whileBusy('kill', '正在结束进程…', () => ui('kill --pid ' + o.pid)));
  if (r.ok !== true) {
    note('结束进程失败：' + (r.message || '未知错误'), 'err');
    setStat('结束进程失败', COLOUR_FAIL);
    return;
  }
  note(r.message || '已结束 ' + label, 'ok');
  setStat(r.message || '已结束进程', COLOUR_DONE);
}
