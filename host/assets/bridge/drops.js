// Bridge part: files dropped on the page, handed to the host.

function carriesFiles(transfer) {
  if (!transfer) return false;
  var types = transfer.types;
  if (types) {
    for (var i = 0; i < types.length; i++) {
      if (types[i] === 'Files') return true;
    }
  }
  return !!(transfer.files && transfer.files.length);
}

function installDropBridge() {
  window.addEventListener('dragover', function (e) {
    if (!carriesFiles(e.dataTransfer)) return;
    e.preventDefault();
    try {
      e.dataTransfer.dropEffect = 'copy';
    } catch (err) { /* read-only in some engines */ }
  }, true);
  window.addEventListener('drop', function (e) {
    var transfer = e.dataTransfer;
    if (!carriesFiles(transfer)) return;
    e.preventDefault();
    e.stopPropagation();
    var files = transfer.files;
    if (!files || !files.length || typeof webview.postMessageWithAdditionalObjects !== 'function') return;
    try {
      webview.postMessageWithAdditionalObjects({ type: 'dropFiles' }, files);
    } catch (err) { /* nothing to tell */ }
  }, true);
}
