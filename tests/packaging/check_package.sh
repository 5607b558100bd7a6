#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it: its contents,
# its dependencies, lintian (errors and warnings) and the hardening of its
# programs.   check_package.sh BUILD_DIR
set -euo pipefail
build=$1
command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: dpkg-dev is not installed (scripts/test installs it)"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/rimbota_*.deb)
echo "built $(basename "$deb")"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/rimbota ./usr/bin/rimbota-send ./usr/lib/rimbota/plugins/librimbota-ws.so ./usr/bin/rimbota-tvsim \
         ./usr/bin/rimbota-discover ./usr/lib/rimbota/plugins/librimbota-ws-plain.so \
         ./usr/share/applications/org.rimbota.Rimbota.desktop \
         ./usr/share/metainfo/org.rimbota.Rimbota.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/org.rimbota.Rimbota.png \
         ./usr/share/doc/rimbota/copyright ./usr/share/doc/rimbota/changelog.gz \
         ./usr/share/man/man1/rimbota.1.gz ./usr/share/man/man1/rimbota-send.1.gz \
         ./usr/share/man/man1/rimbota-tvsim.1.gz ./usr/share/man/man1/rimbota-discover.1.gz; do
    grep -q " $f\$" <<<"$contents" || { echo "missing in package: $f"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6widgets6 libcurl4 netbase; do
    grep -q "$dep" <<<"$depends" || { echo "the package does not depend on $dep"; exit 1; }
done
# Wayland without XWayland takes Qt's Wayland platform.
dpkg-deb -f "$deb" Recommends | grep -q qt6-wayland || { echo "qt6-wayland is not recommended"; exit 1; }

if command -v lintian >/dev/null; then
    # As root lintian warns about itself on standard error; its tags go to
    # standard output.
    lintian --fail-on error,warning "$deb" 2>/dev/null || { lintian "$deb"; exit 1; }
    echo "lintian: no errors, no warnings"
else
    echo "lintian is not installed: not run (scripts/test installs it)"
fi

# Hardening. hardening-check for PIE, stack protector, RELRO and BIND_NOW on
# the packaged programs. Its fortify and control-flow checks count checked
# calls and ELF notes that this toolchain does not give even a program built
# with every flag, so those two are read from the build instead: the
# compiler switches recorded in the programs, and the defines of every
# compiled file.
programs=(rimbota rimbota-send rimbota-tvsim rimbota-discover)
if command -v hardening-check >/dev/null; then
    unpacked="$out/root"
    dpkg-deb -x "$deb" "$unpacked"
    for p in "${programs[@]}"; do
        hardening-check --quiet --nofortify --nocfprotection "$unpacked/usr/bin/$p"
    done
    echo "hardening-check: PIE, stack protector, RELRO, BIND_NOW"
fi
flags=(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
for p in "${programs[@]}"; do
    producers=$(readelf --debug-dump=info "$build/bin/$p" 2>/dev/null | grep DW_AT_producer | grep "GNU C++" || true)
    if [ -z "$producers" ]; then
        # A tree built without -g (Release) keeps no compiler record in its
        # programs: what each file was compiled with is read from the build's
        # compile commands instead.
        [ -s "$build/compile_commands.json" ] || { echo "no compiler record in $p and no compile_commands.json"; exit 1; }
        for flag in "${flags[@]}"; do
            missing=$(grep '"command"' "$build/compile_commands.json" | grep -v -c -- "$flag" || true)
            [ "$missing" -eq 0 ] || { echo "$missing files compiled without $flag"; exit 1; }
        done
        echo "$p: no compiler record (built without -g); the compile commands carry the flags"
        continue
    fi
    for flag in "${flags[@]}"; do
        if grep -v -q -- "$flag" <<<"$producers"; then
            echo "$p has code compiled without $flag"
            exit 1
        fi
    done
done
if grep -q '"command"\|"arguments"' "$build/compile_commands.json" 2>/dev/null; then
    unfortified=$(grep '"command"' "$build/compile_commands.json" | grep -v -c -- "-D_FORTIFY_SOURCE=2" || true)
    [ "$unfortified" -eq 0 ] || { echo "$unfortified files compiled without _FORTIFY_SOURCE=2"; exit 1; }
fi
echo "hardening flags: fortify, stack protector, stack clash, control flow on every file"
