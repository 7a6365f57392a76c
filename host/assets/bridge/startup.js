// Bridge part: start-up, run once every part is declared.

restoreTheme();

installThemeButton();
if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', installThemeButton, { once: true });
window.addEventListener('load', installThemeButton, { once: true });

try {
  webview.addEventListener('message', onHostMessage);
} catch (e) { /* no messages from the host */ }
installDropBridge();
window.toolHost = toolHost;
window.__bindToolWindow = bindToolWindow;
installTitleDoubleClick();
window.uiAlert = function (message, title) { return queueDialog('alert', message, title); };
window.uiConfirm = function (message, title, okText) { return queueDialog('confirm', message, title, null, okText); };
window.uiPrompt = function (message, value, title) { return queueDialog('prompt', message, title, value); };

if (typeof window.__toolLaunchArgs !== 'string') window.__toolLaunchArgs = '';

loadSettings();
applyRootSettings();
try {
  new MutationObserver(function () {
    var next = root.getAttribute('data-theme') === 'light' ? 'light' : 'dark';
    if (next !== theme) theme = next;
    applyTextColour();
  }).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
} catch (e) { /* settings follow theme changes made through the button only */ }

onReady(bootPanels);
window.addEventListener('load', bootOrRefreshPanels, { once: true });

fire(doc, 'toolhost:ready');
