#!/usr/bin/python3
# A stand-in for KWin's screenshot service on the test's own session bus, answering CaptureArea as the
# case named on the command line says: well, slow, late, never, with lies about the picture, or hugely.
# Prints "ready" once it holds the name, then one line for each call and for what became of its pipe.
# The test's own interface, org.swatchly.Test, switches the case (Use) and counts the calls so far
# (Calls): asked on the caller's connection, it answers after every call sent before it.
# Usage: fake_kwin.py CASE [RRGGBB]
import os
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.kde.KWin"
PATH = "/org/kde/KWin/ScreenShot2"
IFACE = "org.kde.KWin.ScreenShot2"
ARGB32, INDEXED8 = 5, 3  # QImage's format numbers

TEST = "org.swatchly.Test"

case = sys.argv[1]
rgb = int(sys.argv[2] if len(sys.argv) > 2 else "ABCDEF", 16)
# For the case "late": the first call is answered after the caller gave up, in another colour.
LATE_RGB = 0xC81E28


said = threading.Lock()


def say(line):
    # Whole lines, from the writers' threads too.
    with said:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def argb(width, height, colour):
    pixel = (0xFF000000 | colour).to_bytes(4, "little")
    return pixel * (width * height)


def description(width, height, stride, fmt=ARGB32, kind="raw"):
    return dbus.Dictionary(
        {
            "width": dbus.UInt32(width),
            "height": dbus.UInt32(height),
            "stride": dbus.UInt32(stride),
            "format": dbus.UInt32(fmt),
            "type": dbus.String(kind),
        },
        signature="sv",
    )


def write(fd, data, endless=False):
    """Writes the picture from a thread, as KWin does, then says how much went before the pipe ended."""

    def run():
        sent = 0
        try:
            while endless or sent < len(data):
                chunk = data if endless else data[sent:]
                sent += os.write(fd, chunk[: 1 << 16])
        except OSError:
            pass
        os.close(fd)
        say("wrote %d" % sent)

    threading.Thread(target=run, daemon=True).start()


class ScreenShot(dbus.service.Object):
    calls = 0

    @dbus.service.method(IFACE, in_signature="iiuua{sv}h", out_signature="a{sv}",
                         async_callbacks=("reply", "error"))
    def CaptureArea(self, x, y, w, h, options, pipe, reply, error):
        ScreenShot.calls += 1
        n = ScreenShot.calls
        fd = pipe.take()
        say("call %d %d %d %d %d" % (n, x, y, w, h))
        whole = argb(w, h, rgb)
        if case == "well":
            reply(description(w, h, w * 4))
            write(fd, whole)
        elif case == "scale2":
            reply(description(2 * w, 2 * h, 8 * w))
            write(fd, argb(2 * w, 2 * h, rgb))
        elif case == "refused":
            os.close(fd)
            error(dbus.exceptions.DBusException(
                "The process is not authorized to take a screenshot",
                name="org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
        elif case == "never":
            self.kept = getattr(self, "kept", []) + [fd]  # the pipe stays open, the answer never comes
        elif case == "late":
            if n == 1:
                def late():
                    reply(description(w, h, w * 4))
                    write(fd, argb(w, h, LATE_RGB))
                    say("answered late")
                    return False
                GLib.timeout_add(2600, late)
            else:
                reply(description(w, h, w * 4))
                write(fd, whole)
        elif case == "slow":
            # Every answer a second and a half late, as a KWin that is swapping might give it.
            def slow():
                reply(description(w, h, w * 4))
                write(fd, whole)
                return False
            GLib.timeout_add(1500, slow)
        elif case == "endless-after":
            reply(description(w, h, w * 4))
            write(fd, whole, endless=True)
        elif case == "endless-before":
            write(fd, whole, endless=True)
            GLib.timeout_add(500, lambda: reply(description(w, h, w * 4)) and False)
        elif case == "short":
            reply(description(w, h, w * 4))
            write(fd, whole[: len(whole) // 2])
        elif case == "indexed8":
            # One byte a pixel, each 0xAB: read as a grey level it would be 171 171 171.
            reply(description(w, h, w, INDEXED8))
            write(fd, bytes([0xAB]) * (w * h))
        elif case == "width-as-text":
            d = description(w, h, w * 4)
            d["width"] = dbus.String(str(w))
            reply(d)
            write(fd, whole)
        elif case == "short-stride":
            reply(description(w, h, w * 2))
            write(fd, whole)
        elif case == "huge":
            reply(description(1 << 20, 1 << 20, 1 << 22))
            write(fd, whole, endless=True)
        elif case == "not-raw":
            reply(description(w, h, w * 4, kind="png"))
            write(fd, whole)
        elif case == "no-type":
            d = description(w, h, w * 4)
            del d["type"]
            reply(d)
            write(fd, whole)
        elif case == "other-area":
            # A picture of a smaller area than asked, rows and all, as though of another request.
            reply(description(1, 1, 4))
            write(fd, argb(1, 1, rgb))
        else:
            raise SystemExit("unknown case " + case)

    # As KWin 5.27 gives it: the interface's fourth version.
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "Version":
            return dbus.UInt32(4)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(TEST, in_signature="s", out_signature="")
    def Use(self, name):
        global case
        case = str(name)

    @dbus.service.method(TEST, in_signature="", out_signature="u")
    def Calls(self):
        return dbus.UInt32(ScreenShot.calls)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
held = dbus.service.BusName(NAME, bus, do_not_queue=True)
ScreenShot(bus, PATH)
say("ready")
GLib.MainLoop().run()
