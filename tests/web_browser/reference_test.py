"""The reference page of the web build in headless Chromium at a phone's size.

QUILLO_WEB_BUILD_DIR is the web build folder (tools/web/build.sh); screenshots go to
QUILLO_SHOTS_DIR when it is set."""

import os
import unittest

import browser

WEB = os.environ.get("QUILLO_WEB_BUILD_DIR", "")
SHOTS = os.environ.get("QUILLO_SHOTS_DIR", "")
CLEAR = (0x1E, 0x6F, 0xD9)  # the page's clear colour


class ReferencePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        page = os.path.join(WEB, "reference", "reference.wasm")
        if not os.path.isfile(page):
            raise FileNotFoundError(f"{page}: build the web build (QUILLO_WEB_BUILD_DIR)")
        cls.server = browser.serve(os.path.join(WEB, "reference"))
        cls.url = cls.server.__enter__()
        cls.browser = browser.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.page = self.browser.new_page()
        self.page.navigate(self.url + "/index.html")
        self.page.wait_for("window.quilloFirstFrame")

    def tearDown(self):
        if SHOTS:
            self.page.screenshot(os.path.join(SHOTS, f"reference-{self._testMethodName}.png"))

    def test_first_frame_fills_the_phone_screen_at_device_pixels(self):
        page = self.page
        self.assertEqual(page.evaluate("[innerWidth, innerHeight, devicePixelRatio]"),
                         [412, 915, 2.625])
        # The canvas backs every device pixel (within the one a fraction rounds off), so what it
        # draws is sharp.
        width, height = page.evaluate("[Module.canvas.width, Module.canvas.height]")
        self.assertLess(abs(width - 412 * 2.625), 1)
        self.assertLess(abs(height - 915 * 2.625), 1)
        for x, y in [(206, 457), (1, 1), (410, 913)]:
            self.assertEqual(page.pixel(x, y), CLEAR, f"at {x}, {y}")
        self.assertIn(("log", "first frame"), page.console)
        self.assertEqual(page.errors(), [], self.browser.output())

    def test_touches_reach_the_canvas_where_they_were_dispatched(self):
        page = self.page
        page.evaluate("""window.seen = [];
            for (const kind of ["touchstart", "touchmove", "touchend"])
              Module.canvas.addEventListener(kind, e => seen.push(
                [e.type, ...[...e.changedTouches].flatMap(t => [t.clientX, t.clientY])]));""")
        page.touch("touchStart", [(100, 200)])
        page.touch("touchMove", [(120, 260)])
        page.touch("touchEnd")
        self.assertEqual(page.wait_for("seen.length == 3 && seen"),
                         [["touchstart", 100, 200], ["touchmove", 120, 260],
                          ["touchend", 120, 260]])


if __name__ == "__main__":
    unittest.main()
