#!/usr/bin/env python3
"""Checks every #include of the source tree against the folder layering.

  check_includes.py scan SOURCE_DIR    every include obeys the layering table below
  check_includes.py probe BUILD_DIR SOURCE_DIR
                                       the build's include paths let each layer reach only what
                                       it may include (compiles one-line probes)
  check_includes.py self-test          the scan finds the crossings of small fixture trees
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from dataclasses import dataclass

APP = ("core/", "tools/", "audio/", "assets/", "shop/", "ui/", "services/")
EVERYTHING = ("",)


@dataclass(frozen=True)
class Rule:
    # Project folders a file here may include.
    project: tuple
    # Only standard library headers outside the project.
    std_only: bool
    # Files (path prefixes) that may include SDL.
    sdl: tuple = ()


# Folder of the including file -> what it may include. The longest matching folder wins.
RULES = {
    "platform/": Rule(("platform/",), std_only=True),
    **{f: Rule(("platform/",) + APP, std_only=True) for f in APP},
    # The portable core builds for the browser too: no SDL anywhere in it.
    "engine/core/": Rule(("platform/", "engine/core/"), False),
    # Backends sit on the portable core, which hands them platform/ as well.
    "engine/sdl/": Rule(("platform/", "engine/core/", "engine/sdl/"), False, ("engine/sdl/",)),
    "engine/headless/": Rule(("platform/", "engine/core/", "engine/headless/"), False),
    # The host loop runs the headless engine over driver tables; the SDL ones come from the program.
    "engine/host/": Rule(("platform/", "engine/core/", "engine/headless/", "engine/host/"), False),
    "engine/desktop/": Rule(("platform/", "engine/sdl/", "engine/desktop/"), False),
    # The browser backend and host: the portable core and host loop, the desktop's house ads and
    # what its stand-ins share.
    "engine/web/": Rule(
        ("platform/", "engine/core/", "engine/headless/", "engine/host/", "engine/web/", "engine/desktop/ads.",
         "engine/desktop/stand_ins.")
        + ("content/scenes/app_content.h", "apps/demo_script.h"),
        False,
    ),
    "content/": Rule(("platform/", "content/") + APP, False),
    # The art rasteriser is a build tool that decodes with SDL.
    "content/art/": Rule(("platform/", "content/") + APP, False, ("content/art/",)),
    "apps/": Rule(EVERYTHING, False, ("apps/",)),
    "tests/": Rule(EVERYTHING, False, ("tests/",)),
    "bench/": Rule(EVERYTHING, False, ("bench/",)),
    # libFuzzer harnesses, like tests, drive any layer.
    "fuzz/": Rule(EVERYTHING, False, ("fuzz/",)),
}

# The desktop stand-ins still hook the engine core directly; these are listed while present,
# never failed. Any other crossing fails.
KNOWN_CROSSINGS = {
    ("engine/desktop/desktop.cpp", "engine/core/engine.h"),
    ("engine/desktop/desktop.cpp", "engine/core/frame_wake.h"),
    ("engine/desktop/desktop.cpp", "engine/core/state_dump.h"),
    ("engine/desktop/desktop.cpp", "engine/core/stats.h"),
}

PROJECT_TOPS = {p.split("/")[0] for p in RULES} | {a.rstrip("/") for a in APP}

STD_HEADERS = set(
    """algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
    cwctype deque exception execution expected filesystem format forward_list fstream functional
    future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
    map memory memory_resource mutex new numbers numeric optional ostream print queue random
    ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
    stack stacktrace stdexcept stop_token streambuf string string_view syncstream system_error
    thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
    variant vector version experimental/coroutine
    assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h
    signal.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h
    wctype.h""".split()
)

SOURCE_EXTS = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SDL_RE = re.compile(r"^(SDL2?/|SDL[A-Za-z0-9_]*\.h$)")


def rule_for(path):
    best = None
    for folder in RULES:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def includes_of(text):
    """(line number, delimiter, name) of each #include outside block comments."""
    out = []
    in_comment = False
    for number, line in enumerate(text.splitlines(), 1):
        code = ""
        i = 0
        while i < len(line):
            if in_comment:
                end = line.find("*/", i)
                if end < 0:
                    break
                in_comment = False
                i = end + 2
            else:
                start = line.find("/*", i)
                if start < 0:
                    code += line[i:]
                    break
                code += line[i:start] + " "
                in_comment = True
                i = start + 2
        m = INCLUDE_RE.match(code)
        if m:
            out.append((number, m.group(1), m.group(2).strip()))
    return out


def project_target(root, path, delim, name):
    """The project path an include reaches, or None for a header from outside the project."""
    if delim == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
        if name.startswith(("./", "../")) or os.path.exists(os.path.join(root, beside)):
            return beside
    if name.split("/")[0] in PROJECT_TOPS:
        return os.path.normpath(name).replace(os.sep, "/")
    return None


def allowed_list(prefixes):
    return ", ".join(p or "everything" for p in prefixes)


def check_file(root, path, text):
    """Crossings of one file as (line, included, reason); path is relative to root."""
    folder = rule_for(path)
    if folder is None:
        where = os.path.dirname(path) + "/" if "/" in path else "the top folder"
        return [(0, "", f"no layering rule covers {where}; add its row to RULES in {SCRIPT_NAME}")]
    rule = RULES[folder]
    found = []
    for line, delim, name in includes_of(text):
        shown = f"{delim}{name}{'>' if delim == '<' else delim}"
        target = project_target(root, path, delim, name)
        if target is not None:
            if target.startswith("../"):
                found.append((line, shown, "reaches outside the source tree"))
            elif not any(target.startswith(p) for p in rule.project):
                found.append(
                    (line, shown, f"{folder} may include {allowed_list(rule.project)}")
                )
        elif SDL_RE.match(name):
            if not any(path.startswith(p) for p in rule.sdl):
                found.append((line, shown, "SDL is included only by " + sdl_users()))
        elif rule.std_only and name not in STD_HEADERS:
            found.append((line, shown, f"{folder} may include only the standard library"))
    return found


def sdl_users():
    users = sorted({p for r in RULES.values() for p in r.sdl})
    return ", ".join(u + ("*" if u.endswith(".") else "") for u in users)


def sources(root):
    for top, dirs, files in os.walk(root):
        # Build folders and hidden folders hold no sources of ours.
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".") and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))
        )
        for f in sorted(files):
            if f.endswith(SOURCE_EXTS):
                yield os.path.relpath(os.path.join(top, f), root).replace(os.sep, "/")


def scan(root, known=frozenset()):
    """(crossings, known crossings still present), each a list of (path, line, included, reason)."""
    crossings, still_known = [], []
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, shown, reason in check_file(root, path, text):
            if (path, shown[1:-1]) in known:
                still_known.append((path, line, shown, reason))
            else:
                crossings.append((path, line, shown, reason))
    return crossings, still_known


def cmd_scan(root):
    crossings, still_known = scan(root, KNOWN_CROSSINGS)
    for path, line, shown, reason in still_known:
        print(f"{path}:{line}: known crossing, not failed: {shown}: {reason}")
    for path, line, shown, reason in crossings:
        print(f"{path}:{line}: {shown}: {reason}")
    if crossings:
        print(f"{len(crossings)} include(s) cross the layering")
        return 1
    print("includes follow the layering")
    return 0


# Build-level check: sample file of a layer -> headers that must and must not compile there.
PROBES = {
    "ui/": (
        ['"platform/engine.h"', '"platform/tween.h"', '"core/Common.h"', '"audio/ManagerSounds.h"'],
        [
            '"engine/core/engine.h"',
            '"engine/headless/headless.h"',
            '"engine/sdl/sdl_backend.h"',
            '"engine/desktop/desktop.h"',
            '"content/scenes/app_content.h"',
            '"apps/engine_demo.h"',
            '"tests/scene_fixture.h"',
            "<SDL.h>",
        ],
    ),
    "content/scenes/": (
        ['"platform/engine.h"', '"ui/PopUpLoader.h"', '"content/scenes/Build.h"'],
        ['"engine/core/engine.h"', '"engine/desktop/desktop.h"', "<SDL.h>"],
    ),
    "engine/core/": (
        ['"platform/engine.h"', '"engine/core/engine.h"'],
        [
            "<SDL.h>",
            '"core/Common.h"',
            '"engine/sdl/sdl_backend.h"',
            '"engine/headless/headless.h"',
            '"engine/desktop/desktop.h"',
        ],
    ),
    "engine/headless/": (
        ['"engine/core/engine.h"', '"engine/headless/headless.h"'],
        ['"engine/sdl/sdl_backend.h"', '"engine/desktop/desktop.h"', '"core/Common.h"', "<SDL.h>"],
    ),
    "engine/sdl/": (
        ['"engine/sdl/sdl_backend.h"', '"engine/core/engine.h"', "<SDL.h>"],
        ['"engine/headless/headless.h"', '"engine/desktop/desktop.h"', '"core/Common.h"'],
    ),
    "engine/desktop/": (
        ['"platform/engine.h"', '"engine/desktop/desktop.h"'],
        ['"engine/headless/headless.h"', '"core/Common.h"', '"content/scenes/Build.h"', "<SDL.h>"],
    ),
    "content/sounds/": (
        ['"content/sounds/dsp.h"'],
        ['"engine/core/mixer.h"', '"core/Common.h"'],
    ),
}


def probe_command(entry, probe_src):
    """The compile command of entry, made to only parse probe_src."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif a not in ("-MD", "-MMD"):
            out.append(a)
    return out + ["-fsyntax-only", probe_src]


def run_probe(index, entry, header, tmp):
    src = os.path.join(tmp, f"probe_{index}.cpp")
    with open(src, "w") as f:
        f.write(f"#include {header}\n")
    r = subprocess.run(
        probe_command(entry, src), cwd=entry["directory"], capture_output=True, text=True
    )
    missing = header[1:-1] in r.stderr and (
        "No such file or directory" in r.stderr or "file not found" in r.stderr
    )
    return r.returncode, missing, r.stderr


def cmd_probe(build_dir, root):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    def in_folder(entry, folder):
        return os.path.relpath(entry["file"], root).replace(os.sep, "/").startswith(folder)

    jobs = []
    failures = []
    for folder, (reach, blocked) in PROBES.items():
        sample = next((e for e in entries if in_folder(e, folder)), None)
        if sample is None:
            failures.append(f"{folder}: no compiled source to probe with")
            continue
        jobs += [(folder, sample, h, True) for h in reach]
        jobs += [(folder, sample, h, False) for h in blocked]

    def run(indexed):
        index, (_, sample, header, _) = indexed
        return run_probe(index, sample, header, tmp)

    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(4) as pool:
        for (folder, _, header, reachable), (rc, missing, err) in zip(
            jobs, pool.map(run, enumerate(jobs))
        ):
            if reachable and rc != 0:
                failures.append(f"{folder}: {header} should compile here:\n{err}")
            elif not reachable and not (rc != 0 and missing):
                why = "compiles" if rc == 0 else "fails for another reason:\n" + err
                failures.append(f"{folder}: {header} must not be reachable here, but it {why}")
    for f in failures:
        print(f)
    print(f"{len(jobs)} probes, {len(failures)} wrong")
    return 1 if failures else 0


# Fixture trees: files -> the (path, line) crossings the scan must report, no more, no fewer.
SELF_TEST_CASES = [
    (
        "app code reaches the engine core, the content and SDL",
        {
            "ui/Bad.h": '#include "platform/engine.h"\n#include "engine/core/engine.h"\n'
            '#include <SDL.h>\n#include "content/scenes/Build.h"\n#include <SDL2/SDL_image.h>\n',
            "platform/engine.h": "",
            "engine/core/engine.h": "",
            "content/scenes/Build.h": "",
        },
        {("ui/Bad.h", 2), ("ui/Bad.h", 3), ("ui/Bad.h", 4), ("ui/Bad.h", 5)},
    ),
    (
        "app folders include each other both ways; scenes include the app",
        {
            "core/SceneMain.h": '#include "tools/SceneBase.h"\n#include <vector>\n',
            "tools/SceneBase.cpp": '#include "core/SceneMain.h"\n#include "platform/tween.h"\n',
            "tools/SceneBase.h": "",
            "content/scenes/Main.cpp": '#include "ui/X.h"\n#include "platform/engine.h"\n',
        },
        set(),
    ),
    (
        "a relative path is judged by where it lands",
        {
            "ui/Rel.cpp": '#include "../engine/core/engine.h"\n#include "Rel.h"\n'
            '#include "../../outside.h"\n',
            "ui/Rel.h": "",
            "engine/core/engine.h": "",
        },
        {("ui/Rel.cpp", 1), ("ui/Rel.cpp", 3)},
    ),
    (
        "platform headers use the standard library only",
        {
            "platform/p.h": "#include <vector>\n#include <unistd.h>\n"
            '#include "engine/core/mixer.h"\n#include "platform/q.h"\n',
            "platform/q.h": "",
        },
        {("platform/p.h", 2), ("platform/p.h", 3)},
    ),
    (
        "backends stay apart; SDL only where it draws, never in the core",
        {
            "engine/headless/h.cpp": '#include "engine/core/engine.h"\n#include "engine/sdl/s.h"\n',
            "engine/desktop/d.cpp": '#include "engine/sdl/s.h"\n#include <SDL.h>\n'
            '#include "ui/X.h"\n',
            "engine/core/decode.cpp": "#include <SDL.h>\n#include <SDL_image.h>\n",
            "engine/core/mixer.cpp": "#include <SDL.h>\n",
            "engine/sdl/s.h": "#include <SDL.h>\n#include <SDL_image.h>\n#include <zip.h>\n",
        },
        {
            ("engine/headless/h.cpp", 2),
            ("engine/desktop/d.cpp", 2),
            ("engine/desktop/d.cpp", 3),
            ("engine/core/decode.cpp", 1),
            ("engine/core/decode.cpp", 2),
            ("engine/core/mixer.cpp", 1),
        },
    ),
    (
        "commented includes are skipped; tests and apps include everything",
        {
            "ui/C.cpp": '// #include "engine/core/engine.h"\n/* #include <SDL.h>\n'
            '#include "engine/core/x.h" */ #include "platform/a.h"\n',
            "tests/t.cpp": '#include "engine/core/engine.h"\n#include <SDL.h>\n#include "ui/X.h"\n',
            "apps/main.cpp": '#include "engine/sdl/s.h"\n#include <SDL.h>\n',
        },
        set(),
    ),
    (
        "a folder without a rule fails",
        {"engine/newpart/part.cpp": '#include "platform/engine.h"\n'},
        {("engine/newpart/part.cpp", 0)},
    ),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def cmd_self_test():
    wrong = 0
    for name, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as tmp:
            write_tree(tmp, files)
            crossings, _ = scan(tmp)
        got = {(p, line) for p, line, _, _ in crossings}
        if got != expected:
            wrong += 1
            print(f"FAIL {name}: missed {sorted(expected - got)}, extra {sorted(got - expected)}")
    # The command line fails on a crossing, names its file and line, and passes a clean tree.
    for files, want_rc, want_text in (
        ({"ui/Bad.h": '#include "engine/core/engine.h"\n'}, 1, 'ui/Bad.h:1: "engine/core/'),
        ({"ui/Good.h": '#include "platform/engine.h"\n'}, 0, "includes follow the layering"),
    ):
        with tempfile.TemporaryDirectory() as tmp:
            write_tree(tmp, files)
            r = subprocess.run(
                [sys.executable, SCRIPT, "scan", tmp], capture_output=True, text=True
            )
        if r.returncode != want_rc or want_text not in r.stdout:
            wrong += 1
            print(f"FAIL command line on {list(files)}: exit {r.returncode}, output:\n{r.stdout}")
    print(f"{len(SELF_TEST_CASES) + 2} cases, {wrong} wrong")
    return 1 if wrong else 0


SCRIPT = os.path.abspath(__file__)
SCRIPT_NAME = os.path.basename(SCRIPT)


def main(argv):
    if len(argv) == 3 and argv[1] == "scan":
        return cmd_scan(os.path.abspath(argv[2]))
    if len(argv) == 4 and argv[1] == "probe":
        return cmd_probe(os.path.abspath(argv[2]), os.path.abspath(argv[3]))
    if len(argv) == 2 and argv[1] == "self-test":
        return cmd_self_test()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
