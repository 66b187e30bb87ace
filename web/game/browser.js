// The browser's services for the game: fetch, a streaming fetch, the clipboard, opening pages,
// saving the data folder to IndexedDB. Linked with --js-library; C calls these by name.
mergeInto(LibraryManager.library, {
  $quillo: {
    transfers: {},
    streams: {},
    // Headers are "Name: value" lines; the browser sets the ones it owns itself.
    headers: function (text) {
      var out = new Headers();
      var forbidden = /^(content-length|expect|user-agent|host|connection|accept-encoding)$/i;
      text.split('\n').forEach(function (line) {
        var colon = line.indexOf(':');
        if (colon <= 0) return;
        var name = line.slice(0, colon).trim(), value = line.slice(colon + 1).trim();
        if (!forbidden.test(name)) out.append(name, value);
      });
      return out;
    },
    copyOut: function (bytes) {
      var ptr = _malloc(bytes.length + 1);
      HEAPU8.set(bytes, ptr);
      HEAPU8[ptr + bytes.length] = 0;
      return ptr;
    },
    text: function (s) {
      return quillo.copyOut(new TextEncoder().encode(s));
    },
  },

  // SDL's sound calls two helpers of Emscripten's library by name, which only its port asks for.
  quillo_fetch__deps: ['$quillo', 'malloc', '$autoResumeAudioContext', '$dynCall'],
  quillo_fetch: function (id, method, url, headers, body, bodyLen, timeoutMs, follow) {
    var init = {
      method: UTF8ToString(method),
      headers: quillo.headers(UTF8ToString(headers)),
      redirect: follow ? 'follow' : 'manual',
      credentials: 'same-origin',
      cache: 'no-store',
    };
    if (init.method !== 'GET' && init.method !== 'HEAD') init.body = HEAPU8.slice(body, body + bodyLen);
    var abort = new AbortController();
    init.signal = abort.signal;
    var timedOut = false;
    var timer = setTimeout(function () { timedOut = true; abort.abort(); }, timeoutMs);
    quillo.transfers[id] = abort;
    var done = function (kind, status, head, bytes, type, error) {
      clearTimeout(timer);
      if (!(id in quillo.transfers)) return;  // cancelled
      delete quillo.transfers[id];
      _quillo_fetch_done(id, kind, status, quillo.text(head), quillo.copyOut(bytes), bytes.length,
                         quillo.text(type), quillo.text(error));
    };
    fetch(UTF8ToString(url), init).then(function (response) {
      if (response.type === 'opaqueredirect')
        return done(1, 0, '', new Uint8Array(0), '', 'a redirect was not followed');
      var head = '';
      response.headers.forEach(function (value, name) { head += name + ': ' + value + '\n'; });
      return response.arrayBuffer().then(function (buffer) {
        done(0, response.status, head, new Uint8Array(buffer), response.headers.get('content-type') || '', '');
      });
    }).catch(function (e) {
      done(2, 0, '', new Uint8Array(0), '', timedOut ? 'timed out' : 'could not connect');
    });
  },

  quillo_fetch_cancel__deps: ['$quillo'],
  quillo_fetch_cancel: function (id) {
    var abort = quillo.transfers[id];
    delete quillo.transfers[id];
    if (abort) abort.abort();
  },

  // A long-lived GET whose lines are handed over as they arrive (the push stream).
  quillo_stream_open__deps: ['$quillo', 'malloc'],
  quillo_stream_open: function (id, url, headers) {
    var abort = new AbortController();
    quillo.streams[id] = abort;
    var alive = function () { return quillo.streams[id] === abort; };
    var end = function (status) {
      if (!alive()) return;
      delete quillo.streams[id];
      _quillo_stream_ended(id, status);
    };
    fetch(UTF8ToString(url), {headers: quillo.headers(UTF8ToString(headers)), signal: abort.signal,
                              cache: 'no-store', credentials: 'same-origin'})
      .then(function (response) {
        if (!response.ok || !response.body) return end(response.status);
        _quillo_stream_connected(id);
        var reader = response.body.getReader();
        var pump = function () {
          return reader.read().then(function (chunk) {
            if (chunk.done) return end(response.status);
            if (!alive()) return reader.cancel();
            _quillo_stream_data(id, quillo.copyOut(chunk.value), chunk.value.length);
            return pump();
          });
        };
        return pump();
      })
      .catch(function () { end(0); });
  },
  quillo_stream_close: function (id) {
    var abort = quillo.streams[id];
    delete quillo.streams[id];
    if (abort) abort.abort();
  },

  quillo_clipboard_set: function (text) {
    var s = UTF8ToString(text);
    Module.quilloClipboard = s;
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(s).catch(function () {});
    return 1;
  },
  quillo_clipboard_get__deps: ['$quillo'],
  quillo_clipboard_get: function () {
    return quillo.text(Module.quilloClipboard || '');
  },

  // A page opened without 'noopener' tells whether it opened; only the sign-in pop-up keeps
  // its opener (its return page hands the answer back to this page).
  quillo_open_url: function (url, keepOpener) {
    var opened = window.open(UTF8ToString(url), '_blank');
    if (!opened) return 0;
    if (!keepOpener) opened.opener = null;
    return 1;
  },

  // MEMFS to IndexedDB after writes; several writes in one turn are saved once.
  quillo_save_data: function () {
    if (Module.quilloSaving) { Module.quilloSaveAgain = true; return; }
    Module.quilloSaving = true;
    FS.syncfs(false, function (err) {
      Module.quilloSaving = false;
      if (err) console.warn('the game\'s data was not saved: ' + err);
      if (Module.quilloSaveAgain) { Module.quilloSaveAgain = false; _quillo_save_data(); }
    });
  },
});

// The protected credential store: secrets in memory (loaded before main by the page), each
// saved to IndexedDB sealed with the page's non-extractable AES-GCM key.
mergeInto(LibraryManager.library, {
  quillo_secret_get__deps: ['$quillo'],
  quillo_secret_get: function (name) {
    var all = Module.quilloSecrets || {};
    var key = UTF8ToString(name);
    return key in all ? quillo.text(all[key]) : 0;
  },
  quillo_secret_set: function (name, secret) {
    if (!Module.quilloSecrets || !Module.quilloSealSecret) return 0;
    var key = UTF8ToString(name), value = UTF8ToString(secret);
    Module.quilloSecrets[key] = value;
    Module.quilloSealSecret(key, value);
    return 1;
  },
  quillo_secret_remove: function (name) {
    if (!Module.quilloSecrets) return;
    var key = UTF8ToString(name);
    delete Module.quilloSecrets[key];
    if (Module.quilloSealSecret) Module.quilloSealSecret(key, null);
  },
});
