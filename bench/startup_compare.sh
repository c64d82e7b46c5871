#!/usr/bin/env bash
# Start-up to the first presented frame: buzzbox against a bare SDL program that opens the same
# window and audio device. Prints both medians and their ratio (target: at most 1.3).
#
#   bench/startup_compare.sh [BUILD_DIR] [RUNS]
#
# Measures with a real window: in the X server of DISPLAY, or else in a virtual one (xvfb-run).
# BZ_BENCH_DUMMY=1 (or no X server at all) uses SDL's dummy drivers instead; there no window
# system costs anything, so the fixed cost of loading the image, font and zip libraries shows
# up as a much larger ratio.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
runs="${2:-20}"
buzzbox="$build/buzzbox"
[[ -x "$buzzbox" ]] || { echo "no $buzzbox: build first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bare="$work/bare_sdl"
# Same optimisation as the measured build would get in a release.
g++ -O2 -std=c++20 "$here/startup/bare_sdl.cpp" -o "$bare" $(pkg-config --cflags --libs sdl2)

if [[ "${BZ_BENCH_DUMMY:-0}" != 1 && -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"
fi
if [[ "${BZ_BENCH_DUMMY:-0}" == 1 || -z "${DISPLAY:-}" ]]; then
  echo "using SDL's dummy drivers" >&2
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fi
# A private preference file, so the bench never touches the user's.
prefs="$work/prefs.txt"
app=("$buzzbox" --prefs "$prefs" --exit-after-first-frame)
"${app[@]}" >/dev/null 2>&1 || { echo "buzzbox --exit-after-first-frame failed" >&2; exit 1; }

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 --runs "$runs" --export-json "$work/h.json" "$bare" "${app[*]}" >&2
  python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
bare, app = r[0]["median"], r[1]["median"]
print(f"median: bare_sdl {bare*1e3:.1f} ms, buzzbox {app*1e3:.1f} ms, ratio {app/bare:.2f}")
PY
  exit 0
fi

# Wall time of one run in nanoseconds.
once() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

# Alternating runs, so a machine getting busier weighs on both alike.
for _ in 1 2 3; do once "$bare" >/dev/null; once "${app[@]}" >/dev/null; done
: >"$work/bare.txt"
: >"$work/app.txt"
for ((i = 0; i < runs; i++)); do
  once "$bare" >>"$work/bare.txt"
  once "${app[@]}" >>"$work/app.txt"
done
# Medians: one run slowed down by the rest of the machine does not move them.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
b=$(median "$work/bare.txt")
a=$(median "$work/app.txt")
awk -v b="$b" -v a="$a" -v n="$runs" \
  'BEGIN { printf "median of %d runs: bare_sdl %.1f ms, buzzbox %.1f ms, ratio %.2f\n", n, b / 1e6, a / 1e6, a / b }'
