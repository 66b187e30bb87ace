"""The development identity provider's sign-in page in headless Chromium, as a player's browser
opens it: the page's own rules must let it redirect to the game's loopback listener on another
port, with the code after Sign in and access_denied after Cancel.

QUILLO_BIN_DIR is the build folder holding quillomar-backend."""

import base64
import hashlib
import http.server
import json
import os
import secrets
import shutil
import subprocess
import tempfile
import threading
import unittest
import urllib.parse
import urllib.request

import browser

BIN = os.environ.get("QUILLO_BIN_DIR", "")
EMAIL, PASSWORD = "tester@example.com", "test-pass"


class Listener:
    """The game's loopback listener: remembers the query of each request to /callback."""

    def __init__(self):
        self.queries = []
        self.arrived = threading.Condition()
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                body = b"<!doctype html><title>back in the game</title>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                if url.path == "/callback":
                    with listener.arrived:
                        listener.queries.append(urllib.parse.parse_qs(url.query))
                        listener.arrived.notify_all()

            def log_message(self, format, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.redirect = f"http://127.0.0.1:{self.server.server_address[1]}/callback"

    def next_query(self, count, timeout=20):
        with self.arrived:
            self.arrived.wait_for(lambda: len(self.queries) >= count, timeout)
            return self.queries[count - 1] if len(self.queries) >= count else None

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class DevIdpInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        backend = os.path.join(BIN, "quillomar-backend")
        if not os.access(backend, os.X_OK):
            raise FileNotFoundError(f"{backend}: build the backend (QUILLO_BIN_DIR)")
        cls.dir = tempfile.mkdtemp(prefix="quillo-devidp-")
        store = "sqlite:" + os.path.join(cls.dir, "backend.sqlite")
        subprocess.run([backend, "admin", "--store", store, "devidp", "add", EMAIL, "-", "Test"],
                       input=PASSWORD + "\n", text=True, check=True, capture_output=True)
        port_file = os.path.join(cls.dir, "port")
        cls.process = subprocess.Popen(
            [backend, "--listen", "127.0.0.1:0", "--store", store, "--port-file", port_file,
             "--set", "Backend.DevIdentityProvider=true"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # The backend says when it listens; its port is in the file by then.
        for line in cls.process.stderr:
            if "listening on" in line:
                break
        with open(port_file) as f:
            cls.base = f"http://127.0.0.1:{f.read().strip()}"
        cls.listener = Listener()
        cls.browser = browser.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.listener.close()
        cls.process.terminate()
        cls.process.wait(timeout=30)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def authorize(self, verifier, state):
        challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest())
        query = urllib.parse.urlencode({
            "response_type": "code", "client_id": "quillomar-game",
            "redirect_uri": self.listener.redirect, "scope": "openid email profile",
            "state": state, "code_challenge": challenge.rstrip(b"=").decode(),
            "code_challenge_method": "S256"})
        page = self.browser.new_page()
        page.navigate(f"{self.base}/v1/devidp/authorize?{query}")
        return page

    def press(self, page, action, count):
        page.evaluate(f"""(() => {{
            document.querySelector("input[name=email]").value = {json.dumps(EMAIL)};
            document.querySelector("input[name=password]").value = {json.dumps(PASSWORD)};
            document.querySelector("button[value={action}]").click();
        }})()""")
        query = self.listener.next_query(count)
        blocked = [text for _, text in page.console if "Content Security Policy" in text]
        self.assertEqual(blocked, [])
        self.assertIsNotNone(query, f"the listener got nothing after {action}: {page.console}")
        return query

    def test_sign_in_brings_the_code_and_cancel_says_access_denied(self):
        verifier = secrets.token_urlsafe(48)
        page = self.authorize(verifier, "state-1")
        query = self.press(page, "login", 1)
        self.assertEqual(query["state"], ["state-1"])
        self.assertNotIn("error", query)
        # The code is a real one: the game exchanges it for tokens.
        form = urllib.parse.urlencode({
            "grant_type": "authorization_code", "code": query["code"][0],
            "redirect_uri": self.listener.redirect, "client_id": "quillomar-game",
            "code_verifier": verifier}).encode()
        with urllib.request.urlopen(f"{self.base}/v1/devidp/token", form) as reply:
            self.assertIn("id_token", json.load(reply))

        page = self.authorize(secrets.token_urlsafe(48), "state-2")
        query = self.press(page, "cancel", 2)
        self.assertEqual(query, {"error": ["access_denied"], "state": ["state-2"]})


if __name__ == "__main__":
    unittest.main()
