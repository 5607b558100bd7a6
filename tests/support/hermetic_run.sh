#!/usr/bin/env bash
# Runs the suite where it would be most tempted to reach outside: the well-known
# TV ports are taken on 127.0.0.1 (TCP 8001, 8002, 55000; UDP 1900), this
# machine's name is one no hosts file knows, and the resolver is a recorder on
# 127.0.0.1:53 that answers nothing. Fails when any query reached it. Root.
#   hermetic_run.sh BUILD_DIR [CTEST_ARG...]
set -u
build=${1:?build folder}
shift
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root (a namespace of its own)"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/inner.sh" <<'INNER'
set -u
work=$1; build=$2; shift 2
hostname rimbota-unknown-host
echo "nameserver 127.0.0.1" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
python3 - "$work/queries" <<'PY' &
import socket, sys, threading, select
out = open(sys.argv[1], "a", buffering=1)
socks = []
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("127.0.0.1", 53)); socks.append(u)
t = socket.socket(); t.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); t.bind(("127.0.0.1", 53)); t.listen(); socks.append(t)
listeners = []
for port in (8001, 8002, 55000):
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port)); s.listen(); listeners.append(s)
ssdp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); ssdp.bind(("0.0.0.0", 1900))
peers = []  # someone else's service: takes what comes and says nothing
while True:
    r, _, _ = select.select(socks + listeners + [ssdp] + peers, [], [])
    for s in r:
        try:
            if s is u:
                data, peer = u.recvfrom(4096); out.write("udp %d bytes from %s\n" % (len(data), peer))
            elif s is t:
                c, peer = t.accept(); out.write("tcp from %s\n" % (peer,)); c.close()
            elif s in listeners:
                peers.append(s.accept()[0])
            elif s is ssdp:
                ssdp.recvfrom(4096)
            elif not s.recv(4096):
                peers.remove(s); s.close()
        except OSError:
            if s in peers:
                peers.remove(s); s.close()
PY
recorder=$!
sleep 1
kill -0 $recorder || { echo "the recorder did not start"; exit 1; }
ctest --test-dir "$build" "$@"
status=$?
kill $recorder || { echo "FAIL: the recorder ended during the run"; exit 1; }
exit $status
INNER
: >"$work/queries"
unshare -u -m --propagation private bash "$work/inner.sh" "$work" "$build" "$@"
status=$?
if [ -s "$work/queries" ]; then
    echo "FAIL: queries reached the resolver:"
    cat "$work/queries"
    exit 1
fi
exit $status
