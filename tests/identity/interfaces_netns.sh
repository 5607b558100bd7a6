#!/usr/bin/env bash
# This PC's interfaces as the routing socket lists them and as getifaddrs()
# does, in a network namespace made for the purpose: a veth pair with
# addresses from 198.18.0.0/15 (one with a label of its own), an interface
# that is down with an address, one without any. Also what --identity makes
# of them. Nothing leaves the namespaces. Needs root and iproute2; skips (77)
# elsewhere.
#   interfaces_netns.sh TEST-IDENTITY RIMBOTA-SEND
set -u
test_identity=$1
send=$2
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
command -v ip >/dev/null || { echo "needs iproute2"; exit 77; }
tag=rbi$$
pc=${tag}pc
peer=${tag}peer
cleanup() {
    ip netns del "$pc" 2>/dev/null
    ip netns del "$peer" 2>/dev/null
}
trap cleanup EXIT
ip netns add "$pc" 2>/dev/null || { echo "cannot make network namespaces here"; exit 77; }
ip netns add "$peer" || exit 77
ip -n "$pc" link set lo up
# A down interface first, so that index order has to pass it over.
ip -n "$pc" link add "${tag}d" type veth peer name "${tag}e" || exit 77
ip -n "$pc" addr add 198.18.1.1/24 dev "${tag}d"
ip link add "${tag}a" type veth peer name "${tag}b" || exit 77
ip link set "${tag}a" netns "$peer"
ip link set "${tag}b" netns "$pc"
ip -n "$pc" link set "${tag}b" address 02:00:5e:10:00:02
ip -n "$pc" addr add 198.18.0.2/24 dev "${tag}b"
ip -n "$pc" addr add 198.18.0.9/24 dev "${tag}b" label "${tag}b:1"
ip -n "$peer" link set "${tag}a" up
ip -n "$pc" link set "${tag}b" up

fail() { echo "FAIL: $*"; exit 1; }

ip netns exec "$pc" "$test_identity" routingSocketAgreesWithGetifaddrs >"/tmp/$tag.out" 2>&1 ||
    { cat "/tmp/$tag.out"; rm -f "/tmp/$tag.out"; fail "the two lists differ"; }
rm -f "/tmp/$tag.out"

# Where the host name resolves to a loopback address (as /etc/hosts has it
# on Debian), the address is the first one of an interface that is up and
# not loopback; the id is the first non-zero hardware address of one that
# is up. (Looking the name up sends nothing: the namespace has no route out.)
host=$(hostname)
resolved=$(ip netns exec "$pc" getent ahostsv4 "$host" | awk 'NR == 1 { print $1 }')
case "$resolved" in
127.*) ;;
*) echo "ok (the host name does not resolve to a loopback address here: identity not checked)"; exit 0 ;;
esac
identity=$(ip netns exec "$pc" "$send" --identity) || fail "--identity failed"
grep -qx "address: 198.18.0.2" <<<"$identity" || fail "identity: $identity"
grep -qx "id: 02-00-5E-10-00-02" <<<"$identity" || fail "identity: $identity"
echo "ok"
