#!/usr/bin/python3
# Discovery against an SSDP stack nobody here wrote: GSSDP (libgssdp 1.6,
# through python3-gi).
#   - GSSDP as the device: rimbota-discover --host 127.0.0.1 finds it by
#     unicast, prints it while it is still searching, ends at once with
#     --first, trims the blanks around the names, and takes the name of the
#     embedded device that is the TV, not its root's.
#   - GSSDP as the control point: rimbota-tvsim --ssdp (legacy and wss)
#     announces itself at start and at its end, answers ssdp:all,
#     upnp:rootdevice, its uuid and its type with a DATE, and answers HEAD
#     for its description; rimbota-discover --host finds it too, and
#     --save-tv NAME 127.0.0.1 asks that address itself and saves it. A
#     newer TV's renderer is a root device of its own, which GSSDP finds
#     and --save-tv saves.
# Runs in a network namespace of its own holding only loopback, so nothing
# leaves this machine and no other SSDP listener gets in the way. Skips (77)
# where GSSDP or a private namespace is not to be had.
#   ssdp_peers.py RIMBOTA-DISCOVER RIMBOTA-TVSIM
import email.utils
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.request

SKIP = 77
DISCOVER, TVSIM = sys.argv[1], sys.argv[2]
RCR = "urn:samsung.com:device:RemoteControlReceiver:1"
DIAL_DEVICE = "urn:dial-multiscreen-org:device:dial:1"
DIAL_SERVICE = "urn:dial-multiscreen-org:service:dial:1"
SIM_UUID = "uuid:7e1a0000-0000-4000-8000-72696d626f74"
RENDERER = "urn:schemas-upnp-org:device:MediaRenderer:1"
RENDERING_CONTROL = "urn:schemas-upnp-org:service:RenderingControl:1"
RENDERER_UUID = "uuid:7e1a0000-0000-4000-8000-72696d626f75"

if os.environ.get("RIMBOTA_PRIVATE_NET") != "1":
    env = dict(os.environ, RIMBOTA_PRIVATE_NET="1")
    candidates = ([["unshare", "-n"]] if os.geteuid() == 0 else []) + [["unshare", "-rn"]]
    for cmd in candidates:
        try:
            usable = subprocess.run(cmd + ["true"], capture_output=True).returncode == 0
        except FileNotFoundError:
            break
        if usable:
            os.execvpe(cmd[0], cmd + [sys.executable] + sys.argv, env)
    print("no private network namespace to be had (unshare -n)")
    sys.exit(SKIP)

try:
    import gi
    gi.require_version("GSSDP", "1.6")
    from gi.repository import GLib, GSSDP
except (ImportError, ValueError) as e:
    print(f"GSSDP is not installed (python3-gi, gir1.2-gssdp-1.6): {e}")
    sys.exit(SKIP)

subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def pump(until, seconds):
    """Runs GLib's loop until until() holds or seconds pass."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if until():
            return True
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(0.005)
    return until()


def client():
    return GSSDP.Client.new_full("lo", None, 0, GSSDP.UDAVersion.VERSION_1_0)


# --- GSSDP as the device ----------------------------------------------------
DESCRIPTION = f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <specVersion><major>1</major><minor>0</minor></specVersion>
 <device>
  <deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>
  <friendlyName>Media renderer</friendlyName>
  <modelName>Renderer</modelName>
  <UDN>uuid:0000aaaa-0000-4000-8000-000000000001</UDN>
  <deviceList>
   <device>
    <deviceType>{RCR}</deviceType>
    <friendlyName>
       [TV] Living room
    </friendlyName>
    <modelName>	UE40D5500 </modelName>
    <UDN>uuid:0000aaaa-0000-4000-8000-000000000002</UDN>
   </device>
  </deviceList>
 </device>
</root>
"""


class Description(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = DESCRIPTION.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Description)
threading.Thread(target=web.serve_forever, daemon=True).start()
location = f"http://127.0.0.1:{web.server_address[1]}/description.xml"
device_client = client()
group = GSSDP.ResourceGroup.new(device_client)
group.add_resource_simple(RCR, f"uuid:0000aaaa-0000-4000-8000-000000000002::{RCR}", location)
group.set_available(True)
pump(lambda: False, 0.3)  # its own announcements go by

search = subprocess.Popen([DISCOVER, "--host", "127.0.0.1", "--timeout", "20", "--json"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
lines = []
reader = threading.Thread(target=lambda: lines.append(search.stdout.readline()), daemon=True)
reader.start()
pump(lambda: bool(lines), 10)
check(bool(lines) and search.poll() is None,
      "a GSSDP device is printed while the search goes on")
tv = json.loads(lines[0]) if lines and lines[0] else {}
check(tv.get("address") == "127.0.0.1" and tv.get("protocol") == "legacy",
      f"it is found by unicast on loopback, as legacy: {tv}")
check(tv.get("name") == "[TV] Living room" and tv.get("model") == "UE40D5500",
      "names trimmed, and the embedded TV's own, not the root's")
search.kill()
search.wait()

first = subprocess.Popen([DISCOVER, "--host", "127.0.0.1", "--timeout", "20", "--first"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
pump(lambda: first.poll() is not None, 10)
if first.poll() is None:
    first.kill()
out = first.communicate()[0]
check(first.returncode == 0 and out.count("\n") == 1 and out.startswith("127.0.0.1\t"),
      f"--first ends at the first TV: {first.returncode} {out!r}")
group.set_available(False)
pump(lambda: False, 0.3)
del group, device_client
web.shutdown()


# --- GSSDP as the control point ---------------------------------------------
def watch_simulator(args, device_type, service, renderer):
    name = " ".join(args) or "legacy"
    messages = []  # (kind, headers) with kind "alive", "byebye" or "answer"

    def received(_client, _ip, _port, kind, headers):
        h = {}
        headers.foreach(lambda n, v: h.__setitem__(n.upper(), v))
        # GSSDP's message kinds: 0 a search, 1 an answer, 2 an announcement.
        if int(kind) == 1:
            messages.append(("answer", h))
        elif int(kind) == 2:
            messages.append((h.get("NTS", "").split(":")[-1], h))

    point = client()
    point.connect("message-received", received)
    pump(lambda: False, 0.2)
    sim = subprocess.Popen([TVSIM, "--port", "0", "--ssdp"] + args,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    types = ["upnp:rootdevice", SIM_UUID, device_type] + ([service] if service else [])
    if renderer:
        types += [RENDERER_UUID, RENDERER, RENDERING_CONTROL]

    def of(kind):
        return {h.get("NT") or h.get("ST") for k, h in messages if k == kind}

    pump(lambda: of("alive") >= set(types), 5)
    check(of("alive") == set(types), f"{name}: NOTIFY alive for {sorted(of('alive'))}")
    alive = [h for k, h in messages if k == "alive"]
    check(all(h.get("LOCATION", "").startswith("http://127.0.0.1:") for h in alive),
          f"{name}: the announcements say where the description is")

    seen = {}
    browsers = []
    targets = ["ssdp:all", "upnp:rootdevice", SIM_UUID, device_type] + ([RENDERER] if renderer else [])
    for target in targets:
        b = GSSDP.ResourceBrowser.new(point, target)
        b.set_mx(1)
        b.connect("resource-available",
                  lambda _b, usn, locs, t=target: seen.setdefault(t, (usn, list(locs))))
        b.set_active(True)
        browsers.append(b)
    pump(lambda: len(seen) == len(targets) and of("answer") >= set(types), 6)
    check(len(seen) == len(targets), f"{name}: GSSDP browsers find it for {sorted(seen)}")
    if renderer and RENDERER in seen:
        check(any(loc.startswith("http://127.0.0.1:9197/dmr") for loc in seen[RENDERER][1]),
              f"{name}: its renderer is described at /dmr: {seen[RENDERER]}")
    check(of("answer") >= set(types), f"{name}: ssdp:all is answered for {sorted(of('answer'))}")
    dates = [h.get("DATE") for k, h in messages if k == "answer"]
    fresh = all(d and abs(email.utils.parsedate_to_datetime(d).timestamp() - time.time()) < 120
                for d in dates)
    check(bool(dates) and fresh, f"{name}: each answer has a DATE of now: {dates[:1]}")

    url = alive[0]["LOCATION"] if alive else None
    if not url:
        return
    with urllib.request.urlopen(url, timeout=5) as r:
        body = r.read()
    with urllib.request.urlopen(urllib.request.Request(url, method="HEAD"), timeout=5) as r:
        check(r.status == 200 and r.headers.get("Content-Length") == str(len(body))
              and r.read() == b"", f"{name}: HEAD for the description: its head alone")

    gone = set()
    for b in browsers:
        b.connect("resource-unavailable", lambda _b, usn: gone.add(usn))
    sim.send_signal(signal.SIGTERM)
    sim.wait(timeout=10)
    pump(lambda: of("byebye") >= set(types) and gone, 5)
    check(of("byebye") == set(types), f"{name}: NOTIFY byebye at its end for {sorted(of('byebye'))}")
    check(bool(gone), f"{name}: GSSDP sees it go")
    for b in browsers:
        b.set_active(False)


def found_by_unicast(args, renderer):
    """rimbota-discover --host 127.0.0.1 finds the simulator (with no GSSDP
    socket on 127.0.0.1:1900 to take the search in its place)."""
    sim = subprocess.Popen([TVSIM, "--port", "0", "--ssdp"] + args,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    while "answering SSDP searches" not in (sim.stderr.readline() or "answering SSDP searches"):
        pass
    found = subprocess.run([DISCOVER, "--host", "127.0.0.1", "--first", "--json", "--timeout", "10"],
                           capture_output=True, text=True, timeout=30)
    protocol = '"protocol":"%s"' % (args[-1] if args else "legacy")
    check(found.returncode == 0 and '"address":"127.0.0.1"' in found.stdout and
          protocol in found.stdout,
          f"rimbota-discover --host 127.0.0.1 finds the simulator: {found.stdout.strip()}")
    # --save-tv NAME ADDRESS asks that address itself, as --host does.
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        ini = os.path.join(folder, "Rimbota.ini")
        saved = subprocess.run([DISCOVER, "--settings", ini, "--save-tv", "Den", "127.0.0.1",
                                "--timeout", "10"], capture_output=True, text=True, timeout=30)
        text = open(ini).read() if os.path.exists(ini) else ""
        check(saved.returncode == 0 and "[Samsung_TV Den]" in text and
              "RemoteHost=127.0.0.1" in text and
              ("Renderer=http://127.0.0.1:9197/dmr" in text) == renderer,
              f"rimbota-discover --save-tv Den 127.0.0.1 saves the simulator: "
              f"{saved.returncode} {saved.stderr.strip()} {text!r}")
    sim.terminate()
    sim.wait(timeout=10)


for args, device_type, service, renderer in [
        ([], RCR, None, False), (["--protocol", "wss"], DIAL_DEVICE, DIAL_SERVICE, True)]:
    found_by_unicast(args, renderer)
    watch_simulator(args, device_type, service, renderer)

if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
