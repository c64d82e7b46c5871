#!/usr/bin/env bash
# Memory of a window run: the peak resident size (VmHWM) one second in and at the end of a run of
# SECONDS, with the GL renderer, with the software renderer, and as the program picks (without a
# GPU: software straight into the window's X image), and the frame rate it kept.
# Target: the end within 5% of the one-second peak, and frames at the display's rate.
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
if [[ -z "${DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "no DISPLAY and no xvfb-run (apt-get install xvfb)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
hwm() { awk '/VmHWM/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

worst=0
for renderer in opengl software picked; do
  pick=(env SDL_RENDER_DRIVER=$renderer)
  [[ $renderer == picked ]] && pick=(env -u SDL_RENDER_DRIVER)
  "${pick[@]}" "$buzzbox" --prefs "$work/prefs.txt" --pref result_gdpr=1 \
    --seconds "$seconds" --stats > "$work/out.txt" 2> "$work/err.txt" &
  pid=$!
  sleep 1
  first=$(hwm $pid)
  last=$first
  while kill -0 $pid 2>/dev/null; do
    v=$(hwm $pid)
    [[ -n $v ]] && last=$v
    sleep 0.1
  done
  wait $pid || { cat "$work/err.txt" >&2; exit 1; }
  frames=$(sed -n 's/^frames: \([0-9]*\),.*/\1/p' "$work/out.txt")
  permille=$(((last - first) * 1000 / first))
  ((permille > worst)) && worst=$permille
  printf '%-8s peak after 1 s %7d kB, after %s s %7d kB (%+d.%d%%), %s frames (%d/s)\n' "$renderer" "$first" \
    "$seconds" "$last" $((permille / 10)) $((permille % 10)) "$frames" $((frames / ${seconds%.*}))
done
((worst <= 50)) || { echo "memory grew more than 5%" >&2; exit 1; }
