"""The installed program as a screen reader meets it, through AT-SPI on a real X server: the readout read
after a pick, a nudge and a refresh, one event for each change of the colour, and every glyph and face
of the About panel found by its name and pressed by its action, each doing what its click does.

Usage: python3 test_atspi.py BUILD_DIR [TEST...]   (the system's python3, which has pyatspi)"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session as S  # noqa: E402
from session import Failure, wait_for  # noqa: E402


class Reader:
    """What a screen reader holds: the program's accessible tree, and the events it listens to."""

    def __init__(self, s):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.events = []
        self.listener = lambda e: self.events.append((e.source.name, e.source.description))
        pyatspi.Registry.registerEventListener(self.listener, "object:property-change:accessible-description")
        desktop = pyatspi.Registry.getDesktop(0)
        self.app = wait_for("the program on the AT-SPI bus", lambda: next(
            (a for a in desktop if a is not None and a.name == "swatchly" and a.get_process_id() == s.app.pid), None),
            seconds=S.START_WAIT, pump=self.pump)

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self.listener, "object:property-change:accessible-description")

    def pump(self):
        while self.context.iteration(False):
            pass

    def all(self):
        found = []

        def walk(o):
            for c in o:
                if c is not None:
                    found.append(c)
                    walk(c)
        walk(self.app)
        return found

    def find(self, name, role=None):
        """The object of that name (and role), or None."""
        for o in self.all():
            if o.name == name and (role is None or o.getRoleName() == role):
                return o
        return None

    def get(self, name, role=None):
        return wait_for("an object named %r" % name, lambda: self.find(name, role), pump=self.pump)

    def showing(self, o):
        return o.getState().contains(self.pyatspi.STATE_SHOWING)

    def text(self, name):
        o = self.find(name, "text")
        return o.queryText().getText(0, -1) if o is not None and self.showing(o) else None

    def press(self, name):
        o = self.get(name, "push button")
        action = o.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise Failure("%r offers no press: %s" % (name, names))
        action.doAction(names.index("Press"))

    def centre(self, name):
        e = self.get(name).queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return e.x + e.width // 2, e.y + e.height // 2

    def extents(self, name):
        e = self.get(name).queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def readout(self):
        return tuple(self.text(n) for n in ("Red", "Green", "Blue"))


SWATCH = "Click and Hold Me to find a Color"


def pick(s, reader, x, y):
    """A pick with the mouse, from the swatch to (x, y)."""
    sx, sy = reader.centre(SWATCH)
    s.xdotool("mousemove", str(sx), str(sy), "mousedown", "1")
    s.xdotool("mousemove", "600", "100")
    s.xdotool("mousemove", str(x), str(y))
    want = tuple(str(v) for v in S.named(x, y))
    wait_for("the readout to follow the pick to %d,%d" % (x, y), lambda: reader.readout() == want, pump=reader.pump)
    s.xdotool("mouseup", "1")


def spoken(rgb):
    return "red %d, green %d, blue %d" % rgb


def test_readout(s):
    """The fields, named, read the colour after a pick, a nudge and a refresh, and the swatch says each
    change once."""
    S.show_named_picture(s)
    s.start_program()
    reader = Reader(s)
    try:
        pick(s, reader, 300, 200)
        swatch = reader.get(SWATCH)
        wait_for("the swatch to say the picked colour", lambda: swatch.description == spoken(S.named(300, 200)),
                 pump=reader.pump)
        wait_for("the pick's own events", lambda: (SWATCH, spoken(S.named(300, 200))) in reader.events,
                 pump=reader.pump)

        del reader.events[:]
        s.xdotool("key", "Right")
        wait_for("the nudge to reach the readout", lambda: reader.readout() == ("45", "200", "68"), pump=reader.pump)
        wait_for("the nudge's event", lambda: reader.events, pump=reader.pump)
        # The refresh of a screen that changed under the point: one event more, and none for the ticks
        # that read the same colour before and after it.
        S.show_solid(s, (10, 20, 30))
        wait_for("the refresh to read the new screen", lambda: reader.readout() == ("10", "20", "30"),
                 pump=reader.pump)
        wait_for("the refresh's event", lambda: len(reader.events) >= 2, pump=reader.pump)
        S.show_solid(s, (10, 20, 31))
        wait_for("the next refresh", lambda: reader.readout() == ("10", "20", "31"), pump=reader.pump)
        wait_for("the next refresh's event", lambda: len(reader.events) >= 3, pump=reader.pump)
        reader.pump()
        want = [(SWATCH, spoken(S.named(301, 200))), (SWATCH, spoken((10, 20, 30))), (SWATCH, spoken((10, 20, 31)))]
        if reader.events != want:
            raise Failure("the changes said %s, not once each %s" % (reader.events, want))
    finally:
        reader.close()


def test_glyphs(s):
    """Each glyph and face, found by the words of its tooltip, pressed by its action."""
    S.show_named_picture(s)
    s.start_program()
    reader = Reader(s)
    try:
        pick(s, reader, 300, 200)
        code = "#2CC844"

        reader.press("HEX Mode")
        wait_for("the code's field", lambda: reader.text("Colour code") == code, pump=reader.pump)
        reader.get("RGB Mode", "push button")
        for hidden in ("Green", "Blue"):
            if reader.showing(reader.get(hidden)):
                raise Failure("the %s field still shows under the code" % hidden)

        reader.press("Copy To Clipboard")
        wait_for("the copy on the clipboard", lambda: s.clipboard() == code)

        width = s.geometry()[2]
        reader.press("Hide Zoom Window")
        wait_for("the compact window", lambda: s.geometry()[2] * 2 == width)
        reader.get("Show Zoom Window", "push button")
        for clipped in ("Zoom In", "Zoom Out", "About Swatchly..."):
            if reader.showing(reader.get(clipped)):
                raise Failure("%r is said to show in the compact window" % clipped)
        reader.press("Show Zoom Window")
        wait_for("the window with the zoom view", lambda: s.geometry()[2] == width)

        # The view's middle row starts ZFact pixels left of the point (10 at first).
        vx, vy, vw, vh = wait_for("the zoom view showing", lambda: reader.showing(reader.get("About Swatchly..."))
                                  and reader.extents("About Swatchly..."), pump=reader.pump)

        def view_starts_at(x):
            return s.pixel(vx + 1, vy + vh // 2) == S.named(x, 200)
        wait_for("the view round the point", lambda: view_starts_at(290))
        reader.press("Zoom In")
        wait_for("the view zoomed in", lambda: view_starts_at(295))
        reader.press("Zoom Out")
        wait_for("the view zoomed out again", lambda: view_starts_at(290))

        reader.press("About Swatchly...")
        panel = reader.get("About " + "Swatchly", "dialog")
        wait_for("the About panel", lambda: reader.showing(panel), pump=reader.pump)
        if "(c)" not in panel.description:
            raise Failure("the panel does not say what its picture says: %r" % panel.description)
        if reader.showing(reader.get(SWATCH)):
            raise Failure("the swatch is said to show under the About panel")
        reader.press("E-mail")
        wait_for("the e-mail face's launch", lambda: os.path.exists(s.launches) and "mailto:" in open(s.launches).read())
        reader.press("Web page")
        wait_for("the web face's launch", lambda: len(open(s.launches).read().splitlines()) == 2)
        reader.press("Okay")
        wait_for("the panel closed", lambda: not reader.showing(panel), pump=reader.pump)

        reader.press("Exit Swatchly")
        status = wait_for("the program to end", lambda: s.app.poll() is not None and (s.app.returncode,))[0]
        if status != 0:
            raise Failure("the exit glyph ended the program with status %d" % status)
        if '"Dmode"="True"' not in s.settings():
            raise Failure("the exit did not save the hexadecimal mode:\n" + s.settings())
    finally:
        reader.close()


def test_menu(s):
    """The menu's items as a reader meets them, by the keys: each named as one phrase, what it is and
    its value, never the caption and its column run together by the tab; and pressed by its action."""
    S.show_named_picture(s)
    s.start_program()
    reader = Reader(s)
    focused = []

    def heard(e):
        if e.detail1 == 1 and e.source is not None and e.source.getRoleName().endswith("menu item"):
            focused.append(e.source)
    reader.pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
    try:
        pick(s, reader, 300, 200)
        code = "#2CC844"

        def reach(name, *keys_):
            for key in keys_:
                s.xdotool("key", key)
            try:
                return wait_for("the menu item %r" % name, lambda: focused and focused[-1].name == name and focused[-1],
                                pump=reader.pump)
            except Failure as f:
                raise Failure("%s; the items read %s" % (f, [o.name for o in focused]))
        s.xdotool("key", "Menu")
        reach("Copy as", "Down", "Down")
        reach("Hex", "Return")
        item = reach("Hex, " + code, "Return")
        names = [o.name for o in focused]
        if not names[0].startswith("Name, ") or any("\t" in n for n in names):
            raise Failure("the items read %s" % names)
        item.queryAction().doAction(0)
        wait_for("the item's copy on the clipboard", lambda: s.clipboard() == code)

        s.xdotool("key", "Menu")
        exit_item = reach("Exit Swatchly", "Up")
        if exit_item.queryAction().getKeyBinding(0) != "Ctrl+Q":
            raise Failure("the exit item's key reads %r" % exit_item.queryAction().getKeyBinding(0))
        reach("About Swatchly...", "Up")
        s.xdotool("key", "Escape")
    finally:
        reader.pyatspi.Registry.deregisterEventListener(heard, "object:state-changed:focused")
        reader.close()


TESTS = {"readout": test_readout, "glyphs": test_glyphs, "menu": test_menu}

if __name__ == "__main__":
    # One test a process: the AT-SPI library keeps the first bus it met for as long as it lives.
    S.run_tests(TESTS, __file__)
