"""The web app as quillomar-backend serves it at /play/, in headless Chromium at a phone's size:
installable, kept by its service worker for an offline start, started as an installed app, and
moved to a new build whole.

The app is the reference page made into the web app (QUILLO_WEB_BUILD_DIR/play-reference, by
tools/web/package.py); QUILLO_BACKEND serves it. Screenshots go to QUILLO_SHOTS_DIR when set."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import browser
import service

WEB = os.environ.get("QUILLO_WEB_BUILD_DIR", "")
SHOTS = os.environ.get("QUILLO_SHOTS_DIR", "")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP = os.path.join(WEB, "play-reference")
CLEAR = (0x1E, 0x6F, 0xD9)  # the reference page's clear colour

# Records what the content security policy refused, from before the page's first script.
WATCH_POLICY = """window.refused = [];
addEventListener("securitypolicyviolation",
                 (e) => refused.push(e.violatedDirective + " " + e.blockedURI));"""


def build_id(folder):
    with open(os.path.join(folder, "sw.js")) as f:
        return re.search(r'const BUILD = "([0-9a-f]+)"', f.read()).group(1)


def shot(page, name):
    if SHOTS:
        page.screenshot(os.path.join(SHOTS, f"play-{name}.png"))


class PlayFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(APP, "sw.js")):
            raise FileNotFoundError(f"{APP}: build the web build (QUILLO_WEB_BUILD_DIR)")

    def setUp(self):
        # A folder of its own that a test may swap for another build, as a deployment does.
        self.top = tempfile.mkdtemp(prefix="quillo-play-")
        self.root = os.path.join(self.top, "play")
        shutil.copytree(APP, self.root)
        self.backend = service.Backend(self.root)
        self.addCleanup(self.backend.close)
        self.browser = browser.Browser()
        self.addCleanup(self.browser.close)
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)
        self.url = self.backend.url + "/play/"

    def open(self, url=None):
        page = self.browser.new_page()
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_POLICY})
        page.navigate(url or self.url)
        return page

    def assert_running(self, page):
        """The page drew its first frame, nothing was refused and nothing failed."""
        page.wait_for("window.quilloFirstFrame")
        self.assertEqual(page.pixel(206, 457), CLEAR)
        self.assertEqual(page.evaluate("refused"), [])
        self.assertEqual(page.errors(), [], self.browser.output()[-2000:])

    def wait_controlled(self, page):
        page.wait_for("navigator.serviceWorker.controller && "
                      "navigator.serviceWorker.controller.state == 'activated'")

    def test_first_load_is_installable_and_confined(self):
        page = self.open()
        self.assert_running(page)
        shot(page, "first-load")
        self.wait_controlled(page)
        self.assertEqual(page.installability_errors(), [])
        manifest = page.send("Page.getAppManifest")
        self.assertEqual(manifest["errors"], [])
        m = manifest["manifest"]
        self.assertEqual((m["name"], m["display"], m["orientation"]),
                         ("Quillomar", "kStandalone", "PORTRAIT"))
        self.assertEqual(m["id"], self.url)
        self.assertEqual(sorted(i["sizes"] for i in m["icons"]), ["192x192", "512x512"])
        for icon in m["icons"]:
            size = int(icon["sizes"].split("x")[0])
            width, height = page.evaluate(f"""fetch({json.dumps(icon["url"])})
                .then(r => r.blob()).then(createImageBitmap).then(b => [b.width, b.height])""")
            self.assertEqual((width, height), (size, size))
        # The module came compressed, and as WebAssembly: a wrong type would have sent the page
        # to the slow path with a warning.
        module = page.evaluate("""performance.getEntriesByType("resource")
            .filter(e => e.name.endsWith(".wasm"))
            .map(e => [e.encodedBodySize, e.decodedBodySize])[0]""")
        self.assertLess(module[0], module[1] / 2)
        self.assertFalse([t for _, t in page.console if "MIME" in t or "wasm" in t.lower()])

    def test_a_start_without_the_network_opens_the_game(self):
        first = self.open()
        self.assert_running(first)
        self.wait_controlled(first)
        first.close()
        self.backend.stop()
        page = self.open()
        self.assert_running(page)
        shot(page, "offline-start")
        # The service itself is out of reach, as the game's online features will find.
        self.assertFalse(page.evaluate(
            "fetch('/v1/ping').then(() => true, () => false)"))

    def test_an_installed_start_opens_standalone(self):
        page = self.open()
        self.assert_running(page)
        self.wait_controlled(page)
        self.browser.install_app(self.url, self.url)
        page.close()
        app = self.browser.launch_app(self.url)
        app.wait_for("window.quilloFirstFrame")
        self.assertTrue(app.evaluate("matchMedia('(display-mode: standalone)').matches"))
        self.assertEqual(app.evaluate("location.href"), self.url)
        self.assertEqual(app.pixel(206, 457), CLEAR)
        shot(app, "installed-start")

    def test_a_new_build_is_taken_whole_on_the_next_start(self):
        old_id = build_id(self.root)
        one = self.open()
        self.assert_running(one)
        self.wait_controlled(one)
        old_script = self.page_script(one)

        # The next build: another page script, the same module.
        page_dir = os.path.join(self.top, "page")
        shutil.copytree(os.path.join(WEB, "reference"), page_dir)
        with open(os.path.join(page_dir, "reference.js"), "a") as f:
            f.write("\n// the next build\n")
        fresh = os.path.join(self.top, "next")
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tools/web/package.py"),
                        page_dir, os.path.join(SOURCE, "web/app"), fresh],
                       check=True, stdout=subprocess.DEVNULL)
        new_id = build_id(fresh)
        self.assertNotEqual(new_id, old_id)
        os.rename(self.root, self.root + ".old")
        os.rename(fresh, self.root)

        # While a page of the old build is open, a start gets the old build, all of it; the
        # new one is made ready beside.
        two = self.open()
        self.assert_running(two)
        self.assertEqual(self.page_script(two), old_script)
        two.wait_for("navigator.serviceWorker.getRegistration()"
                     ".then(r => r.waiting && r.waiting.state == 'installed')")
        self.assertEqual(sorted(two.evaluate("caches.keys()")),
                         sorted(["quillomar-" + old_id, "quillomar-" + new_id]))
        one.close()
        two.close()

        # With them closed the new build takes over and the old one's files are let go. (A page
        # of the service outside the game's folder watches, as no page of either build.)
        watch = self.open(self.backend.url + "/v1/privacy")
        watch.wait_for(f"caches.keys().then(k => k.length == 1 && k[0] == 'quillomar-{new_id}')")
        three = self.open()
        self.assert_running(three)
        new_script = self.page_script(three)
        self.assertNotEqual(new_script, old_script)
        with open(os.path.join(self.root, "index.html")) as f:
            self.assertIn(new_script, f.read())

    def page_script(self, page):
        """The name of the game script the page runs."""
        return page.evaluate("""[...document.scripts].map(s => s.src.split("/").pop())
            .filter(n => n.startsWith("reference."))[0]""")


if __name__ == "__main__":
    unittest.main()
