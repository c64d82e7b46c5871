#!/usr/bin/env bash
# From iio-sensor-proxy's signal to the first audible sample, in a window run on the wall clock:
# a private bus with the sensor and feedbackd mocked (python3-dbusmock), the razor switched on by
# the script, then the mock's proximity flipped at random moments 0.25 to 0.35 s apart, so at
# random phases of the frames. Prints the --stats lines and the goal, one frame plus one audio
# buffer. A key's latency is measured from outside the program by bench/key_latency.sh.
#
#   bench/sensor_latency.sh [BUILD_DIR] [FLIPS]
#
# In the X server of DISPLAY, or else in a virtual one (xvfb-run); SDL's dummy audio driver pulls
# the sound as a device would.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
flips="${2:-40}"
buzzbox="$build/buzzbox"
[[ -x "$buzzbox" ]] || { echo "no $buzzbox: build first" >&2; exit 1; }
command -v dbus-daemon >/dev/null && /usr/bin/python3 -c 'import dbusmock' 2>/dev/null ||
  { echo "needs dbus-daemon and python3-dbusmock" >&2; exit 1; }
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

address="unix:path=$work/bus"
cat >"$work/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>$address</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --nofork --config-file="$work/bus.conf" 2>"$work/daemon.log" & pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="$address" DBUS_SESSION_BUS_ADDRESS="$address"
until busctl --address="$address" status >/dev/null 2>&1; do sleep 0.05; done
/usr/bin/python3 -m dbusmock --template iio-sensors-proxy --parameters '{"has_proximity": true}' \
  >"$work/sensor.log" 2>&1 & pids+=($!)
/usr/bin/python3 -m dbusmock --template "$here/../tests/dbus/feedbackd_mock.py" >"$work/feedback.log" 2>&1 &
pids+=($!)
for name in net.hadess.SensorProxy org.sigxcpu.Feedback; do
  until busctl --address="$address" status "$name" >/dev/null 2>&1; do sleep 0.05; done
done

# Switched on by the script; the mock's flips once the start is over.
flips_from=2.0
end=$(python3 -c "print($flips_from + 0.4 * $flips + 1.0)")
printf '0.5 click Button_Power\n%s quit\n' "$end" >"$work/script.txt"

SDL_AUDIODRIVER=dummy "$buzzbox" --prefs "$work/prefs.txt" --pref result_gdpr=1 --script "$work/script.txt" \
  --stats >"$work/out.txt" 2>"$work/err.txt" &
app=$!
# Wall time stands in for app time, which starts a little later: the flips come after the start.
sleep "$flips_from"
near=true
for ((i = 0; i < flips; i++)); do
  busctl --address="$address" call net.hadess.SensorProxy /net/hadess/SensorProxy \
    org.freedesktop.DBus.Mock SetInternalProperty ssv net.hadess.SensorProxy ProximityNear b "$near" >/dev/null
  [[ $near == true ]] && near=false || near=true
  sleep "$(python3 -c "import random; print(random.uniform(0.25, 0.35))")"
done
wait "$app" || { cat "$work/err.txt" >&2; exit 1; }
grep -E "frames:|proximity|  from " "$work/out.txt"
python3 -c "print('goal: one frame plus one audio buffer = %.1f ms' % (1000 / 60 + 512 / 48))"
