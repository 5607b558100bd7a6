#!/bin/sh
# Where Qt cannot open a display the remote says so in one line and exits 1,
# rather than Qt's paragraph and an abort: no display at all, Wayland without
# XWayland (no Wayland platform, or no compositor), an X display that is not
# there, a platform Qt does not have.
#   remote_without_a_display.sh RIMBOTA
remote=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
failed=0
check() { # what, then the environment
    what=$1
    shift
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" "$@" \
        "$remote" 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$err" | wc -l)
    case $err in rimbota:*) ok=1 ;; *) ok=0 ;; esac
    if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && [ $ok -eq 1 ]; then
        echo "ok    $what: $err"
    else
        echo "FAIL  $what: status $status, $lines lines:"
        printf '%s\n' "$err"
        failed=1
    fi
}
check "no display"
check "Wayland without XWayland" WAYLAND_DISPLAY=rimbota-no-compositor
check "Wayland chosen, no XWayland" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=rimbota-no-compositor
check "an X display not there" DISPLAY=:987
check "a platform Qt lacks" QT_QPA_PLATFORM=nonesuch DISPLAY=:987
exit $failed
