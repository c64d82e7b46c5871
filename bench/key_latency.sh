#!/usr/bin/env bash
# Space to the first audible sample, from outside the program, for buzzbox and its floor
# (bench/startup/bare_key.cpp): XTEST presses at random phases, SDL's disk audio into a FIFO.
# Prints two lines, "buzzbox MEDIAN ms / MAX ms" and "floor MEDIAN ms / MAX ms"; each press and
# buzzbox's own --stats go to stderr. See bench/key_latency.py.
#
#   bench/key_latency.sh [BUILD_DIR] [PRESSES_PER_PROGRAM] [--rounds N] [--quiet]
#
# In the X server of DISPLAY, or else in a virtual one (xvfb-run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ -z "${DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "needs DISPLAY or xvfb-run" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"
fi
exec /usr/bin/python3 "$here/key_latency.py" "$@"
