#!/usr/bin/env bash
# Finding a TV across a network: rimbota-tvsim --ssdp in one network
# namespace, rimbota-send --discover in another, joined by a veth pair with
# addresses from 198.18.0.0/15. Nothing leaves these namespaces. Needs root
# and iproute2; skips (77) elsewhere.
#   discover_netns.sh RIMBOTA-SEND RIMBOTA-TVSIM
set -u
send=$1
tvsim=$2
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
command -v ip >/dev/null || { echo "needs iproute2"; exit 77; }
tag=rbd$$
tv=${tag}tv
pc=${tag}pc
work=$(mktemp -d)
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    ip netns del "$tv" 2>/dev/null
    ip netns del "$pc" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$tv" 2>/dev/null || { echo "cannot make network namespaces here"; exit 77; }
ip netns add "$pc" || exit 77
ip link add "${tag}a" type veth peer name "${tag}b" || exit 77
ip link set "${tag}a" netns "$tv"
ip link set "${tag}b" netns "$pc"
ip -n "$tv" addr add 198.18.0.1/24 dev "${tag}a"
ip -n "$pc" addr add 198.18.0.2/24 dev "${tag}b"
for ns in "$tv" "$pc"; do ip -n "$ns" link set lo up; done
ip -n "$tv" link set "${tag}a" up
ip -n "$pc" link set "${tag}b" up

fail() { echo "FAIL: $*"; echo "--- simulator"; cat "$work/sim.err"; exit 1; }

ip netns exec "$tv" "$tvsim" --listen 198.18.0.1 --port 0 --ssdp >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 50); do
    grep -q "answering SSDP" "$work/sim.err" && break
    sleep 0.1
done
grep -q "answering SSDP" "$work/sim.err" || fail "the simulator did not start answering"

# Lines, then JSON; the TV once, with what its description says.
ip netns exec "$pc" "$send" --discover --timeout 1.5 >"$work/found" 2>"$work/found.err"
status=$?
[ $status -eq 0 ] || fail "rimbota-send --discover exited $status: $(cat "$work/found.err")"
expected=$(printf '198.18.0.1\tRimbota TV simulator\tUE40D5500')
[ "$(cat "$work/found")" = "$expected" ] || fail "found: $(cat "$work/found")"

ip netns exec "$pc" "$send" --discover --json --timeout 1500ms >"$work/found.json" || fail "--json"
grep -q '^{"address":"198.18.0.1","name":"Rimbota TV simulator","model":"UE40D5500","location":"http://198.18.0.1:[0-9]*/description.xml"}$' \
    "$work/found.json" || fail "json: $(cat "$work/found.json")"
[ "$(wc -l <"$work/found.json")" -eq 1 ] || fail "the TV is listed more than once"

# A name made to look like a second TV: shown escaped, on the TV's one line.
kill "$sim"; wait "$sim" 2>/dev/null; sim=
: >"$work/sim.err"
ip netns exec "$tv" "$tvsim" --listen 198.18.0.1 --port 0 --ssdp \
    --friendly-name "$(printf 'real\n6.6.6.6\t[TV] Fake\tEVIL')" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 50); do
    grep -q "answering SSDP" "$work/sim.err" && break
    sleep 0.1
done
ip netns exec "$pc" "$send" --discover --timeout 1.5 >"$work/fake" 2>"$work/fake.err"
expected=$(printf '198.18.0.1\treal\\n6.6.6.6\\t[TV] Fake\\tEVIL\tUE40D5500')
[ "$(cat "$work/fake")" = "$expected" ] || fail "a name with control characters: $(cat -A "$work/fake")"

# With no TV answering: nothing found, exit 1, within the time-out.
kill "$sim"; wait "$sim" 2>/dev/null; sim=
ip netns exec "$pc" "$send" --discover --timeout 500ms >"$work/none" 2>"$work/none.err"
status=$?
[ $status -eq 1 ] && [ ! -s "$work/none" ] || fail "with no TV: exit $status, $(cat "$work/none")"
# Said in the name of the program the user ran, with the time it took.
grep -Eq '^rimbota-send: no TV answered within [0-9]{1,3} ms$' "$work/none.err" ||
    fail "with no TV: $(cat "$work/none.err")"
echo "discovery across namespaces: ok"
