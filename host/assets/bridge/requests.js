// Bridge part: requests to the host and the host's messages back.

var counter = 0;
var pending = Object.create(null);
var relaunchIds = [];

function complete(id, message) {
  var entry = pending[id];
  if (!entry) return false;
  delete pending[id];
  if (entry.timer) clearTimeout(entry.timer);
  entry.resolve(message);
  return true;
}

// Sends one JSON request; build gets the new id and returns the message
// object with its keys in wire order.
function request(prefix, build, timeoutMs, onText) {
  counter += 1;
  var id = prefix + counter;
  var message = build(id);
  return new Promise(function (resolve) {
    var entry = { resolve: resolve, timer: 0, onText: typeof onText === 'function' ? onText : null };
    pending[id] = entry;
    var limit = Number(timeoutMs);
    if (limit > 0) {
      entry.timer = setTimeout(function () {
        if (pending[id] !== entry) return;
        delete pending[id];
        resolve({ code: -3, out: TIMEOUT_REPLY_TEXT, timeout: true });
      }, limit);
    }
    postJson(message);
  });
}

function option(opts, name) {
  return opts && typeof opts === 'object' ? opts[name] : undefined;
}

function timeoutOption(opts) {
  var value = Number(option(opts, 'timeoutMs'));
  return isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

function runRequest(args, opts) {
  var timeoutMs = timeoutOption(opts);
  return request('h', function (id) {
    return {
      type: 'run',
      id: id,
      args: text(args),
      lane: text(option(opts, 'lane')) || 'control',
      timeoutMs: timeoutMs
    };
  }, timeoutMs, option(opts, 'onText'));
}

function pickRequest(opts, mode) {
  return request('p', function (id) {
    var message = {
      type: 'pick',
      id: id,
      mode: mode || text(option(opts, 'mode')) || 'open',
      filter: text(option(opts, 'filter')),
      title: text(option(opts, 'title')),
      defaultName: text(option(opts, 'defaultName'))
    };
    // Where the dialog opens, when the page knows.
    var folder = text(option(opts, 'folder'));
    if (folder) message.folder = folder;
    return message;
  }, option(opts, 'timeoutMs'));
}

// A large reply arrives as the address of its text on the host's own
// scheme, and a query reply also with the text's start in the message
// (outStart; the address serves the rest): the result goes on once the
// text is fetched, with an empty text when it cannot be read or is cut
// off. A request with an onText option gets the text piece by piece as it
// arrives, before the result, the start at once; the result still carries
// the whole text.
function fetchReply(served) {
  var url = served.outUrl;
  var start = typeof served.outStart === 'string' ? served.outStart : '';
  var message = {};
  Object.keys(served).forEach(function (key) {
    if (key !== 'outUrl' && key !== 'outStart') message[key] = served[key];
  });
  var entry = pending[message.id === undefined || message.id === null ? '' : String(message.id)];
  var onText = entry ? entry.onText : null;
  var pieces = [];
  // What the listener returns (a promise) holds the next read back.
  function hand(piece) {
    if (!piece) return undefined;
    pieces.push(piece);
    try {
      return onText(piece);
    } catch (e) {
      // The listener's trouble is its own: the text is still read whole.
      return undefined;
    }
  }
  // The rest is asked for once the listener has made what it will of the
  // start (drawn it, say), so that its arrival does not hold that back.
  var held = onText ? hand(start) : undefined;
  var read = typeof fetch !== 'function' ? Promise.resolve('') : Promise.resolve(held).catch(function () {}).then(function () {
    return fetch(url);
  }).then(function (response) {
    if (!response || !response.ok) return '';
    if (onText && response.body && typeof response.body.getReader === 'function' && typeof TextDecoder === 'function') {
      return readPieces(response.body.getReader(), hand).then(function () { return pieces.join(''); });
    }
    return response.text().then(function (rest) { return start + rest; });
  });
  read.catch(function () { return ''; }).then(function (text) {
    message.out = typeof text === 'string' ? text : '';
    onHostMessage({ data: message });
  });
}

// Reads a stream of UTF-8 bytes to its end, handing each decoded piece to
// hand; a character split between chunks waits for its end.
function readPieces(reader, hand) {
  var decoder = new TextDecoder('utf-8');
  function step() {
    return reader.read().then(function (chunk) {
      if (chunk.done) {
        hand(decoder.decode());
        return undefined;
      }
      var held = hand(decoder.decode(chunk.value, { stream: true }));
      // The next chunk waits for a task of its own, so that the window can
      // paint what the listener made of this one.
      return Promise.resolve(held).catch(function () {}).then(function () {
        return new Promise(function (resolve) { setTimeout(resolve, 0); });
      }).then(step);
    });
  }
  return step();
}

function onHostMessage(event) {
  var message = event ? event.data : null;
  // String notices from the host (such as "__hostShown") carry no type.
  if (!message || typeof message !== 'object') return;
  var type = typeof message.type === 'string' ? message.type : '';
  if (!type) return;
  var id = message.id === undefined || message.id === null ? '' : String(message.id);

  if (type === 'result' && typeof message.outUrl === 'string') {
    fetchReply(message);
    return;
  }

  if (type === 'result' || type === 'pick' || type === 'clipboard' || type === 'action') {
    if (id && complete(id, message)) return;
    // The host answers a relaunch under a fixed id; it belongs to every
    // relaunch the page is still waiting for.
    if (type === 'action' && id === 'relaunchAdmin' && relaunchIds.length) {
      var waiting = relaunchIds;
      relaunchIds = [];
      waiting.forEach(function (waitingId) { complete(waitingId, message); });
      return;
    }
  }
  if (type === 'drop') {
    fire(window, 'toolhost:drop', Array.isArray(message.paths) ? message.paths.slice() : []);
    return;
  }
  if (type === 'window') {
    showWindowState(message.maximized === true);
    return;
  }
  if (type === 'launch') {
    window.__toolLaunchArgs = text(message.args);
    window.__toolLaunchPaths = Array.isArray(message.paths) ? message.paths.map(text) : [];
    fire(doc, 'toolhost:launch', window.__toolLaunchArgs);
    fire(window, 'toolhost:launch', window.__toolLaunchArgs);
    return;
  }
  if (type === 'event' || type === 'native' || !id) {
    fire(window, 'toolhost:event', message);
  }
  // Anything else (a reply nobody waits for any more) is dropped.
}
