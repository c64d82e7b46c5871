#!/usr/bin/env python3
"""buzzbox's window runs against a floor, the bare SDL program of bench/startup/bare_sdl.cpp that
makes the same choices (drivers, window, software renderer without a GPU, one window-sized picture a
frame at the display's rate, no audio subsystem without a sound device), as one table: CPU, memory,
start-up and latency, each the median of alternating runs of the two, and their ratio beside the goal.

  bench/table.py [--build DIR] [--runs N] [--quick] [--only ROW,...]

--runs N   rounds of the long rows (CPU, memory, latency; default 3); start-up takes 5 N runs of each
--quick    one round of short runs, to try the table (its figures are rough)
--only     some of the rows: cpu, memory, start, first, latency

CPU and memory are read from the program's own /proc/PID/stat and /proc/PID/status while it runs:
CPU over a stretch after the start, the peak (VmHWM) and the resident size (VmRSS) polled over the
run. Start-up is wall time from launch to exit with --exit-after-first-frame. "First frame" is from
launch to the last frame the run put on screen before that exit, seen by the X server (a Damage
watcher on the window). A consent-screen run starts from no preferences; a run that shows the tool
starts from those a first run leaves once consent is given (a later launch). Latency is
bench/key_latency.sh's, against its own floor (bench/startup/bare_key.cpp).

Without DISPLAY it runs itself again inside xvfb-run. Exits 1 only when a run fails; goals not met are
reported, not failed.
"""

import argparse
import atexit
import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TICK = os.sysconf("SC_CLK_TCK")
ROWS = ("cpu", "memory", "start", "first", "latency")


class Failed(Exception):
    pass


# --- the floor and the session ---------------------------------------------------------------------

def session_bus(work):
    """A desktop session has a session bus. Without one, libdbus (which SDL uses) starts one through
    dbus-launch at every start when DISPLAY is set, some 6 to 12 ms that no desktop user pays; so the
    runs get a private bus of their own, ended with this process."""
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not shutil.which("dbus-daemon"):
        return
    path = os.path.join(work, "bus")
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={path}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop():
        daemon.terminate()
        daemon.wait()

    atexit.register(stop)
    while not os.path.exists(path):
        if daemon.poll() is not None:
            return
        time.sleep(0.01)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"


def sound_card():
    """Whether ALSA lists a card, which a run cannot hide: the no-sound rows then run with it."""
    try:
        with open("/proc/asound/cards") as f:
            text = f.read()
    except OSError:
        return False
    return bool(text.strip()) and "no soundcards" not in text


def without_sound(env, empty_dir):
    """The environment with no sound server to be found (a runtime folder without sockets)."""
    env = {k: v for k, v in env.items() if k not in ("SDL_AUDIODRIVER", "PULSE_SERVER", "PIPEWIRE_REMOTE")}
    env["XDG_RUNTIME_DIR"] = empty_dir
    return env


# --- one run ---------------------------------------------------------------------------------------

class Program:
    """A way to launch one of the two: its command (made afresh per run) and its environment."""

    def __init__(self, name, command, env, before=None):
        self.name, self.command, self.env, self.before = name, command, env, before

    def start(self, log):
        if self.before:
            self.before()
        cmd, extra = self.command()
        t0 = time.monotonic()
        p = subprocess.Popen(cmd, env=dict(self.env, **extra), stdout=subprocess.DEVNULL, stderr=log)
        return p, t0


def fail(program, p, log):
    log.seek(0)
    tail = log.read().decode(errors="replace")[-2000:]
    raise Failed(f"{program.name} ({' '.join(map(shlex.quote, p.args))}) failed with {p.returncode}\n{tail}")


def end(program, p, log):
    """Asks a running program to end (as closing its window does) and waits for it."""
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        raise Failed(f"{program.name} did not end within 10 s of SIGTERM")
    # A script's click that found nothing to press fails the run: that stretch measured no panel.
    if p.returncode != 0:
        fail(program, p, log)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15, of every thread the process has had.
    return (int(fields[11]) + int(fields[12])) / TICK


def status_kb(pid, *keys):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            if k in keys:
                out[k] = int(v.split()[0])
    return [out[k] for k in keys]


def sleep_until(t):
    while (left := t - time.monotonic()) > 0:
        time.sleep(min(left, 0.5))


def measure_cpu(program, settle, seconds):
    """CPU seconds per second from settle to settle + seconds after launch."""
    with tempfile.TemporaryFile() as log:
        p, t0 = program.start(log)
        try:
            sleep_until(t0 + settle)
            if p.poll() is not None:
                fail(program, p, log)
            c0, a = cpu_seconds(p.pid), time.monotonic()
            sleep_until(t0 + settle + seconds)
            if p.poll() is not None:
                fail(program, p, log)
            c1, b = cpu_seconds(p.pid), time.monotonic()
        finally:
            end(program, p, log)
    return (c1 - c0) / (b - a)


def measure_memory(program, seconds):
    """kB: the peak (VmHWM) and the resident size (VmRSS) seconds after launch, from polls of the
    program's status every 20 ms."""
    with tempfile.TemporaryFile() as log:
        p, t0 = program.start(log)
        hwm = rss = None
        try:
            while time.monotonic() < t0 + seconds:
                try:
                    hwm, rss = status_kb(p.pid, "VmHWM", "VmRSS")
                except (OSError, KeyError):
                    pass  # not yet exec'd, or gone: the poll below says which
                if p.poll() is not None:
                    fail(program, p, log)
                time.sleep(0.02)
            hwm, rss = status_kb(p.pid, "VmHWM", "VmRSS")
        finally:
            end(program, p, log)
    return hwm, rss


def measure_start(program, watcher=None):
    """Wall seconds from launch to exit, and (with a watcher) from launch to the last frame the run put
    on screen."""
    with tempfile.TemporaryFile() as log:
        p, t0 = program.start(log)
        p.wait()
        t1 = time.monotonic()
        if p.returncode != 0:
            fail(program, p, log)
    if not watcher:
        return t1 - t0, None
    frame = watcher.last_frame(t0, t1)
    if frame is None:
        raise Failed(f"the X server saw no frame of {program.name} drawn")
    return t1 - t0, frame - t0


def alternate(rounds, programs, once):
    """once(program) for each program, over rounds that take them in turn, the order reversed every
    other round (so neither always runs on the heels of the other)."""
    results = [[] for _ in programs]
    for r in range(rounds):
        order = list(range(len(programs)))
        if r % 2:
            order.reverse()
        for i in order:
            results[i].append(once(programs[i]))
    return results


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


# --- frames seen by the X server --------------------------------------------------------------------

class FrameWatcher:
    """Times, on this process's monotonic clock, of every drawing into each top-level window made on
    the display: the X Damage extension reports each as it is done, through libX11 and libXdamage
    (loaded with ctypes, no headers needed). None when the display has no Damage extension."""

    CREATE_NOTIFY, DESTROY_NOTIFY = 16, 17
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    REPORT_RAW_RECTANGLES = 0

    @classmethod
    def start(cls):
        import ctypes
        import ctypes.util
        try:
            x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        except OSError:
            return None
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        dpy = x11.XOpenDisplay(None)
        if not dpy:
            return None
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            return None
        # A window gone before its damage object was made raises an X error; the default handler
        # would end this process.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler(handler)
        w = cls()
        w._keep = (x11, damage, handler)
        root = x11.XDefaultRootWindow(dpy)
        x11.XSelectInput(dpy, root, cls.SUBSTRUCTURE_NOTIFY_MASK)
        x11.XFlush(dpy)

        class Event(ctypes.Structure):
            # The leading fields every event shares, then the window fields of Create and Destroy
            # events and the drawable of a Damage event; the union is 24 longs.
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("w1", ctypes.c_ulong), ("w2", ctypes.c_ulong),
                        ("pad", ctypes.c_long * 18)]

        def loop():
            ev = Event()
            while True:
                x11.XNextEvent(dpy, ctypes.byref(ev))
                now = time.monotonic()
                with w._lock:
                    if ev.type == cls.CREATE_NOTIFY:  # parent, window
                        damage.XDamageCreate(dpy, ev.w2, cls.REPORT_RAW_RECTANGLES)
                        x11.XFlush(dpy)
                        w._windows[ev.w2] = [now, None, []]
                    elif ev.type == cls.DESTROY_NOTIFY and ev.w2 in w._windows:  # event, window
                        w._windows[ev.w2][1] = now
                    elif ev.type == event_base.value and ev.w1 in w._windows:  # drawable, damage
                        w._windows[ev.w1][2].append(now)

        threading.Thread(target=loop, daemon=True).start()
        return w

    def __init__(self):
        self._lock = threading.Lock()
        self._windows = {}

    def last_frame(self, t0, t1, wait=0.2):
        """The last drawing into a window made after t0 and gone by t1 (the run's own window)."""
        deadline = time.monotonic() + wait
        while True:
            with self._lock:
                for made, gone, frames in self._windows.values():
                    if made >= t0 and gone is not None and frames:
                        return frames[-1]
            if time.monotonic() > deadline:
                return None
            time.sleep(0.005)

    def forget(self):
        with self._lock:
            self._windows.clear()


# --- the table ---------------------------------------------------------------------------------------

def ratio_cell(a, b):
    return f"{a / b:.2f}" if a is not None and b else "-"


def goal_cell(a, b, goal):
    if a is None or not b or goal is None:
        return f"<= {goal}" if goal is not None else "-"
    return f"<= {goal} ({'met' if a / b <= goal else 'NOT met'})"


def print_row(what, a, b, unit, goal, digits):
    def cell(v):
        return f"{v:.{digits}f} {unit}" if v is not None else "-"

    print(f"| {what} | {cell(a)} | {cell(b)} | {ratio_cell(a, b)} | {goal_cell(a, b, goal)} |", flush=True)


def spread(values, scale=1.0, digits=3):
    vals = [v * scale for v in values if v is not None]
    return "/".join(f"{v:.{digits}f}" for v in vals)


LATENCY_GOAL_MS = 1000 / 60 + 512 / 48  # a frame and an audio buffer


def latency_row(build, rounds, quick):
    """Space to the first audible sample, from the outside bench (bench/key_latency.sh) when it is
    there; it measures both programs and prints "NAME MEDIAN ms / MAX ms" last for each."""
    what = "Space to first audible sample, measured outside the program"
    goal = f"<= 1 frame + 1 buffer ({LATENCY_GOAL_MS:.1f} ms), buzzbox's median and max"
    script = os.path.join(HERE, "key_latency.sh")
    if not os.path.exists(script):
        print(f"| {what} | pending | pending | - | {goal} |", flush=True)
        return None
    args = ["bash", script, build] + (["6", "--rounds", "1"] if quick else ["20", "--rounds", str(rounds)]) + ["--quiet"]
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    found = {}
    for line in r.stdout.splitlines():
        parts = line.split()
        # buzzbox 29.1 ms / 43.0 ms
        if len(parts) == 6 and parts[0] in ("buzzbox", "floor") and parts[2:4] == ["ms", "/"] and parts[5] == "ms":
            found[parts[0]] = (float(parts[1]), float(parts[4]))
    if r.returncode != 0 or len(found) != 2:
        raise Failed(f"{' '.join(args)} failed with {r.returncode}\n{r.stdout[-1000:]}{r.stderr[-2000:]}")
    (am, ax), (fm, fx) = found["buzzbox"], found["floor"]
    # The goal is buzzbox's; the floor's plain loop sleeps through a press until its next frame.
    held = max(am, ax) <= LATENCY_GOAL_MS
    print(f"| {what} | median {am:.1f}, max {ax:.1f} ms | median {fm:.1f}, max {fx:.1f} ms | "
          f"{ratio_cell(am, fm)} | {goal} ({'met' if held else 'NOT met'}) |", flush=True)
    return r.stdout.strip().splitlines()[-2:]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--only", default=",".join(ROWS))
    args = ap.parse_args()
    only = set(args.only.split(","))
    if only - set(ROWS):
        ap.error(f"--only takes {', '.join(ROWS)}")
    build = os.path.abspath(args.build)
    buzzbox = os.path.join(build, "buzzbox")
    floor_exe = os.path.join(build, "bare_sdl")
    for exe in (buzzbox, floor_exe):
        if not os.access(exe, os.X_OK):
            sys.exit(f"no {exe}: build first (make bench-table builds both)")
    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("no DISPLAY and no xvfb-run (apt-get install xvfb)")
        # -noreset: a bare Xvfb resets when its last client leaves, and the next run's connection
        # waits some 20 ms for that; a desktop's server never does, so the start rows would time it.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1080x1920x24 -noreset", sys.executable,
                               os.path.abspath(__file__)] + sys.argv[1:])

    rounds = 1 if args.quick else max(1, args.runs)
    cpu_settle, cpu_seconds_, mem_seconds = (1.0, 3.0, 2.0) if args.quick else (2.0, 30.0, 5.0)
    start_runs = 3 if args.quick else 5 * rounds

    with tempfile.TemporaryDirectory() as work:
        session_bus(work)
        empty = os.path.join(work, "runtime")
        os.mkdir(empty, 0o700)
        prefs = os.path.join(work, "prefs.txt")
        panel = os.path.join(work, "panel.txt")
        with open(panel, "w") as f:
            f.write("1.0 click Button_Show\n")

        def fresh_prefs():
            if os.path.exists(prefs):
                os.remove(prefs)

        # A later launch, as a user makes one: the preferences a first run left once consent was
        # given, so the start writes nothing (a --pref would be a durable write the floor never makes).
        later = os.path.join(work, "later-prefs.txt")
        made = subprocess.run([buzzbox, "--prefs", later, "--pref", "result_gdpr=1", "--exit-after-first-frame"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if made.returncode != 0:
            raise Failed(f"making a later launch's preferences failed with {made.returncode}\n"
                         f"{made.stderr.decode(errors='replace')[-2000:]}")

        def later_prefs():
            shutil.copyfile(later, prefs)

        def app(*extra, env=os.environ):
            return Program("buzzbox", lambda: ([buzzbox, "--prefs", prefs, *extra], {}), env, fresh_prefs)

        def tool_app(*extra, env=os.environ):
            return Program("buzzbox", lambda: ([buzzbox, "--prefs", prefs, *extra], {}), env, later_prefs)

        def floor(seconds=None, env=os.environ):
            held = {"BZ_BARE_SECONDS": str(seconds)} if seconds else {}
            return Program("floor", lambda: ([floor_exe], held), env)

        load0 = os.getloadavg()
        print(f"{buzzbox} against the floor {floor_exe} (bench/startup/bare_sdl.cpp); medians of "
              f"{rounds} alternating round(s) for CPU and memory, {start_runs} for start-up"
              f"{'; QUICK: short runs, rough figures' if args.quick else ''}")
        print(f"machine: {os.cpu_count()} CPUs, load {load0[0]:.1f} {load0[1]:.1f} {load0[2]:.1f} (1, 5, 15 min)")
        print()
        print("| measure | buzzbox | floor | ratio | goal |")
        print("|---|---|---|---|---|", flush=True)
        details = []

        if "cpu" in only:
            hold = cpu_settle + cpu_seconds_ + 5
            idle = tool_app("--seconds", str(hold))
            opened = tool_app("--messages", "--script", panel, "--seconds", str(hold))
            f, i, o = alternate(rounds, [floor(hold), idle, opened],
                                lambda p: measure_cpu(p, cpu_settle, cpu_seconds_))
            secs = f"{cpu_seconds_:g} s"
            print_row(f"CPU per second, a tool idling {secs}", median(i), median(f), "s", 1.5, 3)
            print_row(f"CPU per second, message panel open {secs}", median(o), median(f), "s", 1.5, 3)
            details.append(f"CPU s/s: floor {spread(f)}, idle {spread(i)}, panel {spread(o)}")

        if "memory" in only:
            hold = mem_seconds + 5
            f, a = alternate(rounds, [floor(hold), tool_app("--seconds", str(hold))],
                             lambda p: measure_memory(p, mem_seconds))
            mb = 1 / 1024
            peak_a, peak_f = median([x[0] for x in a]), median([x[0] for x in f])
            rss_a, rss_f = median([x[1] for x in a]), median([x[1] for x in f])
            print_row(f"peak RSS (VmHWM), a tool shown {mem_seconds:g} s", peak_a * mb, peak_f * mb, "MB", 1.3, 1)
            print_row(f"resident (VmRSS) at {mem_seconds:g} s", rss_a * mb, rss_f * mb, "MB", None, 1)
            for name, runs in (("floor", f), ("buzzbox", a)):
                details.append(f"{name} MB: peak {spread([x[0] for x in runs], mb, 1)}, "
                               f"resident {spread([x[1] for x in runs], mb, 1)}")

        if "start" in only or "first" in only:
            # Warm the page cache for both before anything is timed.
            for p in (floor(), app("--exit-after-first-frame")):
                measure_start(p)
        if "start" in only:
            quiet = without_sound(os.environ, empty)
            what = "ALSA lists a sound card, so not none" if sound_card() else "no sound device"
            for label, env in ((what, quiet), ("dummy audio", dict(quiet, SDL_AUDIODRIVER="dummy"))):
                f, a = alternate(start_runs, [floor(env=env), app("--exit-after-first-frame", env=env)],
                                 lambda p: measure_start(p)[0])
                print_row(f"start to first frame and exit, {label}", median(a) * 1e3, median(f) * 1e3, "ms", 1.1, 1)
                details.append(f"start ms, {label}: floor {spread(f, 1e3, 1)}, buzzbox {spread(a, 1e3, 1)}")

        if "first" in only:
            watcher = FrameWatcher.start()
            if watcher is None:
                raise Failed("the X server's Damage extension or libXdamage is missing (apt-get install libxdamage1)")

            def shown(p):
                watcher.forget()
                return measure_start(p, watcher)[1]

            f, c, t = alternate(start_runs, [floor(), app("--exit-after-first-frame"),
                                             tool_app("--exit-after-first-frame")], shown)
            fc, cc, tc = median(f), median(c), median(t)
            print(f"| launch to the first frame that shows the consent screen / the tool "
                  f"(the frame --exit-after-first-frame ends at) | {cc * 1e3:.1f} / {tc * 1e3:.1f} ms | "
                  f"{fc * 1e3:.1f} ms | {ratio_cell(cc, fc)} / {ratio_cell(tc, fc)} | "
                  f"<= 1.1 ({'met' if max(cc, tc) / fc <= 1.1 else 'NOT met'}) |", flush=True)
            details.append(f"first frame ms: floor {spread(f, 1e3, 1)}, consent {spread(c, 1e3, 1)}, "
                           f"tool {spread(t, 1e3, 1)}")

        if "latency" in only:
            latency_row(build, rounds, args.quick)

        load1 = os.getloadavg()
        print()
        print(f"load at the end: {load1[0]:.1f} {load1[1]:.1f} {load1[2]:.1f}")
        for d in details:
            print(d)


if __name__ == "__main__":
    try:
        main()
    except Failed as e:
        sys.exit(str(e))
