#!/usr/bin/env bash
# Waking a TV across a network: rimbota-send --wake in one network
# namespace, a UDP listener on port 9 and rimbota-tvsim (and a TV played by
# python3-websockets, tests/cli/ws_tv.py) in another, joined
# by a veth pair with addresses from 198.18.0.0/15. The magic packet is a
# broadcast, and it stays in these namespaces. Needs root, iproute2 and
# python3; skips (77) elsewhere.
#   wake_netns.sh RIMBOTA-SEND RIMBOTA-TVSIM
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/netns.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
send=$1
tvsim=$2
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
command -v ip >/dev/null || { echo "needs iproute2"; exit 77; }
py=$(command -v /usr/bin/python3 || command -v python3) || { echo "needs python3"; exit 77; }
tag=rbw$$
tv=${tag}tv
pc=${tag}pc
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    ip netns del "$tv" 2>/dev/null
    ip netns del "$pc" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$tv" 2>/dev/null || { echo "cannot make network namespaces here"; exit 77; }
ip netns add "$pc" || exit 77
veth_pair "$tv" "${tag}a" 198.18.0.1/24 "$pc" "${tag}b" 198.18.0.2/24 || exit 77

# On a failure: every output and error of the programs here, the
# simulator's lines among them.
watch_log "$work"

# Every datagram that reaches port 9 in the TV's namespace, as hex, one a line.
listen() {
    : >"$work/packets"
    ip netns exec "$tv" "$py" -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 9))
print("ready", flush=True)
while True:
    data, peer = s.recvfrom(2048)
    with open(sys.argv[1], "a") as f:
        f.write(peer[0] + " " + data.hex() + "\n")
' "$work/packets" >"$work/listener.out" 2>"$work/listener.err" &
    pids+=($!)
    for _ in $(seq 50); do grep -q ready "$work/listener.out" && return; sleep 0.1; done
    fail "the listener did not start"
}

ini="$work/Rimbota.ini"
printf '[Samsung_TV]\r\nRemoteHost=198.18.0.1\r\nMac=7E:1A:00:00:00:01\r\n' >"$ini"
packet="ffffffffffff$(printf '7e1a00000001%.0s' $(seq 16))"

# The packet goes out at once; the TV starts listening a second later, and
# the key follows once it does.
listen
ip netns exec "$pc" "$send" --settings "$ini" --wake --timeout 10 KEY_VOLUP >"$work/send.out" 2>"$work/send.err" &
sender=$!
pids+=($sender)
for _ in $(seq 50); do [ -s "$work/packets" ] && break; sleep 0.1; done
[ "$(cat "$work/packets")" = "198.18.0.2 $packet" ] || fail "packet: $(cat "$work/packets")"
sleep 1
ip netns exec "$tv" "$tvsim" --listen 198.18.0.1 >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait "$sender"
status=$?
[ $status -eq 0 ] || fail "--wake exited $status"
[ "$(cat "$work/send.out")" = "$(printf 'Ok WAKE\nOk KEY_VOLUP')" ] || fail "said: $(cat "$work/send.out")"
grep -q '"key":"KEY_VOLUP"' "$work/sim.out" || fail "the key did not reach the TV"
grep -Eq 'the TV at 198.18.0.1:55000 is up after [0-9.]+ (ms|s)$' "$work/send.err" || fail "$(cat "$work/send.err")"

# A TV of 2016 and later: woken once, by the program that hands the run over.
: >"$work/packets"
ip netns exec "$tv" "$tvsim" --protocol wss --listen 198.18.0.1 >"$work/wss.out" 2>"$work/wss.err" &
pids+=($!)
ip netns exec "$pc" "$send" --settings "$ini" --protocol wss --wake KEY_MUTE >"$work/wss-send.out" 2>"$work/wss-send.err" ||
    fail "--wake with wss: $(cat "$work/wss-send.err")"
[ "$(cat "$work/wss-send.out")" = "$(printf 'Ok WAKE\nOk KEY_MUTE')" ] || fail "wss said: $(cat "$work/wss-send.out")"
sleep 0.3
[ "$(wc -l <"$work/packets")" -eq 1 ] || fail "woken $(wc -l <"$work/packets") times"

# A TV of 2016 and later in standby: its port takes connections, but the keys
# wait until it says it is on, which the magic packet makes it.
ip netns exec "$tv" "$tvsim" --protocol ws --listen 198.18.0.1 --power-state standby \
    >"$work/standby.out" 2>"$work/standby.err" &
standby=$!
pids+=($standby)
wait_for_line "$work/standby.err" "listening on 198.18.0.1:8001" 10 $! || fail "the standby TV did not start"
ip netns exec "$pc" "$send" --settings "$ini" --protocol ws --wake KEY_MUTE \
    >"$work/standby-send.out" 2>"$work/standby-send.err" ||
    fail "--wake from standby: $(cat "$work/standby-send.err")"
[ "$(cat "$work/standby-send.out")" = "$(printf 'Ok WAKE\nOk KEY_MUTE')" ] ||
    fail "standby said: $(cat "$work/standby-send.out")"
grep -q '"power":"on"' "$work/standby.out" || fail "the standby TV was not woken"
grep '"key":"KEY_MUTE"' "$work/standby.out" | grep -q -v '"ignored"' || fail "the key went to a TV in standby"

# The same with a TV played by python3-websockets (where it is installed).
kill "$standby"; wait "$standby" 2>/dev/null
if "$py" -c "import websockets" 2>/dev/null; then
    ip netns exec "$tv" "$py" "$(dirname "${BASH_SOURCE[0]}")/ws_tv.py" "$work/pyport" --listen 198.18.0.1 \
        --port 8001 --power standby --mac 7e:1a:00:00:00:01 >"$work/py.out" 2>"$work/py.err" &
    pids+=($!)
    for _ in $(seq 100); do [ -e "$work/pyport" ] && break; sleep 0.05; done
    [ -e "$work/pyport" ] || fail "the python TV did not start"
    ip netns exec "$pc" "$send" --settings "$ini" --protocol ws --wake KEY_MUTE \
        >"$work/py-send.out" 2>"$work/py-send.err" || fail "--wake the python TV: $(cat "$work/py-send.err")"
    [ "$(cat "$work/py-send.out")" = "$(printf 'Ok WAKE\nOk KEY_MUTE')" ] ||
        fail "the python TV said: $(cat "$work/py-send.out")"
    grep -q '"power": "on"' "$work/py.out" || fail "the python TV was not woken"
    grep '"key": "KEY_MUTE"' "$work/py.out" | grep -q -v '"ignored"' ||
        fail "the key went to the python TV in standby"
fi

# No TV comes up: the wait ends at the time-out, and nothing is sent.
ip netns exec "$pc" "$send" --settings "$ini" --port 5 --wake --timeout 700ms KEY_VOLUP >"$work/none.out" 2>"$work/none.err"
status=$?
[ $status -eq 1 ] && [ "$(cat "$work/none.out")" = "Error WAKE" ] || fail "no TV: exit $status, $(cat "$work/none.out")"
grep -q "did not take connections within 700 ms" "$work/none.err" || fail "no TV: $(cat "$work/none.err")"

# No MAC address kept: said how to give one, nothing sent.
printf '[Samsung_TV]\r\nRemoteHost=198.18.0.1\r\n' >"$ini"
: >"$work/packets"
ip netns exec "$pc" "$send" --settings "$ini" --wake >"$work/nomac.out" 2>"$work/nomac.err"
status=$?
[ $status -eq 2 ] && grep -q "needs the TV's MAC address" "$work/nomac.err" || fail "no MAC: exit $status"
sleep 0.2
[ ! -s "$work/packets" ] || fail "a packet without a MAC address"
echo "waking across namespaces: ok"
