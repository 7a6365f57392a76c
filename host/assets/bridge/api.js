// Bridge part: the public API, window.toolHost.

var toolHost = {
  run: function (args, opts) { return runRequest(args, opts); },
  call: function (args, opts) { return runRequest(args, opts); },
  pick: function (opts) { return pickRequest(opts); },
  open: function () { return pickRequest(null, 'open'); },
  save: function (o) { return pickRequest(o, 'save'); },
  pickFolder: function (o) { return pickRequest(o, 'folder'); },
  pickMulti: function (o) { return pickRequest(o, 'multi'); },
  openPath: function (path) {
    return request('x', function (id) { return { path: text(path), type: 'openPath', id: id }; });
  },
  openUrl: function (url) {
    return request('x', function (id) { return { url: text(url), type: 'openUrl', id: id }; });
  },
  mapFolder: function (path) {
    return request('x', function (id) { return { path: text(path), type: 'mapFolder', id: id }; });
  },
  clipboardRead: function () {
    return request('x', function (id) { return { op: 'read', type: 'clipboard', id: id }; });
  },
  clipboardWrite: function (value) {
    return request('x', function (id) { return { op: 'write', text: text(value), type: 'clipboard', id: id }; });
  },
  getWinPrefs: function () {
    return request('x', function (id) { return { op: 'get', type: 'winpref', id: id }; }, WINPREF_TIMEOUT_MS);
  },
  setWinPrefs: function (size, pos) {
    return request('x', function (id) {
      return { op: 'set', saveSize: !!size, savePos: !!pos, type: 'winpref', id: id };
    }, WINPREF_TIMEOUT_MS);
  },
  relaunchAdmin: function (args) {
    return request('x', function (id) {
      relaunchIds.push(id);
      var message = {};
      if (args !== undefined && args !== null) message.args = text(args);
      message.type = 'relaunchAdmin';
      message.id = id;
      return message;
    });
  },
  cancel: function (id) {
    postJson({ type: 'cancel', id: text(id), policy: 'always' });
  },
  onDrop: function (cb) {
    window.addEventListener('toolhost:drop', function (e) { cb(e.detail); });
  },
  onLaunch: function (cb) {
    doc.addEventListener('toolhost:launch', function (e) { cb(e.detail); });
  },
  onEvent: function (cb) {
    window.addEventListener('toolhost:event', function (e) { cb(e.detail); });
  },
  drag: function () { post('drag'); },
  minimize: function () { post('min'); },
  maximize: function () { post('max'); },
  close: function () { post('close'); }
};
