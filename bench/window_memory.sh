#!/usr/bin/env bash
# Memory of a window run over time, read from the program's own /proc/PID/status every 0.1 s: the
# resident size (VmRSS) once the start is over (2 s in) against the largest of the last second,
# and the peak (VmHWM), with the GL renderer, with the software renderer, and as the program
# picks (without a GPU: software straight into the window's X image), and the frame rate it kept.
# The peak is set while pictures decode at start, so only the resident size shows a frame's
# allocations that are never given back. Target: the end within 5% of the size at 2 s, and frames
# at the display's rate.
#
#   bench/window_memory.sh [BUILD_DIR] [SECONDS]
#
# In the X server of DISPLAY, or else in a virtual one (xvfb-run).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
seconds="${2:-10}"
buzzbox="$build/buzzbox"
[[ -x "$buzzbox" ]] || { echo "no $buzzbox: build first" >&2; exit 1; }
[[ ${seconds%.*} -ge 4 ]] || { echo "SECONDS: at least 4" >&2; exit 1; }
if [[ -z "${DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "no DISPLAY and no xvfb-run (apt-get install xvfb)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# VmHWM and VmRSS in kB, or nothing once the process is gone.
status() { awk '/^VmHWM/ { h = $2 } /^VmRSS/ { r = $2 } END { if (h) print h, r }' "/proc/$1/status" 2>/dev/null; }

worst=0
for renderer in opengl software picked; do
  pick=(env SDL_RENDER_DRIVER=$renderer)
  [[ $renderer == picked ]] && pick=(env -u SDL_RENDER_DRIVER)
  rm -f "$work/prefs.txt"
  "${pick[@]}" "$buzzbox" --prefs "$work/prefs.txt" --pref result_gdpr=1 \
    --seconds "$seconds" --stats > "$work/out.txt" 2> "$work/err.txt" &
  pid=$!
  start=$(date +%s%N)
  settled="" hwm=0 tail_max=0
  while read -r h r < <(status $pid) && [[ -n ${h:-} ]]; do
    hwm=$h
    ms=$((($(date +%s%N) - start) / 1000000))
    [[ -z $settled && $ms -ge 2000 ]] && settled=$r
    # The last second of the run.
    ((ms >= ${seconds%.*} * 1000 - 1000 && r > tail_max)) && tail_max=$r
    sleep 0.1
  done
  wait $pid || { cat "$work/err.txt" >&2; exit 1; }
  [[ -n $settled && $tail_max -gt 0 ]] || { echo "$renderer: the run ended before it was measured" >&2; exit 1; }
  frames=$(sed -n 's/^frames: \([0-9]*\),.*/\1/p' "$work/out.txt")
  permille=$(((tail_max - settled) * 1000 / settled))
  ((permille > worst)) && worst=$permille
  pct=$(awk -v a="$settled" -v b="$tail_max" 'BEGIN { printf "%+.1f", (b - a) * 100 / a }')
  printf '%-8s resident at 2 s %7d kB, in the last second %7d kB (%s%%), peak %7d kB, %s frames (%d/s)\n' \
    "$renderer" "$settled" "$tail_max" "$pct" "$hwm" "$frames" $((frames / ${seconds%.*}))
done
((worst <= 50)) || { echo "resident memory grew more than 5%" >&2; exit 1; }
