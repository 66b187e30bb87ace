"""quillomar-backend as a browser test's server: the service and, at /play/, a web build folder.

QUILLO_BACKEND is the executable (the native build's quillomar-backend)."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request


def backend_path():
    path = os.environ.get("QUILLO_BACKEND", "")
    if not os.path.isfile(path):
        raise FileNotFoundError(f"QUILLO_BACKEND={path!r}: point it at the native build's "
                                "quillomar-backend")
    return path


class Backend:
    """One backend on a free loopback port with a store of its own; stop() is the network cut."""

    def __init__(self, web_root, settings=()):
        self.dir = tempfile.mkdtemp(prefix="quillo-web-backend-")
        port_file = os.path.join(self.dir, "port")
        self.store = "sqlite:" + os.path.join(self.dir, "backend.sqlite")
        args = [backend_path(), "--listen", "127.0.0.1:0", "--store", self.store,
                "--data-dir", self.dir, "--port-file", port_file,
                "--set", "Backend.WebRoot=" + web_root]
        for setting in settings:
            args += ["--set", setting]
        self._log = open(os.path.join(self.dir, "log"), "wb")
        self._process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log,
                                         stderr=subprocess.STDOUT)
        # The port file appears (renamed into place) once the backend listens.
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file):
            if self._process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the backend did not start:\n" + self.output())
            time.sleep(0.02)
        with open(port_file) as f:
            self.url = f"http://127.0.0.1:{int(f.read())}"

    def output(self):
        self._log.flush()
        with open(os.path.join(self.dir, "log"), errors="replace") as f:
            return f.read()

    def admin(self, *args):
        """What `quillomar-backend admin ARGS` printed on this backend's store."""
        return subprocess.run([backend_path(), "admin", "--store", self.store, *args], check=True,
                              capture_output=True, text=True).stdout

    def call(self, method, path, body=None):
        """The service's JSON answer to a request (an error status raises)."""
        request = urllib.request.Request(
            self.url + path, method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.loads(reply.read() or b"null")

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=30)

    def close(self):
        self.stop()
        self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
