"""The web build's goals, each a ratio measured in this one run:

- initial download: everything the page fetches before its first interactive frame, as served
  compressed (brotli, and gzip beside it), against 5 MB;
- start-up: navigation to the first interactive frame in headless Chromium on loopback, against
  the minimal SDL2 page built with the same toolchain, side by side (the median of
  BENCH_ROUNDS rounds, each loading both);
- a busy round's frame time: the game's round scene driven with taps, every frame drawn, in the
  browser (WebGL on Chromium's software GL, each frame waited for with glFinish) against the
  native game drawing the same round with SDL's software renderer at the same size on the same
  machine (a window under Xvfb, no vsync).

Usage: /usr/bin/python3 bench/web_build.py [native-build [web-build]]   (build, build-web)
"""

import gzip
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(here, ".."))
NATIVE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
WEB = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build-web"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
FRAMES = int(os.environ.get("BENCH_FRAMES", "600"))
os.environ["QUILLO_BIN_DIR"] = NATIVE  # the backend the tests start
sys.path.insert(0, os.path.join(here, "..", "tests", "web_browser"))
import browser  # noqa: E402
from game_test import Backend  # noqa: E402


def goal(name, value, limit, unit=""):
    verdict = "holds" if value <= limit else "MISSED"
    print(f"{name}: {value:.2f}{unit} (goal <= {limit}{unit}) {verdict}")


def download():
    folder = os.path.join(WEB, "game")
    files = ["index.html", "game.js", "game.wasm", "game.data"]
    total_raw = total_gz = total_br = 0
    print("initial download (bytes): file, raw, gzip -9, brotli -q 11")
    for name in files:
        data = open(os.path.join(folder, name), "rb").read()
        gz = len(gzip.compress(data, 9))
        br = len(subprocess.run(["brotli", "-c", "-q", "11"], input=data, capture_output=True,
                                check=True).stdout)
        total_raw, total_gz, total_br = total_raw + len(data), total_gz + gz, total_br + br
        print(f"  {name:12} {len(data):>10} {gz:>10} {br:>10}")
    print(f"  {'total':12} {total_raw:>10} {total_gz:>10} {total_br:>10}")
    goal("download brotli / 5 MB", total_br / 5e6, 1.0)
    goal("download gzip / 5 MB", total_gz / 5e6, 1.0)


def first_frame(page, url):
    page.navigate(url)
    return page.wait_for("window.quilloFirstFrame", timeout=60)


def startup(b, backend):
    with browser.serve(os.path.join(WEB, "reference"), backend.url) as ref, \
            browser.serve(os.path.join(WEB, "game"), backend.url) as game:
        page = b.new_page()
        first_frame(page, game + "/index.html")  # the browser's own first start, not counted
        refs, games = [], []
        for i in range(ROUNDS):
            # Each round starts with the other page.
            order = [(ref + "/index.html", refs), (game + "/index.html", games)]
            for url, into in (order if i % 2 == 0 else order[::-1]):
                into.append(first_frame(page, url))
        r, g = statistics.median(refs), statistics.median(games)
        print(f"navigation to first interactive frame (ms, median of {ROUNDS}): "
              f"reference {r:.0f} [{min(refs):.0f}..{max(refs):.0f}], "
              f"game {g:.0f} [{min(games):.0f}..{max(games):.0f}]")
        goal("game / reference start-up", g / r, 1.5)


# The driver's requests of a busy round: load it, then a tap every 0.4 s for FRAMES frames.
def round_requests():
    yield {"cmd": "advance", "seconds": 3.2, "settle": True}
    yield {"cmd": "load", "scene": "main"}
    yield {"cmd": "advance", "seconds": 0.5, "settle": True}
    for _ in range(FRAMES // 24):
        yield {"cmd": "tap", "x": 0.5, "y": 0.6}
        yield ("timed", {"cmd": "advance", "seconds": 0.4})


def browser_frames(b, backend, width, height):
    with browser.serve(os.path.join(WEB, "game"), backend.url) as game:
        device = {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True}
        page = b.new_page(device=device, isolated=True)
        page.navigate(game + "/index.html?automation&seed=1&frame-stats")
        page.wait_for("window.quilloStarted", timeout=60)
        spent = frames = 0
        for req in round_requests():
            timed = isinstance(req, tuple)
            req = req[1] if timed else req
            reply = page.evaluate(f"""(async () => {{
                const start = performance.now();
                const reply = await quilloRequest({json.dumps(req)});
                reply.ms = performance.now() - start;
                return reply;
            }})()""", timeout=120)
            if timed:
                spent += reply["ms"]
                frames += reply["frames"]
        return spent / frames


def native_frames(backend):
    data = tempfile.mkdtemp(prefix="quillo-bench-")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_RENDER_DRIVER="software",
               SDL_RENDER_VSYNC="0")
    env.pop("SDL_VIDEODRIVER", None)
    # A real window on a virtual display, drawn by SDL's software renderer.
    game = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1080x1920x24",
                             os.path.join(NATIVE, "quillomar"), "--automation", "--seed", "1",
                             "--data-dir", data, "--backend", backend.url],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, text=True)
    spent = frames = 0
    size = None
    for req in round_requests():
        timed = isinstance(req, tuple)
        req = req[1] if timed else req
        start = time.perf_counter()
        game.stdin.write(json.dumps(req) + "\n")
        game.stdin.flush()
        reply = json.loads(game.stdout.readline())
        if timed:
            spent += (time.perf_counter() - start) * 1000
            frames += reply["frames"]
        if size is None and req["cmd"] == "load":
            game.stdin.write(json.dumps({"cmd": "log"}) + "\n")
            game.stdin.flush()
            for line in json.loads(game.stdout.readline())["lines"]:
                if line["text"].startswith("window open"):
                    print("  native:", line["text"])
    game.stdin.write('{"cmd":"quit"}\n')
    game.stdin.flush()
    game.wait(timeout=30)
    return spent / frames


def frame_time(b, backend):
    # The native window on that display is 720×1280; the page gets the same pixels.
    width, height = 720, 1280
    native = native_frames(backend)
    web = browser_frames(b, backend, width, height)
    print(f"busy round frame at {width}x{height} (ms per frame, {FRAMES} frames): "
          f"browser {web:.2f}, native software {native:.2f}")
    goal("browser / native frame time", web / native, 2.0)


def main():
    download()
    backend = Backend("Backend.AdWatchSeconds=2")
    b = browser.Browser()
    try:
        startup(b, backend)
        frame_time(b, backend)
    finally:
        b.close()
        backend.close()


if __name__ == "__main__":
    main()
