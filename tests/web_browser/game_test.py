"""The web build of the game in headless Chromium at a phone's size, driven through its
JavaScript entry point exactly as the native end-to-end tests drive the binary, against a real
quillomar-backend on loopback whose /v1 the page's own origin passes on.

QUILLO_WEB_BUILD_DIR is the web build folder, QUILLO_BIN_DIR the native build (its
quillomar-backend); screenshots go to QUILLO_SHOTS_DIR when it is set."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.request

import browser

WEB = os.environ.get("QUILLO_WEB_BUILD_DIR", "")
BIN = os.environ.get("QUILLO_BIN_DIR", "")
SHOTS = os.environ.get("QUILLO_SHOTS_DIR", "")
PASSWORD = "secret12"


class Backend:
    """A quillomar-backend on a free loopback port with its own store."""

    def __init__(self, *settings):
        self.dir = tempfile.mkdtemp(prefix="quillo-web-backend-")
        port_file = os.path.join(self.dir, "port")
        self.store = "sqlite:" + os.path.join(self.dir, "backend.sqlite")
        args = [os.path.join(BIN, "quillomar-backend"), "--listen", "127.0.0.1:0",
                "--store", self.store, "--data-dir", self.dir, "--port-file", port_file]
        for s in settings:
            args += ["--set", s]
        self.log = open(os.path.join(self.dir, "backend.log"), "w")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while not self._port(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the backend did not start: " + self.output())
            time.sleep(0.02)  # a process starting up, not game time
        self.url = "http://127.0.0.1:" + self._port(port_file)

    @staticmethod
    def _port(path):
        try:
            with open(path) as f:
                return f.read().strip()
        except FileNotFoundError:
            return ""

    def output(self):
        self.log.flush()
        with open(os.path.join(self.dir, "backend.log")) as f:
            return f.read()

    def admin(self, *args):
        subprocess.run([os.path.join(BIN, "quillomar-backend"), "admin", "--store", self.store,
                        *args], check=True, capture_output=True)

    def call(self, method, path, body=None, token=None):
        request = urllib.request.Request(
            self.url + path, method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json",
                     **({"Authorization": "Bearer " + token} if token else {})})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.loads(reply.read() or b"null")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class WebGame:
    """One page of the game with --automation: the driver's requests through quilloRequest()."""

    def __init__(self, page, url, query="automation&seed=1"):
        self.page = page
        self.url = url + "/index.html?" + query
        self.open()

    def open(self):
        self.page.navigate(self.url)
        self.page.wait_for("window.quilloStarted", timeout=60)

    def request(self, req):
        return self.page.evaluate(f"quilloRequest({json.dumps(req)})", timeout=120)

    def send(self, req):
        reply = self.request(req)
        assert reply["ok"], (req, reply)
        return reply

    def advance(self, seconds):
        return self.send({"cmd": "advance", "seconds": seconds, "settle": True})

    def frames(self, n):
        return self.advance(n / 60.0)

    def get(self, field):
        return self.send({"cmd": "get", "field": field})["value"]

    def shown(self, field):
        value = self.get(field)
        return isinstance(value, dict) and value.get("active", False)

    def click(self, binding):
        return self.request({"cmd": "click", "binding": binding})["ok"]

    def type(self, field, text):
        self.send({"cmd": "type", "field": field, "text": text})

    def prefs(self):
        return self.send({"cmd": "prefs"})["prefs"]

    def scene(self):
        return self.send({"cmd": "scene"})["scene"]

    def log(self):
        return [line["text"] for line in self.send({"cmd": "log"})["lines"]]

    def home(self):
        """Past the start-up (no consent asked outside its countries) into the home menu."""
        self.advance(3.2)
        assert self.scene() == "home", self.scene()

    def lose_round(self, score):
        """A round started, its score set, then lost with the ball moved out of the field; on
        the lost round's panel."""
        self.frames(2)
        self.send({"cmd": "tap"})
        self.frames(20)
        self.send({"cmd": "set", "field": "gameManager.score", "value": score})
        self.send({"cmd": "move", "object": "ball", "x": 3.4})
        for _ in range(10):
            if not self.get("gameManager.ball")["active"]:
                break
            self.frames(1)
        assert not self.get("gameManager.ball")["active"], "the ball is still in"
        self.advance(6.5)
        assert self.get("gameManager.loseMenu")["active"], "no lost round's panel"

    def sign_in(self, email):
        self.type("UyeIslemleri.girisEmail", email)
        self.type("UyeIslemleri.girisSifre", PASSWORD)
        assert self.click("UyeIslemleri.UyeGirisi")
        self.frames(3)
        assert self.shown("UyeIslemleri.UserInformation"), self.log()


class GameTest(unittest.TestCase):
    settings = ("Backend.AdWatchSeconds=2",)

    @classmethod
    def setUpClass(cls):
        page = os.path.join(WEB, "game", "game.wasm")
        if not os.path.isfile(page):
            raise FileNotFoundError(f"{page}: build the web build (QUILLO_WEB_BUILD_DIR)")
        # The page's origin is the backend's public address (its sign-in provider's issuer).
        port = browser.free_port()
        cls.backend = Backend(f"Backend.PublicUrl=http://127.0.0.1:{port}", *cls.settings)
        cls.server = browser.serve(os.path.join(WEB, "game"), cls.backend.url, port)
        cls.url = cls.server.__enter__()
        # A player's tap lets the game open its sign-in pop-up; the driver's clicks are no taps.
        cls.browser = browser.Browser(["--disable-popup-blocking"])

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.__exit__(None, None, None)
        cls.backend.close()

    def setUp(self):
        # A phone of its own for each test: nothing kept from another one.
        self.page = self.browser.new_page(isolated=True)

    def tearDown(self):
        self.addCleanup(self.page.close)
        if SHOTS:
            # A page the game opened may have come to the front; the game's tab draws only there.
            self.page.send("Page.bringToFront")
            self.page.screenshot(os.path.join(SHOTS, f"game-{self._testMethodName}.png"))
        # Nothing a player must not see reached the console (tokens, passwords).
        for level, text in self.page.console:
            self.assertNotIn(PASSWORD, text)
            self.assertNotIn("Bearer ", text)
        self.assertEqual(self.page.errors(), [], self.browser.output())

    def game(self, query="automation&seed=1"):
        return WebGame(self.page, self.url, query)


class Consent(GameTest):
    settings = ("Backend.AdWatchSeconds=2", "Backend.LocalGeo.countryCode=DE")

    def test_a_consent_country_is_asked_and_time_stands_still_until_answered(self):
        g = self.game()
        g.advance(1.9)
        self.assertFalse(g.shown("Loading.GDPR_Popup"))
        g.advance(0.15)
        self.assertTrue(g.shown("Loading.GDPR_Popup"), "asked 2 s after start")
        self.assertEqual(g.prefs()["EEA"], 3)
        frozen = g.advance(0.5)["time"]
        self.assertEqual(g.advance(3)["time"], frozen)
        self.assertEqual(g.scene(), "startup")
        self.assertTrue(g.click("Loading.OnUserClickPrivacyPolicy"))
        urls = g.send({"cmd": "opened"})["urls"]
        self.assertEqual([u.split("?")[0] for u in urls], [self.url + "/v1/privacy"],
                         "the privacy page of the page's own origin")
        self.assertTrue(g.click("Loading.OnUserClickAccept"))
        self.assertEqual(g.prefs()["npa"], 0)
        g.advance(1.2)
        self.assertEqual(g.scene(), "home")


class Accounts(GameTest):
    settings = ("Backend.AdWatchSeconds=2", "Backend.DevIdentityProvider=true")

    def popup(self, path):
        """The pop-up window the game opened on a page under path, as a page to script."""
        for _ in range(200):
            for t in self.browser.send("Target.getTargets")["targetInfos"]:
                if t["type"] == "page" and path in t["url"]:
                    session = self.browser.send("Target.attachToTarget",
                                                {"targetId": t["targetId"], "flatten": True})
                    return browser.Page(self.browser, session["sessionId"], browser.PHONE, True)
            self.page.wait_for("true")  # an animation frame of the game's page
        self.fail("no pop-up on " + path)

    def test_google_sign_in_through_the_providers_pop_up(self):
        self.backend.admin("devidp", "add", "tester@example.com", "test-pass", "Test", "Player")
        g = self.game()
        g.home()
        self.assertTrue(g.click("GoogleScreen.Open"))
        g.frames(2)
        for field, text in [("Name", "Ada"), ("Surname", "Lovelace"), ("Age", "36")]:
            g.type("GoogleSignin." + field, text)
        g.frames(2)
        self.assertTrue(g.click("GoogleSignin.SaveLoginibfo"))
        pages = []
        for _ in range(300):
            pages += g.send({"cmd": "browser"})["pages"]
            if pages:
                break
            g.frames(1)
        self.assertEqual(len(pages), 1, g.get("GoogleSignin.statusText"))
        self.assertTrue(pages[0].startswith(self.url + "/v1/devidp/"), pages[0])
        # The player signs in on the provider's page in the pop-up, which then goes back to
        # the game's signin.html and closes.
        popup = self.popup("/v1/devidp/")
        popup.wait_for("document.querySelector('[name=password]')")
        popup.evaluate("""document.querySelector('[name=email]').value = 'tester@example.com';
            document.querySelector('[name=password]').value = 'test-pass';
            document.querySelector('button[value=login]').click()""")
        for _ in range(600):
            if g.get("GoogleSignin.SignedUsername")["text"] == "Welcome Test Player!":
                break
            g.frames(1)
        self.assertEqual(g.get("GoogleSignin.SignedUsername")["text"], "Welcome Test Player!",
                         g.get("GoogleSignin.statusText"))

    def test_sign_up_then_sign_in_again_after_signing_out(self):
        g = self.game()
        g.home()
        self.assertTrue(g.click("UyeIslemleri.OpenRegister"))
        g.frames(1)
        self.assertTrue(g.shown("UyeIslemleri.RegissterPopup"))
        for field, text in [("uyeOlEmail", "ada@example.com"), ("uyeOlSifre", PASSWORD),
                            ("uyeOlSifreKontrol", PASSWORD), ("Name", "Ada"),
                            ("Surname", "Lovelace"), ("Age", "36")]:
            g.type("UyeIslemleri." + field, text)
        self.assertTrue(g.click("UyeIslemleri.UyeOl"))
        g.frames(1)
        self.assertEqual(g.prefs()["Email"], "ada@example.com")
        g.advance(1.2)  # the record is loaded a second after the sign-up, then written
        self.assertEqual(g.get("GameSceneManager.NameSurname")["text"], "Hi, Ada Lovelace")
        self.assertEqual(g.get("GameSceneManager.TicketCount")["text"], "3")
        # The record is in the backend, under the account.
        ada = self.backend.call("POST", "/v1/auth/signIn",
                                {"email": "ada@example.com", "password": PASSWORD})
        record = self.backend.call("GET", "/v1/db/OyunVerileri/" + ada["uid"],
                                   token=ada["idToken"])
        self.assertEqual(record["Name"], "Ada")

        self.assertTrue(g.click("GameSceneManager.CikisYap"))
        g.frames(2)
        self.assertFalse(g.shown("UyeIslemleri.UserInformation"))
        g.sign_in("ada@example.com")
        g.advance(1.2)
        self.assertEqual(g.get("GameSceneManager.NameSurname")["text"], "Hi, Ada Lovelace")

    def test_the_kept_sign_in_and_the_prefs_survive_a_reload(self):
        g = self.game()
        g.home()
        self.backend.call("POST", "/v1/auth/signUp",
                          {"email": "bo@example.com", "password": PASSWORD})
        g.sign_in("bo@example.com")
        self.assertTrue(g.click("SoundManager.OnButtonPress"))
        g.frames(1)
        g.send({"cmd": "setpref", "key": "credit", "int": 77})
        before = g.prefs()
        self.page.evaluate("Module.quilloSave()")
        g.open()  # the page loaded again, as a player's reload
        after = g.prefs()
        self.assertEqual(after["credit"], 77)
        # Everything kept as it was (the sound switched off among it).
        for key, value in before.items():
            self.assertEqual(after.get(key), value, key)
        # The refresh token was kept sealed in IndexedDB: signed in again without a password.
        g.home()
        self.assertTrue(g.shown("UyeIslemleri.UserInformation"), g.log())
        stored = self.page.evaluate("""new Promise(resolve => {
            const open = indexedDB.open('quillomar-credentials');
            open.onsuccess = () => {
              const all = open.result.transaction('secrets').objectStore('secrets').getAll();
              all.onsuccess = () => resolve(JSON.stringify(all.result.map(r =>
                Array.from(new Uint8Array(r.data)))));
            };
          })""")
        self.assertNotIn("refreshToken", stored, "sealed, not in the clear")


class Round(GameTest):
    def lose(self, g):
        g.lose_round(12)

    def test_a_lost_round_is_revived_by_a_video(self):
        g = self.game()
        g.home()
        g.send({"cmd": "load", "scene": "main"})
        self.lose(g)
        self.assertTrue(g.get("gameManager.revivedb")["active"])
        self.assertTrue(g.click("ads.ShowRewardedVideo"))
        g.frames(2)
        ad = g.send({"cmd": "inspect", "component": "AdOverlay"})["fields"]
        self.assertEqual(ad["format"], "rewarded")
        self.assertEqual(ad["countdown"], "Reward in 2")
        g.advance(2.1)
        self.assertFalse(g.get("gameManager.loseMenu")["active"], "revived at the watch time")
        self.assertTrue(g.get("gameManager.ball")["active"])
        self.assertEqual(g.prefs()["ReviveButton"], 1)
        self.assertTrue(g.click("AdOverlay.Close"))
        g.frames(3)
        self.assertEqual(g.get("gameManager.score"), 12, "the round goes on with its score")

    def test_a_real_touch_kicks_the_ball(self):
        """Touches dispatched by the browser, not the driver, through the canvas and SDL."""
        g = self.game()
        g.home()
        g.send({"cmd": "load", "scene": "main"})
        g.frames(30)
        before = g.send({"cmd": "tree"})["objects"]
        ball = next(o for o in before if o["name"] == "ball")
        g.frames(30)
        falling = next(o for o in g.send({"cmd": "tree"})["objects"] if o["name"] == "ball")
        self.assertLessEqual(falling["position"][1], ball["position"][1])
        self.page.touch("touchStart", [(206, 600)])
        self.page.touch("touchEnd")
        self.page.wait_for("true")  # one animation frame: the page hands the touch to the game
        g.frames(12)
        kicked = next(o for o in g.send({"cmd": "tree"})["objects"] if o["name"] == "ball")
        self.assertGreater(kicked["position"][1], falling["position"][1], "kicked upwards")

    def test_home_and_round_at_a_phone_size(self):
        g = self.game()
        g.home()
        g.advance(1.2)  # past the home menu's second of waiting for the connection probe
        shots = SHOTS or tempfile.mkdtemp()
        self.page.screenshot(os.path.join(shots, "game-home.png"))
        width, height = self.page.evaluate("[Module.canvas.width, Module.canvas.height]")
        self.assertLess(abs(width - 412 * 2.625), 1, "every device pixel")
        self.assertLess(abs(height - 915 * 2.625), 1)
        g.send({"cmd": "load", "scene": "main"})
        g.frames(40)
        self.page.screenshot(os.path.join(shots, "game-round.png"))
        # The game draws over the whole screen: no stripe of the page's black shows.
        for x, y in [(5, 5), (206, 457), (405, 905)]:
            self.assertNotEqual(self.page.pixel(x, y), (0, 0, 0), f"at {x}, {y}")


class CratesAndShop(GameTest):
    def test_a_crate_is_opened_with_tickets_from_the_record(self):
        self.backend.admin("config", "set", "giveaway_is_active", "boolean", "true")
        ada = self.backend.call("POST", "/v1/auth/signUp",
                                {"email": "cy@example.com", "password": PASSWORD})
        self.backend.call("PUT", "/v1/db/OyunVerileri/" + ada["uid"],
                          {"Name": "Cy", "ticket": 10}, token=ada["idToken"])
        g = self.game()
        g.home()
        # Remote values fetched in one visit of the home menu count from the next.
        g.send({"cmd": "load", "scene": "home"})
        g.frames(10)
        g.sign_in("cy@example.com")
        self.assertTrue(g.click("CrateScreen.Open"))
        g.frames(1)
        self.assertTrue(g.click("CrateOpenerManager.OpenCrate1"))
        g.advance(8.1)
        fields = g.send({"cmd": "inspect", "component": "CrateOpenerManager"})["fields"]
        self.assertTrue(fields["UIWon"]["active"])
        won = fields["wonItem"]
        self.assertTrue(won.startswith("crate"), won)
        self.assertTrue(g.click("CrateOpenerManager.takeIt"))
        g.frames(3)
        record = self.backend.call("GET", "/v1/db/OyunVerileri/" + ada["uid"],
                                   token=ada["idToken"])
        self.assertEqual(str(record["ticket"]), "9")
        self.assertEqual(str(record[won]), "1")

    def test_a_skin_is_bought_with_credits(self):
        g = self.game()
        g.home()
        g.send({"cmd": "setpref", "key": "credit", "int": 150})
        g.send({"cmd": "load", "scene": "shop"})
        g.frames(3)
        self.assertEqual(g.scene(), "shop")
        self.assertTrue(g.click("shop.next"))
        g.frames(1)
        self.assertEqual(g.get("shop.price")["text"], "150")
        self.assertTrue(g.click("shop.buying"))
        g.frames(1)
        self.assertEqual(g.get("shop.credit")["text"], "0")
        self.assertEqual(g.get("shop.price")["text"], "owned")
        prefs = g.prefs()
        self.assertEqual(prefs["credit"], 0)
        self.assertEqual(prefs["ball"], 1)


if __name__ == "__main__":
    unittest.main()
