#!/usr/bin/env bash
# Installs the build into a temporary root and checks what a desktop expects
# of it: the files in their places, a valid desktop entry and AppStream file,
# and programs that run.   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/test installs it)"; exit 77; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

id=org.rimbota.Rimbota
expected=(
    usr/bin/rimbota usr/bin/rimbota-send usr/bin/rimbota-tvsim
    usr/bin/rimbota-discover usr/lib/rimbota/plugins/librimbota-ws.so
    usr/lib/rimbota/plugins/librimbota-ws-plain.so
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$id.svg
    usr/share/man/man1/rimbota.1.gz usr/share/man/man1/rimbota-send.1.gz
    usr/share/man/man1/rimbota-tvsim.1.gz usr/share/man/man1/rimbota-discover.1.gz
    usr/share/doc/rimbota/copyright usr/share/doc/rimbota/changelog.gz
    usr/share/bash-completion/completions/rimbota-send
    usr/share/bash-completion/completions/rimbota-tvsim
    usr/share/bash-completion/completions/rimbota-discover
    usr/share/zsh/vendor-completions/_rimbota
    usr/share/fish/vendor_completions.d/rimbota-send.fish
)
for size in 16 22 32 48 64 128 256; do
    expected+=(usr/share/icons/hicolor/${size}x${size}/apps/$id.png)
done
for f in "${expected[@]}"; do
    [ -f "$root/$f" ] || { echo "missing: /$f"; exit 1; }
done

desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
"$root/usr/bin/rimbota-send" --version
"$root/usr/bin/rimbota-tvsim" --version
if command -v man >/dev/null; then
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        man -l "$page" >/dev/null
    done
fi
# The completion offers options and key names.
words=$(bash -c "rimbota-send() { \"$root/usr/bin/rimbota-send\" \"\$@\"; }
    source \"$root/usr/share/bash-completion/completions/rimbota-send\"
    COMP_WORDS=(rimbota-send KEY_POW); COMP_CWORD=1; _rimbota_send; echo \"\${COMPREPLY[*]}\"
    COMP_WORDS=(rimbota-send --li); COMP_CWORD=1; _rimbota_send; echo \"\${COMPREPLY[*]}\"")
grep -q "KEY_POWEROFF" <<<"$words" && grep -q -- "--list-keys" <<<"$words" || { echo "completion: $words"; exit 1; }
echo "installed tree is valid"
