#!/usr/bin/env bash
# The DEB as a user gets it: built with CPack, unpacked into a temporary root, and its installed
# program's demo compared with the build tree's, picture for picture and sample for sample.
#   install_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/deb_build.sh" "$1" install
echo "built $(basename "$deb")"

# Dependencies come from the libraries the program links, not from a hand-written list.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libsdl2-2.0-0 libpng16-16 libjpeg62-turbo libzip4 libc6; do
  [[ $depends == *"$lib "* || $depends == *"$lib,"* || $depends == *"$lib" ]] || fail "Depends lacks $lib"
done

for f in usr/games/buzzbox usr/share/buzzbox/assets/Sprites/background.bytes \
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/icons/hicolor/256x256/apps/$id.png \
  usr/share/man/man6/buzzbox.6.gz usr/share/doc/buzzbox/copyright usr/share/doc/buzzbox/changelog.gz; do
  [[ -s $root/$f ]] || fail "the package lacks $f"
done
# A PNG's size sits in its IHDR chunk: bytes 16..23, big-endian width and height.
size=$(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/256x256/apps/$id.png" | tr -s ' ')
[[ $size == " 0 0 1 0 0 0 1 0" ]] || fail "the hicolor icon is not 256 x 256 ($size)"
# The man page is written from --help and --version, with every section a reader looks for.
man=$(gzip -dc "$root/usr/share/man/man6/buzzbox.6.gz")
grep -q 'play the built.*in tour' <<< "$man" || fail "the man page does not come from --help"
for s in NAME SYNOPSIS DESCRIPTION OPTIONS CONTROLS FILES "EXIT STATUS" "SEE ALSO"; do
  grep -q "^\.SH $s\$" <<< "$man" || fail "the man page has no $s section"
done
grep -q "$("$root/usr/games/buzzbox" --version)" <<< "$man" || fail "the man page does not carry --version"
depends=$(dpkg-deb -f "$deb" Recommends)
[[ $depends == *xdg-utils* ]] || fail "the package does not recommend xdg-utils"

# From another working folder, with no display: the program finds its package from its own file.
mkdir -p "$work/run"
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy \
  "$root/usr/games/buzzbox" --demo --capture "$work/installed" > "$work/installed.log" 2>&1) ||
  { cat "$work/installed.log"; fail "the installed program's demo"; }
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy \
  "$build/buzzbox" --demo --capture "$work/built" > "$work/built.log" 2>&1) ||
  { cat "$work/built.log"; fail "the build tree's demo"; }
count=0
for f in "$work"/built/*.png "$work"/built/audio.wav; do
  name=$(basename "$f")
  cmp -s "$f" "$work/installed/$name" || fail "$name differs between the installed and the built program"
  count=$((count + 1))
done
[[ $count -ge 6 ]] || fail "the demo wrote only $count files"
echo "installed demo: $((count - 1)) screenshots and the WAV identical to the build tree's"
