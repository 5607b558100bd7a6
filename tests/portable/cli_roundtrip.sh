#!/usr/bin/env bash
# rimbota-send against rimbota-tvsim on loopback, as a user scripts them, on
# this platform's own builds: keys, a text, named TVs in a settings file, the
# TV's answer, and a refused port.
#   cli_roundtrip.sh RIMBOTA-SEND RIMBOTA-TVSIM [RUNNER]
# RUNNER runs a program of the platform (wine for Windows builds).
set -euo pipefail
send=$1
tvsim=$2
run=${3:-}
work=$(mktemp -d)
sim=
trap '[ -n "$sim" ] && kill $sim 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"

# A simulator on a free port, in the background: start_sim OUT ARGS...
# Its lines are shown when a step fails.
start_sim() {
    local out=$1
    shift
    : >"$out"
    : >"$out.err"
    watch_log "$out" "$out.err"
    $run "$tvsim" --port 0 "$@" >"$out" 2>"$out.err" &
    sim=$!
    wait_for_line "$out.err" 'listening on 127\.0\.0\.1:[0-9]+' 60 $sim
    port=$(whole_lines "$out.err" | sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' | head -n 1)
}

# The simulator has served its count and ended.
sim_done() {
    local s=0
    wait $sim || s=$?
    sim=
    [ $s = 0 ] || fail "the simulator ended with status $s"
}

# Output without the CR of a Windows console line end.
plain() { tr -d '\r'; }

ini=$work/Rimbota.ini
id=(--pc-address 10.0.0.5 --pc-id 00-11-22-33-44-55 --name "Test PC")

start_sim "$work/tv1" --count 4
step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" KEY_MUTE KEY_VOLUP
[ $status = 0 ] && [ "$out" = $'Ok KEY_MUTE\nOk KEY_VOLUP' ] || fail "keys"
# Commands from a file whose name is not ASCII.
commands=$work/$'t\xc3\xa9l\xc3\xa9.txt'
printf '# one key\nKEY_MENU\n' >"$commands"
step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --file "$commands"
[ $status = 0 ] && [ "$out" = "Ok KEY_MENU" ] || fail "file"
step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --text $'caf\xc3\xa9'
[ $status = 0 ] && [ "$out" = "Ok TEXT" ] || fail "text"
sim_done
lines=$(plain <"$work/tv1")
grep -q '"address":"10.0.0.5","id":"00-11-22-33-44-55","name":"Test PC","key":"KEY_MUTE"' <<<"$lines" || fail "tv1 did not see KEY_MUTE"
grep -q '"key":"KEY_VOLUP"' <<<"$lines" || fail "tv1 did not see KEY_VOLUP"
grep -q '"key":"KEY_MENU"' <<<"$lines" || fail "tv1 did not see KEY_MENU"
grep -q $'"text":"caf\xc3\xa9"' <<<"$lines" || fail "tv1 did not see the text"

# A named TV kept in the settings file, then used by name; a TV that denies
# this PC makes the answer, and the exit status, say so.
start_sim "$work/tv2" --count 1 --approve deny
step $run "$send" --settings "$ini" --save-tv "Living room" --host 127.0.0.1 --port "$port"
[ $status = 0 ] || fail "save-tv"
step $run "$send" --settings "$ini" --list-tvs
[ $status = 0 ] && [ "$out" = "Living room"$'\t'"127.0.0.1"$'\t'"$port"$'\t'legacy ] || fail "list-tvs"
[ -z "$(find "$work" -name '*.rimbota-tmp-*')" ] || fail "a temporary file was left"
step $run "$send" --settings "$ini" --tv "Living room" "${id[@]}" --answer=3000 KEY_POWEROFF
[ $status = 3 ] && [ "$out" = "Ok KEY_POWEROFF (denied)" ] || fail "denied"
sim_done
grep -q '"key":"KEY_POWEROFF","ignored":"not allowed","answer":"denied"' <(plain <"$work/tv2") || fail "tv2 did not deny KEY_POWEROFF"

# A TV that asks its user: the pairing request waits, the user's Allow
# (here after a second) answers it, and keys go through from then on.
start_sim "$work/tv3" --count 2 --approve ask --approve-after 1
step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --pair --timeout 10
[ $status = 0 ] && [ "$out" = $'waiting: allow "Test PC" on the TV\nallowed' ] || fail "pair"
step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --answer=3000 KEY_MUTE
[ $status = 0 ] && [ "$out" = "Ok KEY_MUTE (allowed)" ] || fail "after pairing"
sim_done
grep -q '"allowed":"00-11-22-33-44-55"' <(plain <"$work/tv3") || fail "tv3 did not allow this PC"

# Nobody listens: an error line, its cause on standard error, exit 1.
step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" KEY_MUTE
[ $status = 1 ] && [ "$out" = $'Error Connect\nError KEY_MUTE' ] || fail "refused"
[ -n "$err" ] || fail "refused: no reason given"

# A TV of 2016 and later: over WebSocket where the build has it (a simulator
# that plays one answers), else the tool says it is not built in (exit 2).
if [ -e "$(dirname "$send")/librimbota-ws.so" ]; then
    start_sim "$work/tv4" --protocol wss --count 1
    step $run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" --protocol wss "${id[@]}" KEY_MUTE
    [ $status = 0 ] && [ "$out" = "Ok KEY_MUTE" ] || fail "wss"
    sim_done
    grep -q '"key":"KEY_MUTE"' <(plain <"$work/tv4") || fail "tv4 did not see KEY_MUTE"
    # A plain channel comes from the module without TLS: no OpenSSL is loaded.
    start_sim "$work/tv5" --protocol ws --count 1
    step env LD_DEBUG=files "$send" --settings "$ini" --host 127.0.0.1 --port "$port" --protocol ws "${id[@]}" KEY_MUTE
    [ $status = 0 ] && [ "$out" = "Ok KEY_MUTE" ] || fail "ws"
    sim_done
    grep -q 'file=.*librimbota-ws-plain\.so' <<<"$err" || fail "ws: the plain module was not loaded"
    ! grep -q 'file=.*lib\(ssl\|crypto\)' <<<"$err" || fail "ws: a plain channel loaded TLS"
else
    step $run "$send" --settings "$ini" --host 127.0.0.1 --protocol wss "${id[@]}" KEY_MUTE
    [ $status = 2 ] && grep -q "not built into this rimbota-send" <<<"$err" || fail "wss without WebSocket"
    step $run "$tvsim" --protocol wss --port 0
    [ $status = 2 ] && grep -q "not built into this rimbota-tvsim" <<<"$err" || fail "tvsim wss without WebSocket"
fi

# The program's own settings file lies beside it when that folder is writable.
step $run "$send" --settings-path
case $status:$out in 0:*/Rimbota.ini) ;; *) fail "settings path" ;; esac
echo "rimbota-send and rimbota-tvsim agree"
