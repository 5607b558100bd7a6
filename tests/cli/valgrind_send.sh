#!/usr/bin/env bash
# rimbota-send under valgrind against rimbota-tvsim on loopback: no memory
# error and no leak.   valgrind_send.sh RIMBOTA-SEND RIMBOTA-TVSIM
set -euo pipefail
send=$1
tvsim=$2
command -v valgrind >/dev/null || { echo "SKIP: valgrind is not installed (scripts/test installs it)"; exit 77; }
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
"$tvsim" --port 0 --count 2 >"$work/tv.out" 2>"$work/tv.err" &
sim=$!
for _ in $(seq 50); do grep -q listening "$work/tv.err" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/tv.err")
[ -n "$port" ] || { cat "$work/tv.err"; exit 1; }
vg=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect)
"${vg[@]}" "$send" --settings "$work/none.ini" --host 127.0.0.1 --port "$port" KEY_MUTE
"${vg[@]}" "$send" --settings "$work/none.ini" --host 127.0.0.1 --port "$port" --text "valgrind"
"${vg[@]}" "$send" --settings "$work/none.ini" --host 127.0.0.1 --port 1 KEY_MUTE && exit 1 || [ $? -eq 1 ]
wait $sim
grep -q '"key":"KEY_MUTE"' "$work/tv.out" && grep -q '"text":"valgrind"' "$work/tv.out"
echo "no memory errors, no leaks"
