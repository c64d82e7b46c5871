#!/usr/bin/env python3
"""Start-up and peak memory of buzzbox against the bare SDL program (bench/startup/bare_sdl.cpp)
measured in the same run, as ratios, since the machine may be shared.

  bench/lean_start.py [BUILD_DIR] [RUNS]

Start-up is the wall time from start to the first frame and exit (--exit-after-first-frame), as
the median of RUNS alternating runs of each, in three settings: a virtual X display with the
machine's own sound (none on a machine without a sound card or server), the same with SDL's dummy
audio driver, and SDL's dummy video and audio drivers. Peak memory is the largest resident size
of a run that shows a tool for 2 s on the virtual display, the median of a few runs each.

Each setting also runs the bare program drawing one picture in its frames (BZ_BARE_PICTURE): on a
GL driver without a GPU, the first textured draw compiles shaders and touches much of LLVM, a cost
the bare program's cleared frame never pays and any program showing a picture does. And the bare
program drawing its picture with SDL's software renderer straight into the window's X image, which
is how buzzbox draws on X11 when there is no GPU.

Without DISPLAY it runs itself again inside xvfb-run. The goals are printed beside the figures.
"""

import atexit
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# (what, environment, goal for buzzbox / bare)
STARTS = [
    ("start-up, virtual X display, the machine's own sound", {}, 1.1),
    ("start-up, virtual X display, dummy audio", {"SDL_AUDIODRIVER": "dummy"}, 1.1),
    ("start-up, dummy video and audio", {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}, 1.2),
]
MEMORY_GOAL = 1.15
MEMORY_SECONDS = 2


def run_once(cmd, env):
    """Wall seconds and peak resident kB of one run."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t0
    p.returncode = code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(cmd)} failed with {code}")
    return elapsed, usage.ru_maxrss


def alternate(runs, commands, env, pick):
    """Medians of pick(run) for each (command, extra environment), over runs rounds that take them
    in turn, after one warm-up round (so a machine getting busier weighs on all alike)."""
    results = [[] for _ in commands]
    for r in range(runs + 1):
        for i, (cmd, extra) in enumerate(commands):
            value = pick(run_once(cmd, dict(env, **extra)))
            if r > 0:
                results[i].append(value)
    return [statistics.median(v) for v in results]


def session_bus(work):
    """A desktop session has a session bus. Without one, libdbus (which SDL uses) starts one through
    dbus-launch at every start of either program when DISPLAY is set, some 6 to 12 ms that no
    desktop user pays; so the runs get a private bus of their own, ended with this process."""
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not shutil.which("dbus-daemon"):
        return
    address = f"unix:path={os.path.join(work, 'bus')}"
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address={address}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    def stop():
        daemon.terminate()
        daemon.wait()

    atexit.register(stop)
    while not os.path.exists(os.path.join(work, "bus")):
        if daemon.poll() is not None:
            return
        time.sleep(0.01)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address


def verdict(ratio, goal):
    return "met" if ratio <= goal else "NOT met"


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    buzzbox = os.path.join(build, "buzzbox")
    if not os.access(buzzbox, os.X_OK):
        sys.exit(f"no {buzzbox}: build first")
    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("no DISPLAY and no xvfb-run (apt-get install xvfb)")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1080x1920x24", sys.executable] + sys.argv)

    with tempfile.TemporaryDirectory() as work:
        session_bus(work)
        bare = os.path.join(work, "bare_sdl")
        # Same optimisation as the measured build would get in a release.
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2"], check=True, capture_output=True,
                               text=True).stdout.split()
        subprocess.run(["g++", "-O2", "-std=c++20", os.path.join(HERE, "startup", "bare_sdl.cpp"), "-o", bare]
                       + flags, check=True)
        # A private preference file, so the bench never touches the user's.
        app = [buzzbox, "--prefs", os.path.join(work, "prefs.txt")]

        # The bare program, the same drawing one picture, and buzzbox.
        plain, pictured = ([bare], {}), ([bare], {"BZ_BARE_PICTURE": "1"})
        # Without a GPU buzzbox draws in software straight into the window's X image; the bare
        # program drawn that way too, for context (the goals stay against the plain one).
        software = ([bare], {"BZ_BARE_PICTURE": "1", "SDL_RENDER_DRIVER": "software",
                             "SDL_FRAMEBUFFER_ACCELERATION": "0"})
        print(f"buzzbox against the bare SDL program, medians of {runs} alternating runs")
        for what, extra, goal in STARTS:
            env = dict(os.environ, **extra)
            b, p, sw, a = alternate(runs, [plain, pictured, software, (app + ["--exit-after-first-frame"], {})],
                                    env, lambda r: r[0])
            ratio = a / b
            print(f"{what}: bare {b * 1e3:.1f} ms (with a picture {p * 1e3:.1f} ms, {p / b:.2f}; "
                  f"in software {sw * 1e3:.1f} ms), buzzbox {a * 1e3:.1f} ms, ratio {ratio:.2f} "
                  f"(goal <= {goal}: {verdict(ratio, goal)})")

        env = dict(os.environ, BZ_BARE_SECONDS=str(MEMORY_SECONDS))
        shown = app + ["--pref", "result_gdpr=1", "--seconds", str(MEMORY_SECONDS)]
        b, p, sw, a = alternate(max(3, runs // 5), [plain, pictured, software, (shown, {})], env, lambda r: r[1])
        ratio = a / b
        print(f"peak memory, a tool shown for {MEMORY_SECONDS} s, virtual X display: bare {b / 1024:.1f} MB "
              f"(with a picture {p / 1024:.1f} MB, {p / b:.2f}; in software {sw / 1024:.1f} MB), "
              f"buzzbox {a / 1024:.1f} MB, ratio {ratio:.2f} (goal <= {MEMORY_GOAL}: {verdict(ratio, MEMORY_GOAL)})")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
