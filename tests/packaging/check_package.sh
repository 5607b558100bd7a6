#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks its contents and
# dependencies.   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: dpkg-dev is not installed (scripts/test installs it)"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/rimbota_*.deb)
echo "built $(basename "$deb")"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/rimbota ./usr/bin/rimbota-send ./usr/bin/rimbota-tvsim ./usr/bin/rimbota-discover \
         ./usr/share/applications/org.rimbota.Rimbota.desktop \
         ./usr/share/metainfo/org.rimbota.Rimbota.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/org.rimbota.Rimbota.png \
         ./usr/share/man/man1/rimbota-send.1; do
    grep -q " $f\$" <<<"$contents" || { echo "missing in package: $f"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || { echo "the package does not pull in Qt Widgets"; exit 1; }
grep -q "libcurl4" <<<"$depends" || { echo "the package does not pull in libcurl for discovery"; exit 1; }
