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
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR

# A simulator on a free port, in the background: start_sim OUT ARGS...
start_sim() {
    local out=$1
    shift
    $run "$tvsim" --port 0 "$@" >"$out" 2>"$out.err" &
    sim=$!
    port=
    for _ in $(seq 100); do
        # The background shell may not have opened its files yet.
        [ -e "$out.err" ] || { sleep 0.05; continue; }
        port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out.err" | tr -d '\r')
        [ -n "$port" ] && return 0
        kill -0 $sim 2>/dev/null || break
        sleep 0.1
    done
    echo "the simulator did not start:"; cat "$out.err"; exit 1
}

fail() { echo "FAIL: $*"; exit 1; }
# Output without the CR of a Windows console line end.
plain() { tr -d '\r'; }

ini=$work/Rimbota.ini
id=(--pc-address 10.0.0.5 --pc-id 00-11-22-33-44-55 --name "Test PC")

start_sim "$work/tv1" --count 4
out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" KEY_MUTE KEY_VOLUP | plain)
[ "$out" = $'Ok KEY_MUTE\nOk KEY_VOLUP' ] || fail "keys: $out"
# Commands from a file whose name is not ASCII.
commands=$work/$'t\xc3\xa9l\xc3\xa9.txt'
printf '# one key\nKEY_MENU\n' >"$commands"
out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --file "$commands" | plain)
[ "$out" = "Ok KEY_MENU" ] || fail "file: $out"
out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --text $'caf\xc3\xa9' | plain)
[ "$out" = "Ok TEXT" ] || fail "text: $out"
wait $sim
sim=
lines=$(plain <"$work/tv1")
grep -q '"address":"10.0.0.5","id":"00-11-22-33-44-55","name":"Test PC","key":"KEY_MUTE"' <<<"$lines" || fail "tv saw: $lines"
grep -q '"key":"KEY_VOLUP"' <<<"$lines" || fail "tv saw: $lines"
grep -q '"key":"KEY_MENU"' <<<"$lines" || fail "tv saw: $lines"
grep -q $'"text":"caf\xc3\xa9"' <<<"$lines" || fail "tv saw: $lines"

# A named TV kept in the settings file, then used by name; a TV that denies
# this PC makes the answer, and the exit status, say so.
start_sim "$work/tv2" --count 1 --approve deny
$run "$send" --settings "$ini" --save-tv "Living room" --host 127.0.0.1 --port "$port"
out=$($run "$send" --settings "$ini" --list-tvs | plain)
[ "$out" = "Living room"$'\t'"127.0.0.1"$'\t'"$port" ] || fail "list-tvs: $out"
[ -z "$(find "$work" -name '*.rimbota-tmp-*')" ] || fail "a temporary file was left"
status=0
out=$($run "$send" --settings "$ini" --tv "Living room" "${id[@]}" --answer=3000 KEY_POWEROFF | plain) || status=$?
[ "$status" = 3 ] || fail "denied: exit $status, $out"
[ "$out" = "Ok KEY_POWEROFF (denied)" ] || fail "denied: $out"
wait $sim
sim=
grep -q '"key":"KEY_POWEROFF","ignored":"not allowed","answer":"denied"' <(plain <"$work/tv2") || fail "tv2 saw: $(cat "$work/tv2")"

# A TV that asks its user: the pairing request waits, the user's Allow
# (here after a second) answers it, and keys go through from then on.
start_sim "$work/tv3" --count 2 --approve ask --approve-after 1
out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --pair --timeout 10 | plain)
[ "$out" = $'waiting: allow "Test PC" on the TV\nallowed' ] || fail "pair: $out"
out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" --answer=3000 KEY_MUTE | plain)
[ "$out" = "Ok KEY_MUTE (allowed)" ] || fail "after pairing: $out"
wait $sim
sim=
grep -q '"allowed":"00-11-22-33-44-55"' <(plain <"$work/tv3") || fail "tv3 saw: $(cat "$work/tv3")"

# Nobody listens: an error line, its cause on standard error, exit 1.
status=0
out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" "${id[@]}" KEY_MUTE 2>"$work/err" | plain) || status=$?
[ "$status" = 1 ] || fail "refused: exit $status"
[ "$out" = $'Error Connect\nError KEY_MUTE' ] || fail "refused: $out"
[ -s "$work/err" ] || fail "refused: no reason given"

# A TV of 2016 and later: over WebSocket where the build has it (a simulator
# that plays one answers), else the tool says it is not built in (exit 2).
if [ -x "$(dirname "$send")/rimbota-send-ws" ] || [ -e "$(dirname "$send")/rimbota-send-ws.exe" ]; then
    start_sim "$work/tv4" --protocol wss --count 1
    out=$($run "$send" --settings "$ini" --host 127.0.0.1 --port "$port" --protocol wss "${id[@]}" KEY_MUTE | plain)
    [ "$out" = "Ok KEY_MUTE" ] || fail "wss: $out"
    wait $sim
    sim=
    grep -q '"key":"KEY_MUTE"' <(plain <"$work/tv4") || fail "tv4 saw: $(cat "$work/tv4")"
else
    status=0
    $run "$send" --settings "$ini" --host 127.0.0.1 --protocol wss "${id[@]}" KEY_MUTE >/dev/null 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "wss without WebSocket: exit $status"
    grep -q "not built into this rimbota-send" <(plain <"$work/err") || fail "wss: $(cat "$work/err")"
    status=0
    $run "$tvsim" --protocol wss --port 0 >/dev/null 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "tvsim wss without WebSocket: exit $status"
    grep -q "not built into this rimbota-tvsim" <(plain <"$work/err") || fail "tvsim wss: $(cat "$work/err")"
fi

# The program's own settings file lies beside it when that folder is writable.
out=$($run "$send" --settings-path | plain)
case $out in */Rimbota.ini) ;; *) fail "settings path: $out" ;; esac
echo "rimbota-send and rimbota-tvsim agree"
