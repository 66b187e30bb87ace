#!/usr/bin/python3
"""First visit against repeat visit of the web app at /play/, in headless Chromium at a phone's
size, in one run: the time from navigation to the first interactive frame when nothing is cached
(a fresh profile) and when the service worker has the build (the next start in that profile).
Goal: the repeat visit takes at most half the time of the first.

Measured on a phone's network (40 ms round trips, 10 Mbit/s down, 5 up, as Chromium's
throttling makes it; the goal's figure) and on plain loopback, BENCH_ROUNDS (5) fresh profiles each;
medians. The backend is QUILLO_BACKEND (default build/quillomar-backend) serving WEB_ROOT
(default build-web/play, the game); FIRST_FRAME is the expression that
becomes the page's first interactive frame in performance.now() milliseconds.

    /usr/bin/python3 bench/web_repeat_visit.py
"""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web_browser"))

import browser  # noqa: E402
import service  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
FIRST_FRAME = os.environ.get("FIRST_FRAME", "window.quilloFirstFrame")
NETWORKS = {
    "4g": {"offline": False, "latency": 40, "downloadThroughput": 10e6 / 8,
           "uploadThroughput": 5e6 / 8},
    "loopback": None,
}


def web_root():
    if os.environ.get("WEB_ROOT"):
        return os.environ["WEB_ROOT"]
    folder = os.path.join(ROOT, "build-web", "play")
    if os.path.isfile(os.path.join(folder, "sw.js")):
        return folder
    sys.exit("no web app in build-web: build it with tools/web/build.sh")


def visit(b, url, network):
    """Milliseconds from navigation to the first interactive frame, in a new tab."""
    page = b.new_page()
    if network:
        page.send("Network.enable")
        page.send("Network.emulateNetworkConditions", network)
    page.navigate(url, timeout=120)
    ms = page.wait_for(FIRST_FRAME, timeout=120)
    return page, ms


def main():
    os.environ.setdefault("QUILLO_BACKEND", os.path.join(ROOT, "build", "quillomar-backend"))
    folder = web_root()
    print(f"web app in {folder}; {ROUNDS} fresh profiles per network; medians")
    met = True
    with service.Backend(folder) as backend:
        url = backend.url + "/play/"
        for name, network in NETWORKS.items():
            first, repeat = [], []
            for _ in range(ROUNDS):
                with browser.Browser() as b:
                    page, ms = visit(b, url, network)
                    first.append(ms)
                    # The build is kept once the worker is in charge of the page.
                    page.wait_for("navigator.serviceWorker.controller && "
                                  "navigator.serviceWorker.controller.state == 'activated'",
                                  timeout=120)
                    page.close()
                    page, ms = visit(b, url, network)
                    repeat.append(ms)
            a, r = statistics.median(first), statistics.median(repeat)
            ratio = r / a
            print(f"  {name:<9} first visit {a:8.0f} ms [{min(first):.0f}-{max(first):.0f}]  "
                  f"repeat visit {r:8.0f} ms [{min(repeat):.0f}-{max(repeat):.0f}]  "
                  f"repeat / first {ratio:.2f}")
            if network:
                ok = ratio <= 0.5
                met = met and ok
                print(f"  goal: repeat / first on {name} <= 0.5: {'met' if ok else 'MISSED'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
