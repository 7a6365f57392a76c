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

// While files are dragged over the page the root element carries
// data-tool-dropping, which the stylesheet shows as a drop zone. Enter and
// leave come for every element crossed, so they are counted.
var dragDepth = 0;
var dropZoneShown = false;

function showDropZone(on) {
  if (!on) dragDepth = 0;
  if (on === dropZoneShown) return;
  dropZoneShown = on;
  if (on) root.setAttribute('data-tool-dropping', '');
  else root.removeAttribute('data-tool-dropping');
}

function installDropBridge() {
  window.addEventListener('dragenter', function (e) {
    if (!carriesFiles(e.dataTransfer)) return;
    dragDepth++;
    showDropZone(true);
  }, true);
  window.addEventListener('dragleave', function (e) {
    if (!carriesFiles(e.dataTransfer)) return;
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0 || !e.relatedTarget) showDropZone(false);
  }, true);
  window.addEventListener('dragend', function () { showDropZone(false); }, true);
  window.addEventListener('dragover', function (e) {
    if (!carriesFiles(e.dataTransfer)) return;
    showDropZone(true);
    e.preventDefault();
    try {
      e.dataTransfer.dropEffect = 'copy';
    } catch (err) { /* read-only in some engines */ }
  }, true);
  window.addEventListener('drop', function (e) {
    showDropZone(false);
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
