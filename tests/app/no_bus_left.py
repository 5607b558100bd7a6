#!/usr/bin/python3
# Where the session has no message bus, the remote starts none: before, Qt's
# D-Bus use had libdbus autolaunch a dbus-daemon that stayed after the remote
# ended. This runs the remote on an Xvfb of its own with no bus named and an
# empty runtime folder, as a child subreaper, so that anything the remote
# leaves behind becomes a child here; after the remote ends, only Xvfb may be.
#   no_bus_left.py RIMBOTA
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

remote = sys.argv[1]
if not shutil.which("Xvfb"):
    print("needs Xvfb")
    sys.exit(77)
PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

work = tempfile.mkdtemp()
runtime = os.path.join(work, "runtime")
os.mkdir(runtime, 0o700)
# A copy of the remote with its own settings beside it, naming loopback.
shutil.copy(remote, os.path.join(work, "rimbota"))
with open(os.path.join(work, "Rimbota.ini"), "w", newline="") as f:
    f.write("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=9\r\n")

read, write = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
os.close(write)
display = os.read(read, 64).decode().strip()
env = {k: v for k, v in os.environ.items()
       if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
env.update(DISPLAY=":" + display, XDG_RUNTIME_DIR=runtime, HOME=work)
proc = subprocess.Popen([os.path.join(work, "rimbota")], env=env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, text=True)
time.sleep(3)  # up, with its tray icon and accessibility asked for
proc.send_signal(signal.SIGTERM)
try:
    proc.wait(timeout=15)
except subprocess.TimeoutExpired:
    proc.kill()
    proc.wait()
time.sleep(0.5)


def children():
    out = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if int(fields[1]) == os.getpid() and fields[0] != "Z" and int(pid) != xvfb.pid:
            out.append(f"{pid} {cmd}")
    return out


left = children()
for line in left:
    os.kill(int(line.split()[0]), signal.SIGKILL)
xvfb.terminate()
xvfb.wait()
shutil.rmtree(work, ignore_errors=True)
print("remote ended with", proc.returncode)
if left:
    print("left behind:", *left, sep="\n  ")
    sys.exit(1)
print("nothing left behind")
