#!/usr/bin/python3
"""Makes a page of the web build into the folder the backend serves at /play/.

    package.py PAGE_DIR APP_DIR OUT_DIR

PAGE_DIR holds the page as Emscripten built it (index.html, its script, .wasm, .data); APP_DIR
the web app's own files (web/app: the manifest, its icons, the service worker and the script that
registers it). Into OUT_DIR go the entry page and what it reaches, and nothing else:

- Inline scripts and styles move into files of their own, so the content security policy needs
  no 'unsafe-inline'; the entry page links the manifest, the icon and the service worker's script.
  Other pages (signin.html, where the sign-in provider sends the player back) keep their names,
  as they are reached by address; their inline scripts and styles move out too.
- Every file but the entry page and the service worker is renamed NAME.HASH.EXT (the start of its
  SHA-256), with every quoted reference to it rewritten, so that it may be cached for good. The
  entry page is also kept under its hash, which is what the service worker serves offline.
- The service worker gets the build's id and its list of files.
- Text and WebAssembly files get .br and .gz copies (Debian's brotli and gzip) where smaller.

OUT_DIR is written beside and swapped in, so a server never sees half a build.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

ENTRY = "index.html"
WORKER = "sw.js"
HASH_DIGITS = 16
TEXT = (".html", ".js", ".css", ".json", ".webmanifest", ".svg", ".txt")
COMPRESSED = TEXT + (".wasm", ".data")
THEME = "#3e2882"


def fail(message):
    sys.exit("package.py: " + message)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def quoted(name):
    """A quoted reference to name, with or without ./ (group 1: the quote)."""
    return re.compile(rb"""(["'])(?:\./)?""" + re.escape(name.encode()) + rb"\1")


def pull_inline(page, html):
    """The page without inline scripts and styles, and those as (name, bytes) files."""
    if re.search(rb"<[^>]+\son[a-z]+\s*=", html, re.I):
        fail(f"{page} has an inline event handler (on...=); the content security policy "
             "refuses those: attach it from a script")
    if re.search(rb"<[^>]+\sstyle\s*=", html, re.I):
        fail(f"{page} has a style attribute; the content security policy refuses those: "
             "style it from a <style> block")
    files = []
    stem = "page" if page == ENTRY else os.path.splitext(page)[0]

    def script(match):
        name = f"{stem}-{len(files) + 1}.js"
        files.append((name, match.group(1).strip() + b"\n"))
        return b'<script src="' + name.encode() + b'"></script>'

    def style(match):
        name = f"{stem}-{len(files) + 1}.css"
        files.append((name, match.group(1).strip() + b"\n"))
        return b'<link rel="stylesheet" href="' + name.encode() + b'">'

    html = re.sub(rb"<script>(.*?)</script>", script, html, flags=re.S | re.I)
    html = re.sub(rb"<style>(.*?)</style>", style, html, flags=re.S | re.I)
    if re.search(rb"<script(?![^>]*\ssrc=)[^>]*>", html, re.I):
        fail(f"{page} has an inline script with attributes the packager does not move")
    return html, files


def app_head(html):
    """The entry page linking the manifest, the icon and the offline script (its own icon links
    and theme colour give way)."""
    html = re.sub(rb"""\s*<link[^>]*\srel=["']?(?:shortcut )?icon["']?[^>]*>""", b"", html,
                  flags=re.I)
    html = re.sub(rb"""\s*<meta[^>]*\sname=["']?theme-color["']?[^>]*>""", b"", html, flags=re.I)
    head = ('<link rel="manifest" href="manifest.webmanifest">\n'
            '<link rel="icon" href="icon-192.png">\n'
            '<link rel="apple-touch-icon" href="icon-192.png">\n'
            f'<meta name="theme-color" content="{THEME}">\n'
            '<script src="offline.js" defer></script>\n').encode()
    at = re.search(rb"</head>", html, re.I)
    if not at:
        fail(f"{ENTRY} has no </head>")
    return html[:at.start()] + head + html[at.start():]


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:HASH_DIGITS]}{ext}"


def main(page_dir, app_dir, out_dir):
    files = {}  # name -> bytes, everything that could be referenced
    for folder in (page_dir, app_dir):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not name.endswith((".br", ".gz")):
                if name in files and folder == app_dir:
                    fail(f"{name} is both the page's and the web app's")
                files[name] = read(path)
    if ENTRY not in files:
        fail(f"{page_dir} has no {ENTRY}")
    # Pages reached by address keep their names; the entry page is also kept under its hash.
    pages = [ENTRY] + sorted(n for n in files if n.endswith(".html") and n != ENTRY
                             and os.path.isfile(os.path.join(page_dir, n)))
    for page in pages:
        html, inline = pull_inline(page, files[page])
        files[page] = app_head(html) if page == ENTRY else html
        files.update(inline)

    # What each text file refers to, then the entry page's reach.
    names = sorted(files, key=len, reverse=True)
    refs = {}
    for name, data in files.items():
        refs[name] = [other for other in names if other != name and name.endswith(TEXT)
                      and quoted(other).search(data)]
    reached, todo = set(), pages + [WORKER]
    while todo:
        name = todo.pop()
        if name not in reached:
            if name not in files:
                fail(f"{name} is missing")
            reached.add(name)
            todo.extend(refs[name])

    # Hash in dependency order: a file's name follows from its content after its references
    # were renamed.
    renamed = {}
    fixed = {WORKER}
    while len(renamed) + len(fixed) < len(reached):
        ready = [n for n in sorted(reached - fixed - set(renamed))
                 if all(r in renamed or r in fixed for r in refs[n])]
        if not ready:
            fail("the files refer to one another in a circle: " +
                 ", ".join(sorted(reached - fixed - set(renamed))))
        for name in ready:
            data = files[name]
            for ref in refs[name]:
                if ref in renamed:
                    data = quoted(ref).sub(lambda m: m.group(1) + renamed[ref].encode() + m.group(1),
                                           data)
            files[name] = data
            if name in pages:
                fixed.add(name)
                if name == ENTRY:
                    renamed_entry = hashed_name(name, data)
            else:
                renamed[name] = hashed_name(name, data)

    out = {renamed[n]: files[n] for n in renamed}
    for page in pages:
        out[page] = files[page]
    out[renamed_entry] = files[ENTRY]
    # What the worker keeps for offline play: the build's files, not the pages by address.
    kept = sorted(n for n in out if n not in pages)
    build = hashlib.sha256("\n".join(kept).encode()).hexdigest()[:HASH_DIGITS]
    worker = files[WORKER].decode()
    for key, value in (("@BUILD@", build), ("@ENTRY@", renamed_entry)):
        worker = worker.replace(key, value)
    worker = worker.replace("@FILES@", json.dumps(kept))
    out[WORKER] = worker.encode()

    fresh, old = out_dir + ".new", out_dir + ".old"
    shutil.rmtree(fresh, ignore_errors=True)
    os.makedirs(fresh)
    for name, data in out.items():
        with open(os.path.join(fresh, name), "wb") as f:
            f.write(data)
    sizes = []
    for name in sorted(out):
        path = os.path.join(fresh, name)
        row = [name, len(out[name])]
        if name.endswith(COMPRESSED) and len(out[name]) >= 256:
            for suffix, command in ((".br", ["brotli", "-q", "11", "-f", "-k", "-o"]),
                                    (".gz", ["gzip", "-9", "-n", "-k", "-f", "-c"])):
                if suffix == ".br":
                    subprocess.run(command + [path + suffix, path], check=True)
                else:
                    with open(path + suffix, "wb") as f:
                        subprocess.run(command + [path], check=True, stdout=f)
                size = os.path.getsize(path + suffix)
                # A copy that saves little is not worth a second representation.
                if size > len(out[name]) * 0.95:
                    os.remove(path + suffix)
                    size = None
                else:
                    # Never older than its file: the backend serves no stale copy.
                    st = os.stat(path)
                    os.utime(path + suffix, ns=(st.st_atime_ns, st.st_mtime_ns))
                row.append(size)
        sizes.append(row)
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(out_dir):
        os.rename(out_dir, old)
    os.rename(fresh, out_dir)
    shutil.rmtree(old, ignore_errors=True)
    print(f"web app {build} in {out_dir}:")
    for row in sizes:
        extra = "".join(f"  {label} {size}" for label, size in zip(("br", "gz"), row[2:]) if size)
        print(f"  {row[0]:<40} {row[1]:>9}{extra}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        fail("usage: package.py PAGE_DIR APP_DIR OUT_DIR")
    main(*sys.argv[1:])
