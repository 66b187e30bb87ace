"""Headless Chromium driven over the DevTools protocol, for the browser tests of the web build.

Chromium speaks the protocol on a pipe (--remote-debugging-pipe: JSON messages ending in NUL on
file descriptors 3 and 4), so nothing but Chromium itself is needed. Pages are served from a
loopback HTTP server (serve()).
"""

import base64
import contextlib
import functools
import http.client
import http.server
import json
import os
import queue
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import zlib

# A phone as Chrome's device list has it (Pixel 7 class): CSS pixels, device pixel ratio.
PHONE = {"width": 412, "height": 915, "deviceScaleFactor": 2.625, "mobile": True}


class ProtocolError(Exception):
    pass


def chromium_path():
    path = os.environ.get("QUILLO_CHROMIUM") or shutil.which("chromium")
    if not path:
        raise RuntimeError("chromium not found (install it, or set QUILLO_CHROMIUM)")
    return path


class Browser:
    """One headless Chromium with a fresh profile; close() ends it and removes the profile."""

    def __init__(self, extra_args=()):
        self._profile = tempfile.mkdtemp(prefix="quillo-chromium-")
        args = [
            chromium_path(), "--headless", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            # WebGL without a GPU: ANGLE on SwiftShader, in software, in the GPU process. (With
            # --disable-gpu every frame of a WebGL canvas is read back for the compositor, which
            # at a phone's resolution leaves the browser no time for its background work: a
            # service worker's update check never runs.)
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--user-data-dir=" + self._profile, "--remote-debugging-pipe", *extra_args,
        ]
        # Chromium refuses to start as root with its sandbox; a player's browser keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        to_chromium_r, self._to_chromium = os.pipe()
        self._from_chromium, from_chromium_w = os.pipe()

        def at_fds_3_and_4():
            # Moved out of the way first: either end may already sit at 3 or 4.
            r, w = os.dup(to_chromium_r), os.dup(from_chromium_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self._log = tempfile.TemporaryFile()
        self._process = subprocess.Popen(
            args + ["about:blank"], stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=subprocess.STDOUT, pass_fds=(3, 4), preexec_fn=at_fds_3_and_4)
        os.close(to_chromium_r)
        os.close(from_chromium_w)

        self._next_id = 0
        self._lock = threading.Lock()
        self._waiting = {}
        self._listeners = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    # --- the protocol ---

    def send(self, method, params=None, session=None, timeout=30):
        """Sends one command and returns its result; a protocol error raises ProtocolError."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
            reply = self._waiting[ident] = queue.Queue(1)
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._to_chromium, data):]
        try:
            answer = reply.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"{method}: no answer in {timeout} s") from None
        finally:
            with self._lock:
                self._waiting.pop(ident, None)
        if answer is None:
            raise ProtocolError(f"{method}: the browser went away")
        if "error" in answer:
            raise ProtocolError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def listen(self, callback):
        """Calls callback(method, params, session) for every event, on the reader thread."""
        self._listeners.append(callback)

    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self._from_chromium, 1 << 16)
            if not chunk:
                break
            buffer += chunk
            *messages, buffer = buffer.split(b"\0")
            for raw in messages:
                message = json.loads(raw)
                if "id" in message:
                    with self._lock:
                        reply = self._waiting.get(message["id"])
                    if reply:
                        reply.put(message)
                else:
                    for callback in self._listeners:
                        callback(message["method"], message.get("params", {}),
                                 message.get("sessionId"))
        with self._lock:
            for reply in self._waiting.values():
                reply.put(None)

    # --- pages ---

    def new_page(self, device=PHONE, touch=True, isolated=False):
        """A new tab with the device's viewport, and touch events when touch is set. An isolated
        tab has storage of its own (IndexedDB, cookies), as a fresh phone would."""
        params = {"url": "about:blank"}
        if isolated:
            params["browserContextId"] = self.send("Target.createBrowserContext")["browserContextId"]
        target = self.send("Target.createTarget", params)["targetId"]
        page = self.attach(target, device, touch)
        page.context = params.get("browserContextId")
        return page

    def attach(self, target, device=PHONE, touch=True):
        """The page of an open target (a tab, an app's window)."""
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
        return Page(self, session["sessionId"], device, touch, target)

    def install_app(self, manifest_id, url):
        """Installs the web app whose manifest has that id, as a player's "Install" does, to
        open in a window of its own."""
        self.send("PWA.install", {"manifestId": manifest_id, "installUrlOrBundleUrl": url},
                  timeout=60)
        self.send("PWA.changeAppUserSettings", {"manifestId": manifest_id,
                                                "displayMode": "standalone"})

    def launch_app(self, manifest_id, device=PHONE, timeout=30):
        """Starts an installed web app as its launcher icon does; its window's page."""
        pages = lambda: {t["targetId"] for t in self.send("Target.getTargets")["targetInfos"]
                         if t["type"] == "page"}
        before = pages()
        # What comes back is the window's tab; the page in it is the new page target.
        self.send("PWA.launch", {"manifestId": manifest_id}, timeout=60)
        deadline = time.monotonic() + timeout
        while not (pages() - before):
            if time.monotonic() > deadline:
                raise TimeoutError(f"{manifest_id}: no app window in {timeout} s")
            time.sleep(0.05)
        return self.attach((pages() - before).pop(), device)

    def output(self):
        """What Chromium printed itself (its own errors), for a failing test's message."""
        self._log.seek(0)
        return self._log.read().decode(errors="replace")

    def close(self):
        if self._process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except (ProtocolError, TimeoutError, OSError):
                pass
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        os.close(self._to_chromium)
        self._reader.join(timeout=5)
        os.close(self._from_chromium)
        self._log.close()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    """One tab: navigation, scripts, screenshots, touches, and what its console said."""

    def __init__(self, browser, session, device, touch, target=None):
        self.browser = browser
        self.session = session
        self.target = target
        self.context = None  # the browser context of an isolated tab
        self.device = device
        # (level, text) of console calls, uncaught exceptions and the browser's own log entries.
        self.console = []
        self._loaded = threading.Event()
        browser.listen(self._event)
        self.send("Runtime.enable")
        self.send("Log.enable")
        self.send("Page.enable")
        self.send("Emulation.setDeviceMetricsOverride", device)
        if touch:
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def _event(self, method, params, session):
        if session != self.session:
            return
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.console.append(("exception", text))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            where = f" ({entry['url']})" if entry.get("url") else ""
            self.console.append((entry["level"], entry["text"] + where))
        elif method == "Page.loadEventFired":
            self._loaded.set()

    def errors(self):
        return [(level, text) for level, text in self.console if level in ("error", "exception")]

    def navigate(self, url, timeout=30):
        """Opens url and returns when its load event has fired."""
        self._loaded.clear()
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise ProtocolError(f"navigating to {url}: {result['errorText']}")
        if not self._loaded.wait(timeout):
            raise TimeoutError(f"{url} did not load in {timeout} s")

    def navigate_by(self, expression, timeout=30):
        """Runs expression, which takes the page elsewhere (a form sent, a link followed), and
        returns when the next page has loaded."""
        self._loaded.clear()
        self.evaluate(f"setTimeout(() => {{ {expression} }}, 0)")
        if not self._loaded.wait(timeout):
            raise TimeoutError(f"no page loaded in {timeout} s after {expression}")

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression; a promise is awaited."""
        result = self.send("Runtime.evaluate", {
            "expression": expression, "returnByValue": True, "awaitPromise": True,
            "timeout": int(timeout * 1000)}, timeout=timeout + 5)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise ProtocolError(details.get("exception", {}).get("description") or details["text"])
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30):
        """Waits until expression (a promise is awaited) is truthy, checked on every animation
        frame, and returns it.

        The page's own frames drive the check, so nothing here sleeps."""
        return self.evaluate(f"""new Promise((resolve, reject) => {{
            const deadline = performance.now() + {timeout * 1000};
            const check = () => Promise.resolve({expression}).then((value) => {{
                if (value) resolve(value);
                else if (performance.now() > deadline) reject(new Error("timed out: " + {json.dumps(expression)}));
                else requestAnimationFrame(check);
            }}, reject);
            check();
        }})""", timeout=timeout + 5)

    def screenshot(self, path=None, clip=None):
        """The viewport (or clip, in CSS pixels) as PNG bytes, at device pixels; saved at path."""
        params = {"format": "png"}
        if clip:
            params["clip"] = {**clip, "scale": 1}
        # A whole phone screen at device pixels waits for a frame: slow on a busy machine.
        data = base64.b64decode(self.send("Page.captureScreenshot", params, timeout=120)["data"])
        if path:
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return data

    def pixel(self, x, y):
        """(r, g, b) shown at CSS pixel (x, y)."""
        _, _, rows = decode_png(self.screenshot(clip={"x": x, "y": y, "width": 1, "height": 1}))
        return rows[0][0][:3]

    def touch(self, kind, points=()):
        """One touch event: kind is touchStart, touchMove or touchEnd; points are [(x, y)] in CSS
        pixels, the fingers still down (none for touchEnd)."""
        self.send("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i}
                                          for i, (x, y) in enumerate(points)]})

    def tap(self, x, y):
        self.touch("touchStart", [(x, y)])
        self.touch("touchEnd")

    def close(self):
        """Closes the tab, as a player closing it does; an isolated one's storage and pop-ups
        go with it."""
        if self.context:
            self.browser.send("Target.disposeBrowserContext", {"browserContextId": self.context})
        else:
            self.browser.send("Target.closeTarget", {"targetId": self.target})

    def installability_errors(self):
        """Chromium's reasons the page cannot be installed as an app (empty when it can)."""
        return self.send("Page.getInstallabilityErrors")["installabilityErrors"]


def free_port():
    """A loopback port nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def decode_png(data):
    """(width, height, rows of (r, g, b, a) pixels) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("only 8-bit RGB or RGBA PNGs without interlacing")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 255
        rows.append([tuple(line[x * channels:(x + 1) * channels]) + ((255,) if channels == 3 else ())
                     for x in range(width)])
        previous = line
    return width, height, rows


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, format, *args):
        pass


class _ProxyHandler(_Handler):
    """The page's files, and /v1 passed on to the backend as the service will serve both."""
    backend = None  # (host, port)
    protocol_version = "HTTP/1.1"

    def _proxy(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        conn = http.client.HTTPConnection(*self.backend, timeout=120)
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("host", "connection", "accept-encoding")}
        headers["X-Forwarded-For"] = self.client_address[0]
        try:
            conn.request(self.command, self.path, body=body, headers=headers)
            reply = conn.getresponse()
        except OSError:
            self.send_error(502)
            return
        self.send_response(reply.status)
        for k, v in reply.getheaders():
            if k.lower() not in ("connection", "transfer-encoding", "content-length", "keep-alive"):
                self.send_header(k, v)
        # Streamed as it comes (the push stream), in chunks.
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            while True:
                chunk = reply.read1(65536)
                if not chunk:
                    break
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        except (OSError, http.client.HTTPException):
            pass  # either side went away (the page, or the backend at the end of a test)
        finally:
            conn.close()
            self.close_connection = True

    def _files_or_proxy(self, files):
        if self.backend and self.path.startswith("/v1/"):
            self._proxy()
        elif files:
            files()
        else:
            self.send_error(405)

    def do_GET(self):
        self._files_or_proxy(super().do_GET)

    def do_HEAD(self):
        self._files_or_proxy(super().do_HEAD)

    def do_POST(self):
        self._files_or_proxy(None)

    def do_PUT(self):
        self._files_or_proxy(None)

    def do_DELETE(self):
        self._files_or_proxy(None)

    def end_headers(self):
        # Every build is new to the browser: nothing cached between test runs.
        if not self.path.startswith("/v1/"):
            self.send_header("Cache-Control", "no-store")
        super().end_headers()


@contextlib.contextmanager
def serve(folder, backend=None, port=0):
    """Serves folder on a loopback port (a free one unless given); yields the base URL (no
    trailing slash). With backend ("http://127.0.0.1:PORT"), requests under /v1 go to it."""
    if backend:
        host, backend_port = backend.split("//", 1)[1].split(":")
        handler = type("Proxy", (_ProxyHandler,), {"backend": (host, int(backend_port))})
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(handler, directory=folder))
    else:
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(_Handler, directory=folder))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}"
    finally:
        server.shutdown()
        server.server_close()
        thread.join()
