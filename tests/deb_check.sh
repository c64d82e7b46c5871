#!/usr/bin/env bash
# The DEB as a packager checks it: lintian (pedantic) reports no error and no warning, the package
# holds exactly the files the install rules list (nothing a test or a run left in build/package/),
# and no file in it, no control field and no text the app shares names a host the project does not
# own.
#   deb_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/deb_build.sh" "$1" debcheck
src=$(cd "$2" && pwd)

# Informational and pedantic tags that stay, each for a reason (the README lists them):
#   arch-dep-package-has-big-usr-share       pictures and sounds; too few MB for a -data package
#   binary-has-unneeded-section              .comment, left by CPack's strip (dh_strip drops it)
#   package-contains-documentation-outside-usr-share-doc  the app's own pages, opened by its buttons
#   image-file-has-unexpected-name           the package's pictures are .bytes, its own format
#   repeated-path-segment                    pages/games/appStore/buzzbox/ mirrors the maker's site
lintian --pedantic --display-info --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -E '^[EW]: ' "$work/lintian.txt"; then fail "lintian reports errors or warnings"; fi

# Exactly the listed files.
{
  echo ./usr/games/buzzbox
  for svg in "$src"/content/art/*.svg; do
    echo "./usr/share/buzzbox/assets/Sprites/$(basename "${svg%.svg}").bytes"
  done
  sed 's|^|./usr/share/buzzbox/assets/|' "$build/sounds.list"
  (cd "$src/content/pages" && find . -type f) | sed 's|^\./|./usr/share/buzzbox/pages/|'
  echo ./usr/share/applications/$id.desktop
  echo ./usr/share/metainfo/$id.metainfo.xml
  echo ./usr/share/icons/hicolor/scalable/apps/$id.svg
  echo ./usr/share/icons/hicolor/256x256/apps/$id.png
  echo ./usr/share/man/man6/buzzbox.6.gz
  echo ./usr/share/doc/buzzbox/copyright
  echo ./usr/share/doc/buzzbox/changelog.gz
} | sort > "$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort > "$work/shipped"
diff -u "$work/expected" "$work/shipped" > "$work/files.diff" ||
  { cat "$work/files.diff"; fail "the package's files differ from the listed ones (- listed, + shipped)"; }
echo "the package holds the $(wc -l < "$work/shipped") listed files"

# Hosts: every web address and mail address in the package (binary included), its control fields
# and the share text, against the few hosts that are not placeholders: the copyright format's
# own page, the SVG namespace, the maker's site (which the app opens only on a phone) and the
# maintainer's .invalid mail domain, which cannot resolve.
dpkg-deb -e "$deb" "$root/DEBIAN"
for gz in "$root"/usr/share/man/man6/*.gz "$root"/usr/share/doc/buzzbox/*.gz; do gzip -dc "$gz" > "${gz%.gz}.text"; done
allowed='^(www\.debian\.org|www\.w3\.org|www\.korvane\.com|buzzbox\.invalid)$'
# A host name ends in a top-level domain of letters (which also keeps the binary's byte noise out).
name='[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}'
bad=0
while IFS= read -r line; do
  where=${line%%:*} found=${line#*:}
  host=${found#http*://}
  host=${host#*@}
  [[ $host =~ $allowed ]] && continue
  echo "a host the project does not own: $found in ${where#"$root"}"
  bad=1
done < <(grep -r -a -o -E "https?://$name|[A-Za-z0-9._%+-]+@$name" "$root" | sort -u)
grep -r -a -l -i -E 'example\.(org|com|net)' "$root" && { echo "a placeholder host in the files above"; bad=1; }
[[ $bad == 0 ]] || fail "the package names hosts it does not own"
echo "no host in the package but the allowed ones"
