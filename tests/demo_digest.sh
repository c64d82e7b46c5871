#!/usr/bin/env bash
# The demo tour's files (screenshots, sound, stored preferences, state dump) against the digest
# kept in tests/demo_digest.txt, so a change that alters the tour fails even when it alters it
# the same way in every run.
#   demo_digest.sh BUILD_DIR          compare
#   demo_digest.sh BUILD_DIR --update write the digest anew (make demo-digest), for a change
#                                     of the tour made on purpose
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
stored="$here/demo_digest.txt"
work=$(mktemp -d /tmp/buzzbox-digest-XXXXXX)
trap 'rm -rf "$work"' EXIT

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/buzzbox" --demo --capture "$work/demo" \
  > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; echo "FAIL: the demo run failed" >&2; exit 1; }
# Every file the run leaves, so one it was not asked for (its preference lock was) fails too.
(cd "$work/demo" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort |
  xargs sha256sum) > "$work/digest.txt"

if [[ ${2:-} == --update ]]; then
  cp "$work/digest.txt" "$stored"
  echo "wrote $stored ($(wc -l < "$stored") files)"
  exit 0
fi
if ! diff -u "$stored" "$work/digest.txt"; then
  echo "FAIL: the demo tour differs from tests/demo_digest.txt (lines above: - stored, + now)." >&2
  echo "If the change of the tour is meant, run 'make demo-digest' and commit the digest." >&2
  exit 1
fi
echo "the demo tour matches its digest ($(wc -l < "$stored") files)"
