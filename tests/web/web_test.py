#!/usr/bin/env python3
"""The browser build in headless Chromium with phone emulation and touch, through Selenium.

  web_test.py SITE_DIR NATIVE_BUILD_DIR [unittest arguments]

SITE_DIR is `make web`'s build-web/site; the native build gives the program whose --demo capture
the browser's tour must repeat. Figures (first frame, ready tool) are printed, never asserted.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
import struct

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SITE = NATIVE = None

# Stand-ins recorded before the app starts: the test sees every vibration, share and new tab.
RECORDER = """
window.bzCalls = {vibrate: [], share: [], open: []};
navigator.vibrate = function (ms) { bzCalls.vibrate.push(ms); return true; };
navigator.share = function (d) { bzCalls.share.push(d); return Promise.resolve(); };
window.open = function (u) { bzCalls.open.push(u); return null; };
"""

# Both builds draw texts with the same rasteriser, so a screen of texts matches nearly to the
# pixel; pictures are sampled by GL in the browser and scaled by SDL's software renderer natively,
# so their edges (the razor's most) may differ strongly in a few percent of the pixels.
MAX_STRONG_FRACTION = 0.03  # pixels off by more than 32 levels in a channel (at most 1.9% seen)
MAX_MEAN_DIFF = 3.5         # mean of the largest channel difference per pixel (at most 2.4 seen)
TEXT_SCREENS = {"demo_01_consent.png": 0.002}  # its own bound on strong differences (none seen)


class Server:
    def __init__(self, site, port=0):
        self.site, self.port, self.proc = site, port, None

    def start(self):
        self.proc = subprocess.Popen([sys.executable, os.path.join(SOURCE, "engine/web/serve.py"), self.site,
                                      str(self.port)], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        self.url = line.split()[-1]
        self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])
        return self

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()
            self.proc.stdout.close()
            self.proc = None


def browser():
    o = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--use-gl=angle", "--use-angle=swiftshader",
              "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required",
              "--window-size=360,640"):
        o.add_argument(a)
    o.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 640, "pixelRatio": 2, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 Mobile Safari/537.36"})
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORDER})
    return d


def wait_for(d, script, timeout=60, what=None):
    end = time.time() + timeout
    while time.time() < end:
        v = d.execute_script(script)
        if v:
            return v
        time.sleep(0.1)
    log = d.execute_script("return window.Module ? Module.bzLog : []")
    raise AssertionError(f"timed out waiting for {what or script}; log: {log[-20:] if log else log}")


def dump(d):
    return json.loads(d.execute_script("return Module.ccall('bz_web_dump', 'string', [], [])"))


def centre(d, name):
    for o in dump(d)["objects"]:
        if o["name"] == name and o["active"] and o["rect"]:
            x, y, w, h = o["rect"]
            return x + w / 2, y + h / 2
    raise AssertionError(f"no active {name} on screen")


def touch(d, kind, x=None, y=None):
    points = [] if kind == "touchEnd" else [{"x": x, "y": y}]
    d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})


def tap(d, name):
    x, y = centre(d, name)
    touch(d, "touchStart", x, y)
    time.sleep(0.1)
    touch(d, "touchEnd")
    time.sleep(0.3)


def read_png(data):
    """RGBA rows of an 8-bit RGBA PNG (as both builds write them)."""
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
    raw, stride = zlib.decompress(idat), w * 4
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f, line, i = raw[i], bytearray(raw[i + 1:i + 1 + stride]), i + 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b, c = prev[x], (prev[x - 4] if x >= 4 else 0)
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows


def compare(a, b):
    wa, ha, ra = read_png(a)
    wb, hb, rb = read_png(b)
    if (wa, ha) != (wb, hb):
        return None
    strong = total = 0
    for x, y in zip(ra, rb):
        for i in range(0, len(x), 4):
            m = max(abs(x[i] - y[i]), abs(x[i + 1] - y[i + 1]), abs(x[i + 2] - y[i + 2]))
            total += m
            strong += m > 32
    n = wa * ha
    return strong / n, total / n


class WebTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(SITE).start()
        self.d = browser()

    def tearDown(self):
        self.d.quit()
        self.server.stop()

    def load(self, query=""):
        t0 = time.time()
        self.d.get(self.server.url + query)
        wait_for(self.d, "return window.Module && Module.bzFirstFrame", what="the first frame")
        return time.time() - t0

    def test_a_visit_touch_sound_share_reload_and_offline(self):
        d = self.d
        secs = self.load()
        print(f"\nfirst frame: {d.execute_script('return Module.bzFirstFrame'):.0f} ms after navigation "
              f"({secs:.2f} s in the test)")
        centre(d, "Button_Accept")  # the consent screen
        tap(d, "Button_Accept")
        wait_for(d, "return Module.bzReadyTool", what="a ready tool")
        print(f"first ready tool: {d.execute_script('return Module.bzReadyTool'):.0f} ms")
        tap(d, "Button_Power")
        time.sleep(1.0)
        idle = {c["clip"] for c in dump(d)["channels"] if c["active"]}
        self.assertTrue(idle, "the tool hums once switched on")
        self.assertGreater(d.execute_script("return Module.bzLevel || 0"), 0.001, "sound after the first touch")

        # A finger held on the tool, away from every button, acts with one vibration.
        buttons = [o["rect"] for o in dump(d)["objects"] if o["active"] and o["rect"] and "Button" in o["name"]]
        x, y = 180, 200
        self.assertFalse(any(r[0] <= x <= r[0] + r[2] and r[1] <= y <= r[1] + r[3] for r in buttons))
        before = d.execute_script("return bzCalls.vibrate.length")
        touch(d, "touchStart", x, y)
        time.sleep(1.0)
        acting = {c["clip"] for c in dump(d)["channels"] if c["active"]}
        self.assertNotEqual(acting, idle, "the razor acts while the finger is held")
        self.assertEqual(d.execute_script("return bzCalls.vibrate.length") - before, 1)
        touch(d, "touchEnd")
        time.sleep(1.0)
        self.assertEqual({c["clip"] for c in dump(d)["channels"] if c["active"]}, idle, "the hum is back")

        # A touch on a button does not act; the switches and share go where a phone's would.
        before = d.execute_script("return bzCalls.vibrate.length")
        tap(d, "Button_Sound")
        tap(d, "Button_Vibrate")
        self.assertEqual(d.execute_script("return bzCalls.vibrate.length"), before)
        tap(d, "Button_Share")
        shared = d.execute_script("return bzCalls.share")
        self.assertEqual(len(shared), 1)
        self.assertIn("Buzzbox", shared[0]["text"])

        # Another tool from the shop.
        tap(d, "Button_Shop")
        time.sleep(1.0)
        current = dump(d)["prefs"].get("CurrentSelectedSkin", "simple")
        pick = next(o["name"] for o in dump(d)["objects"]
                    if o["name"].startswith("ButtonShop_") and o["active"] and o["rect"] and
                    o["name"] != "ButtonShop_" + current and 0 < o["rect"][1] < 600)
        tap(d, pick)
        time.sleep(1.5)
        prefs = dump(d)["prefs"]
        self.assertEqual(prefs.get("CurrentSelectedSkin"), pick[len("ButtonShop_"):])

        # A reload keeps what was stored, read back from IndexedDB.
        time.sleep(0.5)
        self.load()
        kept = dump(d)["prefs"]
        for key in ("CurrentSelectedSkin", "SoundOn", "SoundOnEffects", "SoundOnBackgrounds", "EnableVibration",
                    "result_gdpr"):
            self.assertEqual(kept.get(key), prefs.get(key), key)
        self.assertNotEqual(prefs.get("SoundOn", 1), 1, "the sound switch was stored off")
        self.assertEqual(prefs.get("EnableVibration"), 0, "the vibration switch was stored off")

        # Offline: the service worker has everything; with the server gone a reload still starts.
        wait_for(d, "return navigator.serviceWorker && navigator.serviceWorker.controller", 30,
                 "the service worker")
        wait_for(d, """return caches.keys().then(k => k.length ? caches.open(k[0]).then(c => c.keys())
                       .then(r => r.length >= 8) : false)""", 60, "the cache")
        self.server.stop()
        self.load()
        centre(d, "Button_Power")

    def test_a_hidden_page_pauses_the_app_and_its_frames(self):
        d = self.d
        self.load("?nosw")
        tap(d, "Button_Accept")
        wait_for(d, "return Module.bzReadyTool", what="a ready tool")
        frames = lambda: d.execute_script("return Module.bzFrameMs.length")
        page, hidden_from = d.current_window_handle, frames()
        d.switch_to.new_window("tab")  # the app's page is hidden behind it for 1.5 s
        time.sleep(1.5)
        d.switch_to.window(page)
        shown_at = frames()
        # About 90 frames while shown; hidden, only those until the pause reached the app.
        self.assertLess(shown_at - hidden_from, 20)
        time.sleep(0.5)
        self.assertGreater(frames(), shown_at + 10, "frames run again once the page shows")
        log = [l for l in d.execute_script("return Module.bzLog") if "ApplicationPause" in l]
        self.assertEqual(log, ["[info] ApplicationPause=True", "[info] ApplicationPause=False"])

    def test_demo_tour_repeats_the_native_capture(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([os.path.join(NATIVE, "buzzbox"), "--demo", "--capture", tmp, "--dump-state",
                            os.path.join(tmp, "dump.json")], check=True, stdout=subprocess.DEVNULL,
                           env={**os.environ, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"})
            with open(os.path.join(tmp, "dump.json")) as f:
                native = json.load(f)
            d = self.d
            self.load("?nosw&demo=1")
            self.assertEqual(wait_for(d, "return Module.bzDone !== undefined && [Module.bzDone]", 240,
                                      "the end of the tour")[0], 0)
            web = json.loads(d.execute_script("return FS.readFile('/capture/dump.json', {encoding: 'utf8'})"))
            for key in native:
                self.assertEqual(web.get(key), native[key], key)
            for name in sorted(os.listdir(tmp)):
                if not name.endswith(".png"):
                    continue
                b64 = d.execute_script("""const a = FS.readFile('/capture/' + arguments[0]); let s = '';
                    for (let i = 0; i < a.length; i += 4096) s += String.fromCharCode.apply(null, a.subarray(i, i + 4096));
                    return btoa(s);""", name)
                with open(os.path.join(tmp, name), "rb") as f:
                    result = compare(f.read(), base64.b64decode(b64))
                self.assertIsNotNone(result, f"{name}: sizes differ")
                strong, mean = result
                print(f"{name}: {strong * 100:.2f}% of pixels off by more than 32, mean difference {mean:.2f}")
                self.assertLess(strong, TEXT_SCREENS.get(name, MAX_STRONG_FRACTION), name)
                self.assertLess(mean, MAX_MEAN_DIFF, name)

    def test_damaged_and_missing_package_files_log_as_on_the_desktop_and_the_app_goes_on(self):
        damaged = ("Sprites/background.bytes", "fx_on.wav")
        missing = "Sprites/icon_share.bytes"
        garbage = b"damaged beyond repair " * 3
        words = ("image 'background'", "wav:", "icon_share")
        tmp = tempfile.mkdtemp()
        try:
            # The native program on the same damage, for the lines a desktop run logs.
            pkg = os.path.join(tmp, "package")
            shutil.copytree(os.path.join(NATIVE, "package"), pkg)
            for name in damaged:
                with open(os.path.join(pkg, "assets", name), "r+b") as f:
                    f.write(garbage)
            os.remove(os.path.join(pkg, "assets", missing))
            script = os.path.join(tmp, "taps.txt")
            with open(script, "w") as f:
                f.write("1.2 click Button_Accept\n3.2 click Button_Power\n5.0 quit\n")
            r = subprocess.run([os.path.join(NATIVE, "buzzbox"), "--capture", os.path.join(tmp, "cap"), "--package",
                                pkg, "--script", script, "--prefs", os.path.join(tmp, "prefs.txt")],
                               capture_output=True, text=True,
                               env={**os.environ, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"})
            self.assertEqual(r.returncode, 0, r.stderr)
            native = {w: sum(w in l for l in (r.stdout + r.stderr).splitlines()) for w in words}

            site = os.path.join(tmp, "site")
            shutil.copytree(SITE, site)
            with open(os.path.join(site, "buzzbox.js")) as f:
                js = f.read()
            with open(os.path.join(site, "buzzbox.data"), "rb") as f:
                data = bytearray(f.read())
            for name in damaged:
                key = f'"filename":"/package/assets/{name}","start":'
                at = js.index(key) + len(key)
                start = int(js[at:js.index(",", at)])
                data[start:start + len(garbage)] = garbage
            js = js.replace(f'"/package/assets/{missing}"', f'"/package/assets/{missing}.gone"')
            with open(os.path.join(site, "buzzbox.data"), "wb") as f:
                f.write(data)
            with open(os.path.join(site, "buzzbox.js"), "w") as f:
                f.write(js)
            self.server.stop()
            self.server = Server(site).start()
            d = self.d
            self.load("?nosw")
            tap(d, "Button_Accept")
            wait_for(d, "return Module.bzReadyTool", what="a ready tool")
            tap(d, "Button_Power")
            time.sleep(1.5)
            log = d.execute_script("return Module.bzLog")
            web = {w: sum(w in l for l in log) for w in words}
            print(f"\nlog lines, native {native}, browser {web}")
            for w in words:
                self.assertGreaterEqual(web[w], 1, w)
            self.assertEqual(web, native)
            self.assertIsNone(d.execute_script("return Module.bzDone"), "the app goes on")
            centre(d, "Button_Power")
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
