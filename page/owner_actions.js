// What the page does with the results: copy them, and reveal, close or end
// the selected owner (closing and ending ask first).
'use strict';

async function doCopy() {
  if (!owners.length) {
    note(tr('没有可复制的结果。'), 'warn');
    return;
  }
  const r = parse(await ui('copytext'));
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
  const path = o.exe || o.file;
  if (!path) {
    note(tr('该记录没有可打开的位置。'), 'warn');
    return;
  }
  const r = parse(await ui('reveal --path ' + quote(path)));
  if (r.ok === true) {
    note(tr('已打开位置：') + path, 'ok');
    setStat(tr('已打开位置'), COLOUR_DONE);
  } else {
    note(trReply(r.message) || tr('无法打开位置（可能权限不足或对象已不存在）。'), 'err');
    setStat(tr('打开位置失败'), COLOUR_FAIL);
  }
}

async function doClose() {
  const o = selectedOwner();
  if (!o) return;
  const label = ownerLabel(o);
  const yes = await confirmWith(tr('将向 %s 的顶层窗口发送 WM_CLOSE，请求程序自行退出。\n\n' +
    '该方式较温和，程序可能会提示保存文件。是否继续？', label));
  if (!yes) return;
  setStat(tr('正在发送关闭请求…'), COLOUR_BUSY);
  const r = parse(await ui('close --pid ' + o.pid));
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
}

async function doKill() {
  const o = selectedOwner();
  if (!o) return;
  const label = ownerLabel(o);
  const first = await confirmWith(tr('确定要结束 %s 吗？\n\n' +
    '警告：未保存的数据会丢失，且可能影响正在使用该程序的其他工作。\n' +
    '如果只是想让程序自行退出，请优先使用“尝试关闭”。', label));
  if (!first) return;
  const second = await confirmWith(tr('最后确认：立即结束 %s，未保存的数据将无法恢复。\n\n是否继续？', label));
  if (!second) return;
  setStat(tr('正在结束进程…'), COLOUR_BUSY);
  const r = parse(await ui('kill --pid ' + o.pid));
  if (r.ok !== true) {
    note(tr('结束进程失败：') + (trReply(r.message) || tr('未知错误')), 'err');
    setStat(tr('结束进程失败'), COLOUR_FAIL);
    return;
  }
  note(trReply(r.message) || tr('已结束 %s', label), 'ok');
  setStat(trReply(r.message) || tr('已结束进程'), COLOUR_DONE);
}
