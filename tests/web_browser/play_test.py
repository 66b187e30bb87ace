"""The game as quillomar-backend serves it at /play/, in headless Chromium at a phone's size:
installable, kept by its service worker for a round without the network, started as an installed
app, moved to a new build whole, and with the service's own pages (privacy, the sign-in
provider, the mail links) reached from it.

The app is QUILLO_WEB_BUILD_DIR/play (the game packaged by tools/web/package.py); QUILLO_BACKEND
serves it. Screenshots go to QUILLO_SHOTS_DIR when set."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.request

import browser
import service
from game_test import PASSWORD, WebGame

WEB = os.environ.get("QUILLO_WEB_BUILD_DIR", "")
SHOTS = os.environ.get("QUILLO_SHOTS_DIR", "")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP = os.path.join(WEB, "play")

# Records what the content security policy refused, from before the page's first script.
WATCH_POLICY = """window.refused = [];
addEventListener("securitypolicyviolation",
                 (e) => refused.push(e.violatedDirective + " " + e.blockedURI));"""
CONTROLLED = ("navigator.serviceWorker.controller && "
              "navigator.serviceWorker.controller.state == 'activated'")


def build_id(folder):
    with open(os.path.join(folder, "sw.js")) as f:
        return re.search(r'const BUILD = "([0-9a-f]+)"', f.read()).group(1)


def shot(page, name):
    if SHOTS:
        page.screenshot(os.path.join(SHOTS, f"play-{name}.png"))


class Played(unittest.TestCase):
    """A backend serving a copy of the packaged game, and a browser."""
    settings = ()

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(APP, "sw.js")):
            raise FileNotFoundError(f"{APP}: build the web build (QUILLO_WEB_BUILD_DIR)")

    def setUp(self):
        # A folder of its own that a test may swap for another build, as a deployment does.
        self.top = tempfile.mkdtemp(prefix="quillo-play-")
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)
        self.root = os.path.join(self.top, "play")
        shutil.copytree(APP, self.root)
        self.backend = service.Backend(self.root, self.settings)
        self.addCleanup(self.backend.close)
        # A player's tap lets the game open a pop-up; the driver's clicks are no taps.
        self.browser = browser.Browser(["--disable-popup-blocking"])
        self.addCleanup(self.browser.close)
        self.url = self.backend.url + "/play/"

    def tab(self):
        page = self.browser.new_page()
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_POLICY})
        return page

    def game(self, page=None, query="automation&seed=1"):
        """The game at /play/ with the driver (the page's query is its command line)."""
        return WebGame(page or self.tab(), self.backend.url + "/play", query)

    def assert_clean(self, page):
        """Nothing refused by the policy, nothing failed, no secret on the console."""
        self.assertEqual(page.evaluate("refused"), [])
        self.assertEqual(page.errors(), [], self.browser.output()[-2000:])
        for _, text in page.console:
            self.assertNotIn(PASSWORD, text)
            self.assertNotIn("oobCode", text)

    def assert_drawn(self, page):
        """The game covers the screen: no stripe of the page's black shows."""
        for x, y in [(5, 5), (206, 457), (405, 905)]:
            self.assertNotEqual(page.pixel(x, y), (0, 0, 0), f"at {x}, {y}")


class Installed(Played):
    def test_first_load_is_installable_and_confined(self):
        g = self.game()
        g.home()
        self.assert_drawn(g.page)
        shot(g.page, "first-load")
        page = g.page
        page.wait_for(CONTROLLED, timeout=60)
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
        # The module and the game's files came compressed, and the module as WebAssembly: a
        # wrong type would have sent the page to the slow path with a warning.
        sizes = page.evaluate("""Object.fromEntries(performance.getEntriesByType("resource")
            .filter(e => /\\.(wasm|data)$/.test(e.name))
            .map(e => [e.name.split(".").pop(), [e.encodedBodySize, e.decodedBodySize]]))""")
        self.assertEqual(sorted(sizes), ["data", "wasm"])
        for encoded, decoded in sizes.values():
            self.assertLess(encoded, decoded * 0.6)
        self.assertFalse([t for _, t in page.console if "MIME" in t])
        self.assert_clean(page)

    def test_an_installed_start_opens_standalone(self):
        page = self.tab()
        page.navigate(self.url)
        page.wait_for(CONTROLLED, timeout=60)
        self.browser.install_app(self.url, self.url)
        page.close()
        app = self.browser.launch_app(self.url)
        # The player's own start: the game runs on the browser's frames, no driver.
        app.wait_for("window.quilloFirstFrame", timeout=60)
        self.assertTrue(app.evaluate("matchMedia('(display-mode: standalone)').matches"))
        self.assertEqual(app.evaluate("location.href"), self.url)
        app.wait_for("performance.now() > quilloFirstFrame + 500")  # past the first frames
        self.assert_drawn(app)
        shot(app, "installed-start")
        self.assertEqual(app.errors(), [], self.browser.output()[-2000:])


class Offline(Played):
    def test_a_start_without_the_network_plays_a_round_as_the_game_does_offline(self):
        first = self.game()
        first.home()
        first.page.wait_for(CONTROLLED, timeout=60)
        first.page.close()
        self.backend.stop()

        g = self.game()
        g.advance(3.2)
        self.assertEqual(g.scene(), "home")
        g.advance(1.5)
        # The home screen says there is no connection, as the desktop game's does.
        self.assertTrue(g.shown("UyeIslemleri.Nointernet"))
        self.assertEqual(g.prefs()["internetkontrol"], 0)
        self.assert_drawn(g.page)
        shot(g.page, "offline-start")
        self.assertTrue(g.click("UyeIslemleri.CloseNointernet"))

        g.send({"cmd": "load", "scene": "main"})
        g.lose_round(7)
        shot(g.page, "offline-round")
        self.assertEqual(g.get("gameManager.EarnTicket")["text"], "No internet")
        self.assertEqual(g.get("gameManager.RecordOwner")["text"], "No internet")
        self.assertEqual(g.get("gameManager.score"), 7)
        # Every request of the page's own failed as a cut network does, no other way.
        failed = [t for _, t in g.page.console if "Failed to load resource" in t]
        self.assertFalse([t for t in failed if "/play/" in t], failed)


class NewBuild(Played):
    def test_a_new_build_is_taken_whole_on_the_next_start(self):
        old_id = build_id(self.root)
        one = self.tab()
        one.navigate(self.url)
        one.wait_for("window.quilloFirstFrame", timeout=60)
        one.wait_for(CONTROLLED, timeout=60)
        old_script = self.game_script(one)

        # The next build: another game script, the same module.
        page_dir = os.path.join(self.top, "page")
        shutil.copytree(os.path.join(WEB, "game"), page_dir)
        with open(os.path.join(page_dir, "game.js"), "a") as f:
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
        two = self.tab()
        two.navigate(self.url)
        two.wait_for("window.quilloFirstFrame", timeout=60)
        self.assertEqual(self.game_script(two), old_script)
        two.wait_for("navigator.serviceWorker.getRegistration()"
                     ".then(r => r.waiting && r.waiting.state == 'installed')", timeout=60)
        self.assertEqual(sorted(two.evaluate("caches.keys()")),
                         sorted(["quillomar-" + old_id, "quillomar-" + new_id]))
        self.assert_clean(two)
        one.close()
        two.close()

        # With them closed the new build takes over and the old one's files are let go. (A page
        # of the service outside the game's folder watches, as no page of either build.)
        watch = self.tab()
        watch.navigate(self.backend.url + "/v1/privacy")
        watch.wait_for(f"caches.keys().then(k => k.length == 1 && k[0] == 'quillomar-{new_id}')",
                       timeout=60)
        three = self.tab()
        three.navigate(self.url)
        three.wait_for("window.quilloFirstFrame", timeout=60)
        new_script = self.game_script(three)
        self.assertNotEqual(new_script, old_script)
        with open(os.path.join(self.root, "index.html")) as f:
            self.assertIn(new_script, f.read())
        self.assert_clean(three)

    def game_script(self, page):
        """The name of the game script the page runs."""
        return page.evaluate("""[...document.scripts].map(s => s.src.split("/").pop())
            .filter(n => n.startsWith("game."))[0]""")


class ServicePages(Played):
    """The service's own pages, reached from the game at /play/ as from the desktop game."""
    settings = ("Backend.LocalGeo.countryCode=DE", "Backend.DevIdentityProvider=true")

    def consented(self):
        """The game past the consent question (asked here) in the home scene."""
        g = self.game()
        g.advance(2.05)
        self.assertTrue(g.click("Loading.OnUserClickAccept"))
        g.advance(1.2)
        self.assertEqual(g.scene(), "home")
        return g

    def popup(self, g, path):
        """The window the game opened on a page under path, as a page to script."""
        for _ in range(300):
            for t in self.browser.send("Target.getTargets")["targetInfos"]:
                if t["type"] == "page" and path in t["url"]:
                    return self.browser.attach(t["targetId"])
            g.frames(1)
        self.fail("no pop-up on " + path)

    def test_the_privacy_page_opens_from_the_consent_question(self):
        g = self.game()
        g.advance(2.05)
        self.assertTrue(g.shown("Loading.GDPR_Popup"))
        self.assertTrue(g.click("Loading.OnUserClickPrivacyPolicy"))
        urls = g.send({"cmd": "opened"})["urls"]
        self.assertEqual([u.split("?")[0] for u in urls], [self.backend.url + "/v1/privacy"])
        privacy = self.popup(g, "/v1/privacy")
        privacy.wait_for("document.readyState == 'complete' && document.body.innerText.length")
        self.assertIn("Privacy", privacy.evaluate("document.title"))
        self.assertTrue(g.click("Loading.OnUserClickAccept"))
        g.advance(1.2)
        self.assertEqual(g.scene(), "home")
        self.assert_clean(g.page)

    def test_google_sign_in_goes_through_the_services_provider_and_back(self):
        self.backend.admin("devidp", "add", "tester@example.com", "test-pass", "Test", "Player")
        g = self.consented()
        self.assertTrue(g.click("GoogleScreen.Open"))
        g.frames(2)
        for field, text in [("Name", "Ada"), ("Surname", "Lovelace"), ("Age", "36")]:
            g.type("GoogleSignin." + field, text)
        g.frames(2)
        self.assertTrue(g.click("GoogleSignin.SaveLoginibfo"))
        # The provider's page in the pop-up, which sends the player back to the game's
        # signin.html at /play/, which hands the answer to the game and closes.
        popup = self.popup(g, "/v1/devidp/")
        popup.wait_for("document.querySelector('[name=password]')")
        redirect = popup.evaluate("document.querySelector('[name=redirect_uri]').value")
        self.assertEqual(redirect, self.url + "signin.html")
        popup.evaluate("""document.querySelector('[name=email]').value = 'tester@example.com';
            document.querySelector('[name=password]').value = 'test-pass';
            document.querySelector('button[value=login]').click()""")
        for _ in range(600):
            if g.get("GoogleSignin.SignedUsername")["text"] == "Welcome Test Player!":
                break
            g.frames(1)
        self.assertEqual(g.get("GoogleSignin.SignedUsername")["text"], "Welcome Test Player!",
                         g.get("GoogleSignin.statusText"))
        self.assert_clean(g.page)

    def mail_link(self, kind, email):
        """The link of the newest mail of that kind to that address, from the outbox."""
        rows = [line.split("\t") for line in self.backend.admin("outbox", "list").splitlines()]
        ids = [r[0] for r in rows if r[2] == kind and r[3] == email]
        self.assertTrue(ids, f"no {kind} mail to {email}")
        text = self.backend.admin("outbox", "show", ids[-1], "--reveal-codes")
        found = re.search(r"https?://\S+oobCode=[\w.~-]+", text)
        self.assertTrue(found, f"no link in the {kind} mail")
        return found.group(0)

    def console(self, g, op):
        self.assertTrue(g.click("AuthController." + op), op)
        g.frames(2)

    def until(self, g, done, frames=600):
        for _ in range(frames):
            if done():
                return True
            g.frames(1)
        return done()

    def test_the_mail_links_asked_for_in_the_game_verify_and_reset(self):
        email = "mae@example.com"
        self.backend.call("POST", "/v1/auth/signUp", {"email": email, "password": PASSWORD})
        g = self.consented()
        self.assertTrue(g.click("ConsoleScreen.Open"))
        g.frames(2)
        g.type("AuthController.txtSignInEmail", email)
        g.type("AuthController.ipfSignInPwd", PASSWORD)
        self.console(g, "SignIn_Click")
        log = lambda: g.get("AuthController.log")
        self.assertTrue(self.until(g, lambda: "Email signin done." in log()), log())
        self.console(g, "SendVerificationEmail")
        self.assertTrue(self.until(g, lambda: "Email sent successfully." in log()), log())
        self.console(g, "Setting_Click")
        self.console(g, "Logout_Click")
        self.console(g, "ForgotPassword_Click")
        g.type("AuthController.ipfResetPassword", email)
        self.console(g, "SendPasswordResetEmail")
        message = lambda: g.get("AuthController.PopupMessage")["text"]
        self.assertTrue(self.until(g, lambda: message() == "Password reset email sent successfully."),
                        message())
        self.assert_clean(g.page)

        # The links lead to the service the game was opened from, and work in the browser.
        verify = self.mail_link("verifyEmail", email)
        self.assertTrue(verify.startswith(self.backend.url + "/v1/auth/action?"))
        page = self.tab()
        page.navigate(verify)
        self.assertEqual(page.evaluate("document.title"), "E-mail verified")
        self.assertIn("emailVerified: yes", self.backend.admin("users", "show", email))

        reset = self.mail_link("resetPassword", email)
        self.assertTrue(reset.startswith(self.backend.url + "/v1/auth/action?"))
        page.navigate(reset)
        page.navigate_by("""for (const f of document.querySelectorAll('input[type=password]'))
                              f.value = 'new-secret-3';
                            document.querySelector('form button[type=submit]').click()""")
        self.assertEqual(page.evaluate("document.title"), "Password changed")
        answer = self.backend.call("POST", "/v1/auth/signIn",
                                   {"email": email, "password": "new-secret-3"})
        self.assertEqual(answer["email"], email)


if __name__ == "__main__":
    unittest.main()
