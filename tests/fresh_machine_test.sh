#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12 as debootstrap makes it (no make, no compiler):
# a new root from the machine's own Debian mirror, this tree copied in as a clone would have it,
# then `./buzzbox-dev test` and `./buzzbox-dev run` inside it as root, with no display.
#   fresh_machine_test.sh SOURCE_DIR
# Skips (exit 77) where the machine cannot: not root, no debootstrap, no mirror in reach.
set -euo pipefail
src=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $(id -u) == 0 ]] || skip "needs root for debootstrap and chroot"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"
command -v unshare >/dev/null || skip "unshare is not installed (util-linux)"

# The first Debian mirror this machine's apt uses for bookworm (one-line or deb822 sources).
mirror=$(
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" && $0 ~ / bookworm / { for (i = 2; i <= NF; ++i) if ($i ~ /^https?:/) { print $i; exit } }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk 'BEGIN { RS = "" } /Suites:[^\n]*bookworm([ \n]|$)/ && /\/debian\/?([ \n]|$)/ {
             if (match($0, /URIs: *[^ \n]+/)) { u = substr($0, RSTART, RLENGTH); sub(/URIs: */, "", u); print u; exit } }'
  } | head -n 1
)
[[ -n $mirror ]] || skip "no bookworm Debian mirror in this machine's apt sources"
host=$(sed -E 's|^[a-z]+://([^/:]+).*|\1|' <<<"$mirror")
port=80
[[ $mirror == https:* ]] && port=443
timeout 15 bash -c "exec 3<>/dev/tcp/$host/$port" 2>/dev/null || skip "the mirror $mirror cannot be reached"

root=$(mktemp -d /var/tmp/buzzbox-fresh-XXXXXX)
cleanup() {
  # The mounts live in the namespace below and are gone with it; never delete through one.
  if findmnt -rn -o TARGET | grep -q "^$root"; then echo "left mounted: $root" >&2; return; fi
  rm -rf "$root"
}
trap cleanup EXIT

echo "debootstrap bookworm from $mirror"
start=$SECONDS
debootstrap --merged-usr bookworm "$root" "$mirror" > "$root.log" 2>&1 || { tail -20 "$root.log"; fail "debootstrap"; }
rm -f "$root.log"
echo "root made in $((SECONDS - start)) s"
for tool in make cmake g++ git; do
  [[ ! -e $root/usr/bin/$tool ]] || fail "a debootstrap root already has $tool: this test proves nothing"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's own apt settings for reaching its mirror (proxies, snapshot dates).
for f in /etc/apt/apt.conf.d/*; do
  grep -q 'Acquire' "$f" 2>/dev/null && cp "$f" "$root/etc/apt/apt.conf.d/"
done

# What a clone holds: the tracked files and new ones not ignored, none of the build folders.
mkdir -p "$root/src/buzzbox"
(cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$root/src/buzzbox"

steps='set -e; cd /src/buzzbox; ./buzzbox-dev test; ./buzzbox-dev run'
jobs=${NPROC:+NPROC=$NPROC}
start=$SECONDS
unshare --mount --propagation private bash -c '
  set -e
  root=$1; shift
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --rbind /dev "$root/dev"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
' bz "$root" $jobs bash -c "$steps" || fail "the two commands inside the fresh root"
echo "both commands passed in $((SECONDS - start)) s"

for f in demo_01_consent.png demo_04_acting.png audio.wav; do
  [[ -s $root/src/buzzbox/buzzbox-demo/$f ]] || fail "make run left no buzzbox-demo/$f"
done
echo "fresh Debian 12: ./buzzbox-dev test passed and ./buzzbox-dev run wrote the demo capture"
