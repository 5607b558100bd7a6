#!/usr/bin/python3
"""A TV of 2016 and later on 127.0.0.1, played by a WebSocket server that
nobody here wrote (Debian's python3-websockets), for rimbota-send's tests.

    ws_tv.py PORT-FILE [--tls CERT KEY] [--decide MODE] [--token TOKEN]
             [--give-token] [--power STATE] [--renderer]
             [--listen ADDRESS --port PORT] [--mac MAC] [--pause N:SECONDS]
             [--stall SECONDS]

It writes the port it listens on to PORT-FILE, and prints one JSON line per
channel and per command: {"channel": ..., "name": ..., "token": ...} and
{"key": ...} or {"text": ...}. MODE says what the TV does when a channel
opens: allow (the default; a known token is allowed too), deny, timeout,
ask (silent for 1.5 s, then allows), silent (never says anything), garbage
(not JSON), huge (a 16 MiB message), cut (half a frame, then the end),
ms-error (an ms.error event), forbidden (HTTP 403 for the upgrade),
extension and subprotocol (a 101 that names one nobody offered), ping
(pings every 0.3 s; a peer that does not answer within 0.8 s is dropped),
ping-often (a ping every 2 ms, a small receive buffer, a pause of
SECONDS every N keys as --pause N:SECONDS gives it, 500:0.2 by default,
and one line for the channel's keys when it ends; --stall SECONDS stops
the whole TV that long before it reads the first key),
close-after-key (Close 1001 after each channel's first command),
close-then-deny (the same, and every later channel is refused). The
token (--token) is given over TLS only, unless --give-token.

It listens on 127.0.0.1 and a free port, or on --listen and --port (a test
host in a network namespace of the test's own). In standby (--power
standby) it takes no keys (printed with "ignored"); with --mac, a magic
packet for that MAC on UDP 9 of its address turns it on ({"power": "on"}).

With --renderer it is a UPnP MediaRenderer too, on a server of Python's
own (http.server) whose port goes to PORT-FILE.renderer: its description
at /dmr and RenderingControl's GetVolume, SetVolume, GetMute and SetMute at
/dmr/control, each request read by Python's XML parser (InstanceID 0 and
Channel Master, else a SOAP fault) and printed as {"renderer": ACTION, ...}.
"""

import argparse
import asyncio
import base64
import http
import json
import ssl
import sys
import threading
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import websockets


# Apps as the TVs list them: app_type 2 for a deep link, 4 native.
APPS = [{"appId": "3201907018807", "name": "Netflix", "app_type": 2, "icon": "/x.png"},
        {"appId": "111299001912", "name": "YouTube", "app_type": 2},
        {"appId": "org.tizen.browser", "name": "Internet", "app_type": 4}]


def say(obj):
    print(json.dumps(obj), flush=True)


RC = "urn:schemas-upnp-org:service:RenderingControl:1"
DESCRIPTION = ("<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
               "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
               "<friendlyName>[TV] Python</friendlyName><serviceList>"
               "<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
               "<controlURL>/dmr/av</controlURL></service>"
               "<service><serviceType>" + RC + "</serviceType>"
               "<controlURL>dmr/control</controlURL></service>"
               "</serviceList></device></root>")


def start_waking(args):
    """In standby: a magic packet for its MAC (UDP 9) turns the TV on."""
    import socket
    mac = bytes.fromhex(args.mac.replace(":", "").replace("-", ""))
    magic = b"\xff" * 6 + mac * 16
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    udp.bind(("", 9))

    def wait():
        while args.power == "standby":
            data, peer = udp.recvfrom(1024)
            if magic in data:
                args.power = "on"
                say({"peer": peer[0], "power": "on"})

    threading.Thread(target=wait, daemon=True).start()


def start_renderer(port_file):
    """A MediaRenderer's RenderingControl on Python's own HTTP server."""
    state = {"volume": 7, "mute": False}

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/xml; charset=\"utf-8\"")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/dmr":
                self.answer(200, DESCRIPTION)
            else:
                self.answer(404, "")

        def do_POST(self):
            action = self.headers.get("SOAPACTION", "").strip('"')
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            service, _, name = action.partition("#")
            try:
                envelope = ET.fromstring(body)
                call = envelope.find("{http://schemas.xmlsoap.org/soap/envelope/}Body")[0]
                args = {child.tag.split("}")[-1]: child.text for child in call}
                good = (self.path == "/dmr/control" and service == RC and
                        call.tag == "{%s}%s" % (RC, name) and args.get("InstanceID") == "0")
                if name in ("GetVolume", "SetVolume", "GetMute", "SetMute"):
                    good = good and args.get("Channel") == "Master"
            except (ET.ParseError, IndexError, TypeError):
                good = False
            out = ""
            if good and name == "GetVolume":
                out = "<CurrentVolume>%d</CurrentVolume>" % state["volume"]
            elif good and name == "GetMute":
                out = "<CurrentMute>%d</CurrentMute>" % state["mute"]
            elif good and name == "SetVolume" and (args.get("DesiredVolume") or "").isdigit():
                state["volume"] = int(args["DesiredVolume"])
            elif good and name == "SetMute" and args.get("DesiredMute") in ("0", "1"):
                state["mute"] = args["DesiredMute"] == "1"
            else:
                say({"renderer": name, "refused": body.decode(errors="replace")})
                self.answer(500, "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<s:Body><s:Fault><faultcode>s:Client</faultcode>"
                            "<faultstring>UPnPError</faultstring></s:Fault></s:Body></s:Envelope>")
                return
            say({"renderer": name, "volume": state["volume"], "mute": state["mute"]})
            self.answer(200, "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                        "<u:%sResponse xmlns:u=\"%s\">%s</u:%sResponse></s:Body></s:Envelope>"
                        % (name, RC, out, name))

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(port_file + ".tmp", port_file)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--decide", default="allow")
    parser.add_argument("--pause", default="500:0.2")
    parser.add_argument("--stall", type=float, default=0)
    parser.add_argument("--token", default="tok-1234")
    parser.add_argument("--give-token", action="store_true")
    parser.add_argument("--power", default="on")
    parser.add_argument("--renderer", action="store_true")
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mac")
    args = parser.parse_args()
    if args.power == "standby" and args.mac:
        start_waking(args)
    if args.renderer:
        start_renderer(args.port_file + ".renderer")
    # The token as the TV gives it: escapes for what a shell cannot pass.
    given_token = args.token.encode().decode("unicode_escape")
    channels = 0

    async def channel(ws, path):
        nonlocal channels
        channels += 1
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        name = base64.b64decode(query.get("name", [""])[0]).decode("utf-8", "replace")
        token = query.get("token", [None])[0]
        say({"channel": urllib.parse.urlsplit(path).path, "name": name, "token": token})
        mode = args.decide
        if mode == "deny" or (mode == "close-then-deny" and channels > 1):
            await ws.send(json.dumps({"event": "ms.channel.unauthorized"}))
            return
        if mode == "ms-error":
            await ws.send(json.dumps({"event": "ms.error", "data": {"message": "No Authorized"}}))
            await asyncio.sleep(5)
            return
        if mode == "timeout":
            await ws.send(json.dumps({"event": "ms.channel.timeOut"}))
            return
        if mode == "silent":
            await asyncio.sleep(60)
            return
        if mode == "garbage":
            await ws.send("<html>not json</html>")
            await asyncio.sleep(5)
            return
        if mode == "huge":
            await ws.send("x" * (16 << 20))
            await asyncio.sleep(5)
            return
        if mode == "cut":
            ws.transport.write(b"\x81\x7e\x01\x00{\"event\":")
            await asyncio.sleep(0.2)
            ws.transport.close()
            return
        if mode == "ask" and token != args.token:
            await asyncio.sleep(1.5)
        await ws.send(json.dumps({"event": "ms.channel.clientConnect", "data": {}}))
        data = {"id": "x", "clients": []}
        if args.tls or args.give_token:
            data["token"] = given_token
        await ws.send(json.dumps({"event": "ms.channel.connect", "data": data}))
        if mode == "ping-often":
            # Keys come faster than lines could be read: one line for them
            # all when the channel ends, and how it ended.
            keys = []
            every, pause = args.pause.split(":")
            if args.stall:
                # The whole TV stops, before it reads a key: what the peer
                # sends fills the socket's buffers and stays there.
                import time
                time.sleep(args.stall)
            try:
                async for message in ws:
                    keys.append(json.loads(message).get("params", {}).get("DataOfCmd"))
                    if len(keys) % int(every) == 0:
                        # Now and then it stops reading a while: the peer's
                        # socket fills, and its pongs wait beside its keys.
                        await asyncio.sleep(float(pause))
                ended = "closed"
            except websockets.ConnectionClosed as e:
                ended = str(e)
            say({"keys": keys, "on": channels, "ended": ended})
            return
        async for message in ws:
            body = json.loads(message)
            params = body.get("params", {})
            if body.get("method") == "ms.channel.emit":
                event = params.get("event")
                if event == "ed.installedApp.get":
                    # As the TVs answer: the apps in data.data, app_type a number,
                    # other remotes' events before it.
                    await ws.send(json.dumps({"event": "ms.channel.clientConnect", "data": {}}))
                    await ws.send(json.dumps({"event": "ed.installedApp.get", "from": "host",
                                              "data": {"data": APPS}}))
                    say({"apps": "asked"})
                elif event == "ed.apps.launch":
                    data = params.get("data", {})
                    say({"launch": data.get("appId"), "action_type": data.get("action_type"),
                         "metaTag": data.get("metaTag")})
                continue
            if params.get("TypeOfRemote") == "SendRemoteKey" and args.power == "standby":
                say({"key": params.get("DataOfCmd"), "ignored": "standby"})
            elif params.get("TypeOfRemote") == "SendRemoteKey":
                say({"key": params.get("DataOfCmd"), "cmd": params.get("Cmd"), "on": channels})
            elif params.get("TypeOfRemote") == "SendInputString":
                say({"text": base64.b64decode(params.get("Cmd", "")).decode("utf-8", "replace")})
            if mode in ("close-after-key", "close-then-deny"):
                await ws.close(1001, "going away")
                return

    async def upgrade(path, headers):
        if args.decide == "forbidden":
            return http.HTTPStatus.FORBIDDEN, [], b"not for you\n"
        if path == "/api/v2/":
            # What a TV says of itself, its power state with it.
            device = {"name": "[TV] Python", "modelName": "QE55Q80", "PowerState": args.power,
                      "TokenAuthSupport": "true" if args.tls else "false"}
            return (http.HTTPStatus.OK, [("Content-Type", "application/json")],
                    json.dumps({"device": device, "name": "[TV] Python"}).encode())
        return None

    extra = []
    if args.decide == "extension":
        extra = [("Sec-WebSocket-Extensions", "x-unasked")]
    elif args.decide == "subprotocol":
        extra = [("Sec-WebSocket-Protocol", "x-chat")]
    pings = {}
    if args.decide == "ping":
        # A ping every 0.3 s; a peer silent for 0.8 s after one is dropped
        # (room for a loaded machine, well under the 1.2 s between keys).
        pings = {"ping_interval": 0.3, "ping_timeout": 0.8}
    elif args.decide == "ping-often":
        # A ping every 2 ms, while keys come as fast as they are sent.
        pings = {"ping_interval": 0.002, "ping_timeout": 10}

    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    where = {"host": args.listen, "port": args.port}
    if args.decide == "ping-often":
        # A small receive buffer, which a stream of keys fills at once.
        import socket
        listening = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listening.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        listening.bind((args.listen, args.port))
        where = {"sock": listening}
    server = await websockets.serve(channel, ssl=context, max_size=1 << 20,
                                    process_request=upgrade, extra_headers=extra, **where, **pings)
    port = server.sockets[0].getsockname()[1]
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(port))
    import os
    os.rename(args.port_file + ".tmp", args.port_file)
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
