#!/usr/bin/env python3
"""Space to the first audible sample, measured from outside the program, for buzzbox and a floor.

Each program runs in the X server of DISPLAY with SDL's disk audio driver writing into a FIFO that
this script reads as it comes; XTEST presses Space (after an XSync, so nothing else is in flight)
at random moments, so at random phases of the program's frames. A press's latency runs from just
before it is sent to the first sample that differs from what the program played one loop (2 s)
earlier: buzzbox's razor hums while it is on and Space swaps the hum for the working loop, and the
floor (bench/startup/bare_key.cpp, built as BUILD/bare_key) is silent until its tone. A sample's time is when its buffer
reached the FIFO plus its place in that buffer: the disk driver hands over each buffer as soon as
it is mixed, so a real device would add its own queue on top of this, the same for both.

Runs alternate between the two programs; prints one line each, "NAME median ms / max ms".
"""
import argparse
import ctypes
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from array import array

RATE = 48000
LOOP = 2 * RATE  # buzzbox's idle and working loops are 2 s long at 48 kHz
QUIET = 1 / 32768  # below one step of 16-bit sound
BUFFER = 512  # frames per device buffer, both programs
LOOP_SETTLE = 2.3  # seconds after a release before the next press has a whole loop to compare


class Keyboard:
    """Space through XTEST, loaded with ctypes (no X headers or bindings needed)."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("key_latency: cannot open the display")
        self.space = self.x.XKeysymToKeycode(self.dpy, 0x20)

    def point_at(self, x, y):
        # Without a window manager the keyboard goes to the window under the pointer.
        self.t.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x.XSync(self.dpy, 0)

    def space_key(self, down):
        """Sends Space down or up; returns the monotonic ns just before it went."""
        self.x.XSync(self.dpy, 0)
        t = time.monotonic_ns()
        self.t.XTestFakeKeyEvent(self.dpy, self.space, 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)
        return t

    def close(self):
        self.x.XCloseDisplay(self.dpy)


class Sound(threading.Thread):
    """Reads the FIFO as the program writes it; keeps every stereo frame and when it came."""

    def __init__(self, path):
        super().__init__(daemon=True)
        # Read and write: the open never waits for the program, and reads wait for data.
        self.fd = os.open(path, os.O_RDWR)
        self.frames = array("f")  # interleaved left, right
        self.marks = []  # (monotonic ns of the read, index of its first frame, frames read)
        self.lock = threading.Lock()
        self.left = b""

    def run(self):
        while True:
            try:
                data = os.read(self.fd, BUFFER * 8)
            except OSError:
                return
            t = time.monotonic_ns()
            data = self.left + data
            whole = len(data) // 8 * 8
            self.left = data[whole:]
            with self.lock:
                first = len(self.frames) // 2
                self.frames.frombytes(data[:whole])
                self.marks.append((t, first, whole // 8))

    def count(self):
        with self.lock:
            return len(self.frames) // 2

    def steady(self, seconds):
        """The last seconds repeat what played one loop earlier (a still program)."""
        with self.lock:
            n = len(self.frames) // 2
            span = int(seconds * RATE)
            if n < LOOP + span:
                return False
            f = self.frames
            return all(abs(f[i] - f[i - 2 * LOOP]) <= QUIET for i in range(2 * (n - span), 2 * n))

    def first_change_after(self, t_ns):
        """Seconds from t_ns to the first frame that differs from one loop before, or None."""
        with self.lock:
            f = self.frames
            for t, first, count in self.marks:
                if t < t_ns:
                    continue
                for i in range(first, first + count):
                    if i < LOOP:
                        continue
                    if abs(f[2 * i] - f[2 * (i - LOOP)]) > QUIET or abs(f[2 * i + 1] - f[2 * (i - LOOP) + 1]) > QUIET:
                        return (t - t_ns) / 1e9 + (i - first) / RATE
        return None

    def close(self):
        os.close(self.fd)


def wait_for(what, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if what():
            return True
        time.sleep(step)
    return False


def session(name, argv, presses, work, kb, log):
    """Starts one program, presses Space presses times, returns the latencies in ms."""
    fifo = os.path.join(work, f"{name}.fifo")
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    sound = Sound(fifo)
    sound.start()
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=fifo)
    out = open(os.path.join(work, f"{name}.out"), "w")
    err = open(os.path.join(work, f"{name}.err"), "w")
    proc = subprocess.Popen(argv, env=env, stdout=out, stderr=err)
    got = []
    try:
        kb.point_at(540, 960)
        # Sound flowing, and a whole loop of it still (buzzbox: switched on by its script, hum only).
        if not wait_for(lambda: sound.count() > LOOP + RATE and sound.steady(0.5), 15):
            log(f"{name}: no steady sound after start")
            return got
        for k in range(presses):
            time.sleep(random.uniform(0, 0.1))
            t0 = kb.space_key(True)
            lat = None
            if wait_for(lambda: sound.first_change_after(t0) is not None, 1.0, 0.005):
                lat = sound.first_change_after(t0) * 1000
                got.append(lat)
            time.sleep(0.12)
            kb.space_key(False)
            log(f"{name} press {k + 1}: " + ("%.1f ms" % lat if lat is not None else "no sound within 1 s"))
            time.sleep(LOOP_SETTLE)
            if not wait_for(lambda: sound.steady(0.3), 3):
                log(f"{name}: not still again after a release")
                break
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        sound.close()
        out.close()
        err.close()
    return got


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    ap.add_argument("presses", nargs="?", type=int, default=20, help="per program")
    ap.add_argument("--rounds", type=int, default=2, help="alternating runs of each program")
    ap.add_argument("--quiet", action="store_true", help="no progress on stderr")
    a = ap.parse_args()
    buzzbox = os.path.join(a.build, "buzzbox")
    floor = os.path.join(a.build, "bare_key")
    for exe in (buzzbox, floor):
        if not os.access(exe, os.X_OK):
            sys.exit(f"key_latency: no {exe}: build first")
    log = (lambda s: None) if a.quiet else (lambda s: print(s, file=sys.stderr, flush=True))

    kb = Keyboard()
    results = {"buzzbox": [], "floor": []}
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "power.txt")
        with open(script, "w") as f:
            f.write("0.5 click Button_Power\n")
        argv = {
            "buzzbox": [buzzbox, "--prefs", os.path.join(work, "prefs.txt"), "--pref", "result_gdpr=1",
                        "--script", script, "--stats"],
            "floor": [floor],
        }
        per = max(1, a.presses // a.rounds)
        for r in range(a.rounds):
            order = ["buzzbox", "floor"] if r % 2 == 0 else ["floor", "buzzbox"]
            for name in order:
                results[name] += session(name, argv[name], per, work, kb, log)
            stats = open(os.path.join(work, "buzzbox.out")).read()
            for line in stats.splitlines():
                if "held inputs:" in line:
                    log(f"buzzbox's own --stats, round {r + 1}: {line.strip()}")
    kb.close()
    ok = True
    for name in ("buzzbox", "floor"):
        v = results[name]
        if not v:
            print(f"{name} no presses measured")
            ok = False
            continue
        print(f"{name} {statistics.median(v):.1f} ms / {max(v):.1f} ms")
    log("goal: one frame plus one buffer = %.1f ms; presses measured: buzzbox %d, floor %d" %
        (1000 / 60 + 1000 * BUFFER / RATE, len(results["buzzbox"]), len(results["floor"])))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
