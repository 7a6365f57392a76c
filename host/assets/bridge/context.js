// Bridge script: installs window.toolHost in every page.
//
// The host injects this script into every document before the page's own
// scripts run. It is the page's only way to the host: requests travel as
// JSON texts through chrome.webview.postMessage and come back as message
// events; window commands travel as bare strings. Besides the API it owns
// the theme switch, the title-bar chrome, the file-drop bridge, the in-page
// dialogs and the shared settings and about panels.
//
// The files of this folder are the body of one function, joined in the
// order of parts.txt (see host/gtk/join_files.cmake): they share that
// function's scope and nothing of it leaks into the page. This first part
// holds what every other part uses, and ends the bridge early where there
// is no host to talk to or a bridge is already installed.
'use strict';

var webview = window.chrome && window.chrome.webview;
if (!webview || window.toolHost) return;

var doc = document;
var root = doc.documentElement;

// Maker's marks shown by the shared panels.
var MAKER = {
  mark: 'Quarrow',
  author: trLater('Quarrow 开发团队'),
  site: '',  // no public web site yet: the about panel leaves the link out
  rights: trLater('© Quarrow 开发团队 保留所有权利'),
  description: trLater('Quarrow 开发团队出品的桌面小工具。')
};

var TIMEOUT_REPLY_TEXT = '执行超时';
var WINPREF_TIMEOUT_MS = 2000;
var PANEL_CLOSE_DELAY_MS = 180;
var PANEL_FOCUS_DELAY_MS = 40;
