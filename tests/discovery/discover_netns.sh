#!/usr/bin/env bash
# Finding TVs across a network: rimbota-tvsim --ssdp in network namespaces
# of their own (a legacy TV, and a wss one), rimbota-send --discover and
# rimbota-discover in another, joined by veth pairs with addresses from
# 198.18.0.0/15. Nothing leaves these namespaces. Needs root and iproute2;
# skips (77) elsewhere.
#   discover_netns.sh RIMBOTA-SEND RIMBOTA-TVSIM RIMBOTA-DISCOVER
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/netns.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/steps.sh"
send=$1
tvsim=$2
discover=$3
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
command -v ip >/dev/null || { echo "needs iproute2"; exit 77; }
tag=rbd$$
tv=${tag}tv
tv2=${tag}t2
pc=${tag}pc
work=$(mktemp -d)
sim=
sim2=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    [ -n "$sim2" ] && kill "$sim2" 2>/dev/null && wait "$sim2" 2>/dev/null
    ip netns del "$tv" 2>/dev/null
    ip netns del "$tv2" 2>/dev/null
    ip netns del "$pc" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$tv" 2>/dev/null || { echo "cannot make network namespaces here"; exit 77; }
ip netns add "$pc" || exit 77
veth_pair "$tv" "${tag}a" 198.18.0.1/24 "$pc" "${tag}b" 198.18.0.2/24 || exit 77

# On a failure: every output and error of the programs here, the
# simulators' lines among them.
watch_log "$work"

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
expected=$(printf '198.18.0.1\tRimbota TV simulator\tUE40D5500\tlegacy\t')
[ "$(cat "$work/found")" = "$expected" ] || fail "found: $(cat "$work/found")"

ip netns exec "$pc" "$send" --discover --json --timeout 1500ms >"$work/found.json" || fail "--json"
grep -q '^{"address":"198.18.0.1","name":"Rimbota TV simulator","model":"UE40D5500","protocol":"legacy","location":"http://198.18.0.1:[0-9]*/description.xml"}$' \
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
expected=$(printf '198.18.0.1\treal\\n6.6.6.6\\t[TV] Fake\\tEVIL\tUE40D5500\tlegacy\t')
[ "$(cat "$work/fake")" = "$expected" ] || fail "a name with control characters: $(cat -A "$work/fake")"

# Both kinds at once: a legacy TV, and a wss one behind a second veth pair
# that answers the DIAL search and tells its kind at :8001/api/v2/.
kill "$sim"; wait "$sim" 2>/dev/null; sim=
ip netns add "$tv2" || exit 77
veth_pair "$tv2" "${tag}c" 198.18.1.1/24 "$pc" "${tag}d" 198.18.1.2/24 || exit 77
: >"$work/sim.err"
ip netns exec "$tv" "$tvsim" --listen 198.18.0.1 --port 0 --ssdp >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
ip netns exec "$tv2" "$tvsim" --protocol wss --listen 198.18.1.1 --ssdp --friendly-name "[TV] Living room" \
    --mac 7E-1A-00-00-00-02 >"$work/sim2.out" 2>"$work/sim2.err" &
sim2=$!
for _ in $(seq 50); do
    grep -q "answering SSDP" "$work/sim.err" && grep -q "answering SSDP" "$work/sim2.err" && break
    sleep 0.1
done
grep -q "answering SSDP" "$work/sim2.err" || { cat "$work/sim2.err"; fail "the wss simulator did not start answering"; }
ip netns exec "$pc" "$discover" --timeout 1.5 >"$work/both" 2>"$work/both.err" || fail "both: $(cat "$work/both.err")"
sort "$work/both" >"$work/both.sorted"
expected=$(printf '198.18.0.1\tRimbota TV simulator\tUE40D5500\tlegacy\t\n198.18.1.1\t[TV] Living room\tUE40KU6000\twss\t7e:1a:00:00:00:02')
[ "$(cat "$work/both.sorted")" = "$expected" ] || fail "both kinds: $(cat -A "$work/both")"
ip netns exec "$pc" "$discover" --json --timeout 1.5 >"$work/both.json" || fail "both, json"
# Its renderer (--ssdp starts one on 9197) is in the line where its answer
# came before the TV's.
grep -Eq '^\{"address":"198.18.1.1","name":"\[TV\] Living room","model":"UE40KU6000","protocol":"wss","location":"http://198.18.1.1:8001/description.xml","mac":"7e:1a:00:00:00:02"(,"renderer":"http://198.18.1.1:9197/dmr")?\}$' \
    "$work/both.json" || fail "both, json: $(cat "$work/both.json")"

# Saving: each TV as a named TV, with its protocol, MAC address and
# renderer (whose volume rimbota-send then reads); with two found, the
# address says which.
ini="$work/Rimbota.ini"
ip netns exec "$pc" "$discover" --settings "$ini" --save-tv Bedroom --timeout 1.5 2>"$work/save.err"
[ $? -eq 2 ] && grep -q "2 TVs answered" "$work/save.err" || fail "two found, no address: $(cat "$work/save.err")"
ip netns exec "$pc" "$discover" --settings "$ini" --save-tv Bedroom 198.18.0.1 --timeout 1.5 2>"$work/save.err" ||
    fail "save legacy: $(cat "$work/save.err")"
ip netns exec "$pc" "$discover" --settings "$ini" --save-tv "Living room" 198.18.1.1 --timeout 1.5 2>"$work/save.err" ||
    fail "save wss: $(cat "$work/save.err")"
tr -d '\r' <"$ini" >"$work/ini.txt"
grep -A3 '^\[Samsung_TV Bedroom\]' "$work/ini.txt" | grep -q '^Protocol=legacy$' || fail "saved: $(cat "$work/ini.txt")"
grep -A5 '^\[Samsung_TV Living room\]' "$work/ini.txt" >"$work/living"
grep -q '^RemoteHost=198.18.1.1$' "$work/living" && grep -q '^RemotePort=8002$' "$work/living" &&
    grep -q '^Protocol=wss$' "$work/living" && grep -q '^Mac=7e:1a:00:00:00:02$' "$work/living" &&
    grep -q '^Renderer=http://198.18.1.1:9197/dmr$' "$work/living" ||
    fail "saved: $(cat "$work/ini.txt")"
ip netns exec "$pc" "$send" --settings "$ini" --tv "Living room" --volume 23 >"$work/volume" 2>&1 &&
    ip netns exec "$pc" "$send" --settings "$ini" --tv "Living room" --volume >"$work/volume" 2>&1 &&
    [ "$(cat "$work/volume")" = 23 ] || fail "the saved renderer's volume: $(cat "$work/volume")"
ip netns exec "$pc" "$discover" --settings "$ini" --save-tv Kitchen 198.18.9.9 --timeout 500ms 2>/dev/null
[ $? -eq 1 ] || fail "saving a TV that did not answer"
kill "$sim2"; wait "$sim2" 2>/dev/null; sim2=

# With no TV answering: nothing found, exit 1, within the time-out.
kill "$sim"; wait "$sim" 2>/dev/null; sim=
ip netns exec "$pc" "$send" --discover --timeout 500ms >"$work/none" 2>"$work/none.err"
status=$?
[ $status -eq 1 ] && [ ! -s "$work/none" ] || fail "with no TV: exit $status, $(cat "$work/none")"
# Said in the name of the program the user ran, with the time it took.
grep -Eq '^rimbota-send: no TV answered within [0-9]{1,3} ms$' "$work/none.err" ||
    fail "with no TV: $(cat "$work/none.err")"
echo "discovery across namespaces: ok"
