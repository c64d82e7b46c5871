# Sourced by the DEB tests, after `set -euo pipefail`: a scratch folder $work removed on exit,
# fail(), the DEB built with CPack from the build folder as $deb, and unpacked into $root.
#   . deb_build.sh BUILD_DIR NAME    (NAME names the scratch folder)
build=$(cd "$1" && pwd)
work=$(mktemp -d "/tmp/buzzbox-$2-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/buzzbox_*.deb)
root="$work/root"
dpkg-deb -x "$deb" "$root"
id=org.buzzbox.Buzzbox
