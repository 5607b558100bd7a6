# Network namespaces for tests, to be sourced. Addresses come from
# 198.18.0.0/15 only, and nothing leaves the namespaces made.

# veth_pair NS_A IF_A ADDR_A/LEN NS_B IF_B ADDR_B/LEN: a veth pair from
# NS_A to NS_B (both made before), up, with loopback up on each side.
veth_pair() {
    ip link add "$2" type veth peer name "$5" || return 1
    ip link set "$2" netns "$1" && ip link set "$5" netns "$4" || return 1
    ip -n "$1" addr add "$3" dev "$2" && ip -n "$4" addr add "$6" dev "$5" || return 1
    for ns in "$1" "$4"; do ip -n "$ns" link set lo up; done
    ip -n "$1" link set "$2" up && ip -n "$4" link set "$5" up
}
