#!/usr/bin/python3
# The tray menu on a StatusNotifierItem host: xfce4-panel 4.18 with its
# systray plugin, on an Xvfb and a session bus of this test's own. Such a
# host never tells the program of a right click; it asks the item for its
# menu over D-Bus (com.canonical.dbusmenu) and shows it itself. Before, the
# remote's item had none ("/NO_DBUSMENU"), so a right click did nothing.
# Then a menu item is clicked through the host's own D-Bus call, as the
# panel does: "Hide Rimbota" hides the remote.
# Skips (77) without Xvfb, dbus-run-session or xfce4-panel.
#   sni_tray.py RIMBOTA
import os
import shutil
import subprocess
import sys
import tempfile
import time

remote = sys.argv[1]
for tool in ("Xvfb", "dbus-run-session", "xfce4-panel"):
    if not shutil.which(tool):
        print(f"needs {tool} (scripts/test installs it)")
        sys.exit(77)

if os.environ.get("RIMBOTA_SNI_SESSION") != "1":
    # A bus of its own; the panel's settings service is started by it, so
    # where the settings are must be known before it starts.
    work = tempfile.mkdtemp()
    channel = os.path.join(work, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(channel)
    with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
        f.write("""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
""")
    env = dict(os.environ, RIMBOTA_SNI_SESSION="1", RIMBOTA_SNI_WORK=work,
               XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=work)
    for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                 "SESSION_MANAGER"):
        env.pop(name, None)
    status = subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env,
                            stderr=subprocess.DEVNULL if os.environ.get("VERBOSE") is None
                            else None).returncode
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)

from gi.repository import Gio, GLib  # noqa: E402

work = os.environ["RIMBOTA_SNI_WORK"]
children = []
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(dest, path, interface, method, args=None, reply=None):
    try:
        return bus.call_sync(dest, path, interface, method, args,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()
    except GLib.Error as e:
        return ("error", e.message)


def prop(dest, path, interface, name):
    got = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
               GLib.Variant("(ss)", (interface, name)), "(v)")
    return None if got and got[0] == "error" else got[0]


try:
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    children.append(xvfb)
    os.close(write)
    os.environ["DISPLAY"] = ":" + os.read(read, 64).decode().strip()
    children.append(subprocess.Popen(["xfce4-panel", "--disable-wm-check"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    watcher = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
               "org.kde.StatusNotifierWatcher")
    host = until(lambda: prop(*watcher, "IsStatusNotifierHostRegistered"), 30)
    if not host:
        print("xfce4-panel registered no StatusNotifierItem host")
        sys.exit(77)

    shutil.copy(remote, os.path.join(work, "rimbota"))
    with open(os.path.join(work, "Rimbota.ini"), "w", newline="") as f:
        f.write("[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\nRemotePort=9\r\n")
    children.append(subprocess.Popen([os.path.join(work, "rimbota")], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    items = until(lambda: prop(*watcher, "RegisteredStatusNotifierItems"), 20)
    check(bool(items), f"the remote's icon is an item of the panel: {items}")
    if not items:
        sys.exit(1)
    # "SERVICE/PATH" or "SERVICE" (then at /StatusNotifierItem).
    service, _, path = items[0].partition("/")
    path = "/" + path if path else "/StatusNotifierItem"
    menu = prop(service, path, "org.kde.StatusNotifierItem", "Menu")
    check(menu not in (None, "/NO_DBUSMENU"), f"the item names its menu: {menu}")

    def layout():
        got = call(service, menu, "com.canonical.dbusmenu", "GetLayout",
                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return None if got and got[0] == "error" else got

    got = until(layout, 5)
    entries = {}
    if got:
        for child in got[1][2]:
            ident, properties, _ = child
            if properties.get("label"):
                entries[properties["label"].replace("&", "")] = ident
    check({"Show Rimbota", "Hide Rimbota", "Options", "Close Rimbota"} <= set(entries),
          f"the panel gets the tray menu: {sorted(entries)}")

    def remote_shown():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "rimbota"],
                             capture_output=True, text=True).stdout.split()
        return bool(out)

    if "Hide Rimbota" in entries and shutil.which("xdotool"):
        shown = until(remote_shown, 10)
        call(service, menu, "com.canonical.dbusmenu", "AboutToShow",
             GLib.Variant("(i)", (0,)), "(b)")
        call(service, menu, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (entries["Hide Rimbota"], "clicked",
                                     GLib.Variant("i", 0), int(time.time()))))
        hidden = until(lambda: not remote_shown(), 10)
        check(shown and hidden, "\"Hide Rimbota\", clicked in the panel's menu, hides it")
finally:
    for p in reversed(children):
        p.terminate()
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()

sys.exit(1 if failures else 0)
