#!/usr/bin/env python3
"""The browser build's figures beside the native program's, measured in one run (reported, never
asserted).

  web_bench.py SITE_DIR NATIVE_BUILD_DIR

- transfer size of the first visit, compressed as a server would send it (gzip -9, and brotli
  where the brotli command is installed): the wasm, the script, the package, the rest;
- page load to first frame and to first ready tool in headless Chromium (phone emulation), beside
  the native program's start to its first frame in a capture run (wall clock, process start);
- frame time: the browser's frame work (performance.now around each frame) against the native
  capture's frame logic time, both over the demo tour, as a ratio;
- the wasm heap after a 60-second tour (the demo tour, then the jackhammer on and off to 60 s).
"""
import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "web"))
import web_test  # noqa: E402  (the server and browser set-up of the browser tests)


def sizes(site):
    groups = {"wasm": ["buzzbox.wasm"], "script": ["buzzbox.js"], "package": ["buzzbox.data"],
              "page, manifest, worker, icons": ["index.html", "manifest.webmanifest", "sw.js", "icon-192.png",
                                                "icon-512.png"]}
    brotli = shutil.which("brotli")
    total_raw = total_gz = total_br = 0
    print("transfer size of the first visit (raw / gzip -9" + (" / brotli" if brotli else "") + "):")
    for name, files in groups.items():
        raw = gz = br = 0
        for f in files:
            data = open(os.path.join(site, f), "rb").read()
            raw += len(data)
            gz += len(gzip.compress(data, 9))
            if brotli:
                br += len(subprocess.run([brotli, "-c", "-q", "11"], input=data, capture_output=True).stdout)
        total_raw, total_gz, total_br = total_raw + raw, total_gz + gz, total_br + br
        print(f"  {name:32s} {raw / 1e6:7.2f} MB / {gz / 1e6:6.2f} MB" + (f" / {br / 1e6:6.2f} MB" if brotli else ""))
    print(f"  {'total':32s} {total_raw / 1e6:7.2f} MB / {total_gz / 1e6:6.2f} MB" +
          (f" / {total_br / 1e6:6.2f} MB" if brotli else "") + "  (goal: under 3 MB)")


def native_start(native, runs=5):
    env = {**os.environ, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(runs):
            t0 = time.perf_counter()
            subprocess.run([os.path.join(native, "buzzbox"), "--capture", tmp, "--exit-after-first-frame",
                            "--prefs", os.path.join(tmp, "p.txt")], env=env, check=True, capture_output=True)
            out.append((time.perf_counter() - t0) * 1000)
    return statistics.median(out)


def native_frame_ms(native):
    env = {**os.environ, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
    with tempfile.TemporaryDirectory() as tmp:
        r = subprocess.run([os.path.join(native, "buzzbox"), "--demo", "--capture", tmp, "--stats"], env=env,
                           check=True, capture_output=True, text=True)
    m = re.search(r"frame time ms p50 ([\d.]+) p90 ([\d.]+)", r.stdout)
    return float(m.group(1)), float(m.group(2))


def main(site, native):
    web_test.SITE, web_test.NATIVE = site, native
    sizes(site)

    server = web_test.Server(site).start()
    d = web_test.browser()
    try:
        loads = []
        for _ in range(3):
            d.get(server.url + "?nosw")
            first = web_test.wait_for(d, "return window.Module && Module.bzFirstFrame", what="the first frame")
            web_test.tap(d, "Button_Accept") if "Button_Accept" in d.execute_script(
                "return Module.ccall('bz_web_dump', 'string', [], [])") else None
            ready = web_test.wait_for(d, "return Module.bzReadyTool", what="a ready tool")
            loads.append((first, ready))
        first = statistics.median(f for f, _ in loads)
        ready = statistics.median(r for _, r in loads)
        start = native_start(native)
        print(f"page load to first frame: {first:.0f} ms, to first ready tool: {ready:.0f} ms (after the consent tap)")
        print(f"native start to first frame (capture run, process wall time): {start:.0f} ms; "
              f"browser / native {first / start:.1f}x")

        d.get(server.url + "?nosw&demo=1")
        web_test.wait_for(d, "return Module.bzDone !== undefined", 240, "the end of the tour")
        frames = sorted(d.execute_script("return Module.bzFrameMs"))
        p50, p90 = frames[len(frames) // 2], frames[int(len(frames) * 0.9)]
        n50, n90 = native_frame_ms(native)
        # The browser's frame is the engine's step and the WebGL calls (the GPU's work runs after it);
        # the native capture's frame also rasterises in software. performance.now() is coarsened to
        # 0.1 ms in a page that is not cross-origin isolated.
        print(f"frame work over the demo tour, browser (step + WebGL calls) p50 {p50:.2f} ms p90 {p90:.2f} ms, "
              f"max {frames[-1]:.2f} ms; native capture frame (step + software drawing) p50 {n50:.2f} ms "
              f"p90 {n90:.2f} ms; browser / native p50 {p50 / max(n50, 1e-3):.2f} p90 {p90 / max(n90, 1e-3):.2f}")
    finally:
        d.quit()
        server.stop()

    # A 60-second tour from a copy of the site that carries its script.
    tmp = tempfile.mkdtemp()
    try:
        copy = os.path.join(tmp, "site")
        shutil.copytree(site, copy)
        sys.path.insert(0, os.path.join(os.path.dirname(HERE), "apps"))
        demo = open(os.path.join(os.path.dirname(HERE), "apps", "demo_script.h")).read()
        lines = [l for l in demo.split('R"(')[1].split(')"')[0].splitlines()
                 if l.strip() and not l.startswith("#") and " quit" not in l and " dump" not in l and " shot" not in l]
        t = 18.0
        while t < 59:
            lines += [f"{t:.1f} near", f"{t + 1.5:.1f} far"]
            t += 3
        lines.append("60.0 quit")
        with open(os.path.join(copy, "tour60.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        server = web_test.Server(copy).start()
        d = web_test.browser()
        try:
            d.get(server.url + "?nosw&script=tour60.txt")
            web_test.wait_for(d, "return window.Module && Module.bzDone !== undefined", 300, "the 60 s tour")
            heap = d.execute_script("return HEAPU8.length")
            print(f"wasm heap after a 60-second tour: {heap / 1048576:.0f} MiB")
        finally:
            d.quit()
            server.stop()
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
