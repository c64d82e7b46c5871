#!/usr/bin/env python3
"""Assembles the browser build's static site.

  make_site.py BUILD_WEB NATIVE_BUILD SOURCE_DIR
      BUILD_WEB/site/: the page, its script, wasm and preloaded package, the package's pages (opened
      in new tabs), the manifest, the icons drawn from the app's SVG icon, and the service worker
      whose cache name carries a hash of everything it caches.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ICON = "dist/linux/org.buzzbox.Buzzbox.svg"
CORE = ["index.html", "buzzbox.js", "buzzbox.wasm", "buzzbox.data", "manifest.webmanifest",
        "icon-192.png", "icon-512.png"]


def draw_icon(rasterize, svg_text, size, out):
    # The icon's design is 128 px; the rasteriser scales by the root's data-raster-scale.
    scaled = re.sub(r"<svg ", f'<svg data-raster-scale="{size / 128}" ', svg_text, count=1)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "icon.svg")
        with open(src, "w") as f:
            f.write(scaled)
        subprocess.run([rasterize, tmp, src], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "icon.bytes"), out)


def main(build_web, native, source):
    site = os.path.join(build_web, "site")
    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(site)
    web = os.path.join(source, "engine/web")
    shutil.copy(os.path.join(web, "shell.html"), os.path.join(site, "index.html"))
    shutil.copy(os.path.join(web, "manifest.webmanifest"), site)
    for f in ("buzzbox.js", "buzzbox.wasm", "buzzbox.data"):
        shutil.copy(os.path.join(build_web, f), site)
    shutil.copytree(os.path.join(native, "package", "pages"), os.path.join(site, "package", "pages"))
    with open(os.path.join(source, ICON)) as f:
        svg = f.read()
    rasterize = os.path.join(native, "bz_rasterize")
    for size in (192, 512):
        draw_icon(rasterize, svg, size, os.path.join(site, f"icon-{size}.png"))
    digest = hashlib.sha256()
    for f in CORE:
        with open(os.path.join(site, f), "rb") as fh:
            digest.update(fh.read())
    with open(os.path.join(web, "sw.js")) as f:
        sw = f.read().replace("@CACHE@", "buzzbox-" + digest.hexdigest()[:16])
    with open(os.path.join(site, "sw.js"), "w") as f:
        f.write(sw)
    print(f"site in {site}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
