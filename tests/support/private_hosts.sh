#!/bin/sh
# Runs a test with a hosts file of its own that knows this machine's name,
# so that what the test (or a program it starts) looks up about this PC is
# answered by the file and no query leaves the machine:
#   private_hosts.sh COMMAND [ARG...]
# The file is bound over /etc/hosts in a mount namespace of the test's own
# (root). Where none can be made, the test runs as it is, and says so when
# the hosts file does not know the name.
set -u
name=$(uname -n)
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    getent -s files hosts "$name" >/dev/null 2>&1 ||
        echo "private_hosts: no private hosts file here; '$name' may be looked up" >&2
    exec "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
    cat /etc/hosts 2>/dev/null
    echo "127.0.1.1 $name"
} >"$work/hosts"
chmod 644 "$work/hosts"
unshare -m --propagation private sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$work/hosts" "$@"
