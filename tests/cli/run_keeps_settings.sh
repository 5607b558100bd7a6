#!/usr/bin/env bash
# scripts/run changes only what it must of the settings file: the address
# and port of [Samsung_TV], after keeping the file as it was in
# Rimbota.ini.bak; it starts the simulator in the file's protocol. Runs it on
# programs already built (no install, no build), with no display.
#   run_keeps_settings.sh SOURCE-ROOT BIN-FOLDER
set -euo pipefail
root=$1
built=$2
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill $holder 2>/dev/null; rm -rf "$work"' EXIT
source "$root/tests/support/steps.sh"
py=$(command -v /usr/bin/python3 || command -v python3)

mkdir "$work/bin"
for p in rimbota-send librimbota-ws.so librimbota-ws-plain.so rimbota-tvsim; do
    [ -e "$built/$p" ] && ln -s "$built/$p" "$work/bin/$p"
done
ini=$work/bin/Rimbota.ini
watch_log "$work/tvsim.log" "$work/tvsim.log.err" "$ini"
run() {
    step env -u DISPLAY -u WAYLAND_DISPLAY RIMBOTA_RUN_NO_BUILD=1 RIMBOTA_BUILD_DIR="$work" \
        bash "$root/scripts/run"
}

# A port someone else holds: the simulator takes a free one, and the file
# follows it in that one line.
"$py" -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
time.sleep(120)
' >"$work/holder" &
holder=$!
wait_for_line "$work/holder" '^[0-9]+$' 10 $holder
taken=$(whole_lines "$work/holder")
printf '; mine\r\n[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=%s\r\nProtocol=ws\r\nMac=7e:1a:00:00:00:01\r\n[Samsung_TV Den]\r\nRemoteHost=127.0.0.2\r\n[Remote_PC]\r\nRemoteName=Den PC\r\n[Rimbota]\r\nTv=Den\r\n' "$taken" >"$ini"
cp "$ini" "$work/before"
run
[ $status = 0 ] || fail "scripts/run with the port taken"
cmp -s "$work/before" "$ini.bak" || fail "the old file was not kept whole in Rimbota.ini.bak"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\) (ws).*/\1/p' "$work/tvsim.log.err" | head -n 1)
[ -n "$port" ] && [ "$port" != "$taken" ] || fail "the simulator is not a ws TV on a free port"
sed "s/^RemotePort=$taken\r\$/RemotePort=$port\r/" "$work/before" >"$work/expected"
cmp -s "$work/expected" "$ini" || fail "more than the port changed: $(diff <(tr -d '\r' <"$work/expected") <(tr -d '\r' <"$ini"))"
grep -q '"key":"KEY_POWEROFF"' "$work/tvsim.log" || fail "the key did not reach the simulator"

# A file that names another TV: its address alone is changed; a file that
# already names the simulator is left as it is, with no copy made.
printf '[Remote_PC]\r\nRemoteName=Den PC\r\n[Samsung_TV]\r\nRemoteHost=192.168.1.33\r\nModel=UE40D5500\r\n' >"$ini"
rm -f "$ini.bak"
run
[ $status = 0 ] || fail "scripts/run with another TV"
# (55000, or a free port where something here holds 55000)
[ "$(tr -d '\r' <"$ini" | sed 's/^RemotePort=[0-9]*$/RemotePort=P/')" = \
    $'[Remote_PC]\nRemoteName=Den PC\n[Samsung_TV]\nRemoteHost=127.0.0.1\nModel=UE40D5500\nRemotePort=P' ] ||
    fail "another TV's file: $(cat -A "$ini")"
grep -q '^RemoteHost=192.168.1.33' <(tr -d '\r' <"$ini.bak") || fail "the other TV's file was not kept"
cp "$ini" "$work/second"
rm "$ini.bak"
run
[ $status = 0 ] || fail "scripts/run a second time"
if grep -q "^Port [0-9]* is taken" <<<"$out"; then
    # The free port the first run took was taken meanwhile (the system hands
    # its range out as client ports, and other tests run beside this one):
    # the simulator follows to another, and the file in that line alone.
    new=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/tvsim.log.err" | head -n 1)
    sed "s/^RemotePort=[0-9]*\r\$/RemotePort=$new\r/" "$work/second" >"$work/expected"
    cmp -s "$work/expected" "$ini" || fail "more than the port changed a second time"
else
    cmp -s "$work/second" "$ini" || fail "a file that names the simulator was changed"
    [ ! -e "$ini.bak" ] || fail "a copy was made of a file that did not change"
fi
echo "scripts/run keeps the settings file"
