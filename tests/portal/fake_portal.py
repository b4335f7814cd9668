"""A desktop portal of the tests' own, on the session bus the test started: it takes the portal's name
and answers Screenshot and ScreenCast as the test's case says, well or not at all, late or wrongly.

Usage: fake_portal.py LOG [KEY=VALUE...]; the same KEY=VALUE lines on stdin change the case as it runs.
  shot=png:RRGGBB:WxH:PATH  answer with a PNG of one colour, written to PATH at each request
  shot=uri:URI              answer with this uri (a file the test made)
  shot=never                reply to the call, never answer the request
  shot=silent               never reply to the call at all
  shot=decline | shot=fail  response 1 or 2
  cast=none                 no ScreenCast (version 0)
  cast=token:TEXT           a well-formed start with this restore token (TEXT=huge: 8 MB of it)
  cast=<malformed>          a start whose streams are short-struct, string-struct, bad-position,
                            short-position, array-of-arrays or pairs
  cast=never | cast=silent  as for shot, at CreateSession
  cast=decline              response 1 at Start
  cast=pending              Start taken and never answered, as while the desktop asks the user
  cast=closed               a well-formed start, then the session's Closed, as when the user stops
                            sharing
  props=silent              never reply to a question of what it offers (a portal hung at start)
Each call is logged as one line to LOG ("Screenshot", "CreateSession", "Start", "Close", ...); "ready"
once the name is taken.
"""
import os
import struct
import sys
import zlib

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REQUEST = "org.freedesktop.portal.Request"

log = open(sys.argv[1], "a", buffering=1)
case = {"shot": "never", "cast": "none", "props": "ok"}


def take(line):
    key, _, value = line.strip().partition("=")
    if key:
        case[key] = value


for arg in sys.argv[2:]:
    take(arg)


def note(text):
    log.write(text + "\n")
    log.flush()


def png(path, rgb, width, height):
    row = b"\0" + bytes(rgb) * width
    raw = zlib.compress(row * height)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path + ".part", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", raw) + chunk(b"IEND", b""))
    os.rename(path + ".part", path)


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        note("Close")

    def answer(self, code, results):
        # As the real portal does: the call's reply first, the answer after it.
        GLib.timeout_add(20, lambda: (self.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv")),
                                      self.remove_from_connection(), False)[-1])


def streams(kind):
    def props(position=dbus.Struct((dbus.Int32(0), dbus.Int32(0)), signature="ii")):
        return dbus.Dictionary({"position": position,
                                "size": dbus.Struct((dbus.Int32(64), dbus.Int32(48)), signature="ii")},
                               signature="sv")
    good = dbus.Struct((dbus.UInt32(42), props()), signature="ua{sv}")
    return {
        "good": dbus.Array([good], signature="(ua{sv})"),
        "short-struct": dbus.Array([dbus.Struct((dbus.UInt32(42),), signature="u")], signature="(u)"),
        "string-struct": dbus.Array([dbus.Struct(("42", props()), signature="sa{sv}")], signature="(sa{sv})"),
        "bad-position": dbus.Array([dbus.Struct((dbus.UInt32(42), props(dbus.Struct(("a", "b"), signature="ss"))),
                                                signature="ua{sv}")], signature="(ua{sv})"),
        "short-position": dbus.Array([dbus.Struct((dbus.UInt32(42), props(dbus.Struct((dbus.Int32(1),), signature="i"))),
                                                  signature="ua{sv}")], signature="(ua{sv})"),
        "array-of-arrays": dbus.Array([dbus.Array([good], signature="(ua{sv})")], signature="a(ua{sv})"),
        "pairs": dbus.Array([dbus.Struct(("a", "b"), signature="ss")], signature="(ss)"),
    }[kind]


class Session(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        note("Closed")


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = set()

    def request(self, sender, options):
        name = sender[1:].replace(".", "_")
        return Request(self.bus, "/org/freedesktop/portal/desktop/request/%s/%s" % (name, options["handle_token"]))

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v",
                         async_callbacks=("ok", "err"))
    def Get(self, interface, name, ok, err):
        note("Get %s %s" % (interface, name))
        if case["props"] == "silent":
            return
        try:
            ok(self.property(interface, name))
        except dbus.exceptions.DBusException as e:
            err(e)

    def property(self, interface, name):
        if interface == "org.freedesktop.portal.Screenshot" and name == "version":
            return dbus.UInt32(2)
        if interface == "org.freedesktop.portal.ScreenCast" and case["cast"] != "none":
            if name == "version":
                return dbus.UInt32(4)
            if name == "AvailableCursorModes":
                return dbus.UInt32(7)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    def serve(self, what, mode, sender, options, ok, answer):
        note(what)
        if mode == "silent":
            return  # no reply, ever
        request = self.request(sender, options)
        ok(dbus.ObjectPath(request.path))
        if mode == "never":
            return
        if mode == "decline":
            request.answer(1, {})
        elif mode == "fail":
            request.answer(2, {})
        else:
            request.answer(*answer())

    @dbus.service.method("org.freedesktop.portal.Screenshot", in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Screenshot(self, parent, options, sender, ok, err):
        mode = case["shot"]

        def answer():
            if mode.startswith("png:"):
                _, colour, size, path = mode.split(":", 3)
                width, height = (int(n) for n in size.split("x"))
                png(path, bytes.fromhex(colour), width, height)
                return 0, {"uri": "file://" + path}
            return 0, {"uri": mode[len("uri:"):]}
        self.serve("Screenshot", mode.split(":")[0], sender, options, ok, answer)

    @dbus.service.method("org.freedesktop.portal.ScreenCast", in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def CreateSession(self, options, sender, ok, err):
        # Named by the caller's token, as the portal names them; a name still held is refused, as the
        # portal refuses it while it closes that session.
        session = dbus.ObjectPath("/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options.get("session_handle_token", "t")))
        if session in self.sessions:
            note("CreateSession refused: %s is held" % session)
            err(dbus.exceptions.DBusException("an object is already exported at " + session,
                                              name="org.freedesktop.DBus.Error.Failed"))
            return
        self.sessions.add(session)
        mode = case["cast"] if case["cast"] in ("never", "silent") else "ok"
        self.serve("CreateSession", mode, sender, options, ok, lambda: (0, {"session_handle": session}))

    @dbus.service.method("org.freedesktop.portal.ScreenCast", in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def SelectSources(self, session, options, sender, ok, err):
        if "restore_token" in options:
            note("SelectSources restore_token=" + options["restore_token"])
        self.serve("SelectSources", "ok", sender, options, ok, lambda: (0, {}))

    @dbus.service.method("org.freedesktop.portal.ScreenCast", in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def Start(self, session, parent, options, sender, ok, err):
        mode = case["cast"]

        def answer():
            if mode == "closed":
                GLib.idle_add(lambda: Session(self.bus, session).Closed({}) and False)
                return 0, {"streams": streams("good")}
            if mode.startswith("token:"):
                token = mode[len("token:"):]
                if token == "huge":
                    token = "t" * (8 << 20)
                return 0, {"streams": streams("good"), "restore_token": token}
            return 0, {"streams": streams(mode)}
        self.serve("Start", {"decline": "decline", "pending": "never"}.get(mode, "ok"), sender, options, ok, answer)

    @dbus.service.method("org.freedesktop.portal.ScreenCast", in_signature="oa{sv}", out_signature="h")
    def OpenPipeWireRemote(self, session, options):
        note("OpenPipeWireRemote")
        raise dbus.exceptions.DBusException("no PipeWire here", name="org.freedesktop.DBus.Error.Failed")


def stdin(source, condition):
    line = sys.stdin.readline()
    if not line:
        return False
    take(line)
    note("case " + line.strip())
    return True


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus)
name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, stdin)
note("ready")
GLib.MainLoop().run()
