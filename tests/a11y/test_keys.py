"""The installed program with the keyboard alone (xdotool key, under openbox), at 100 % and 200 %: a pick
from the swatch, moved by the arrows, taken by Enter and cancelled by Escape; the copy, the mode, the
About panel and the exit by their keys; Tab through the glyphs, each drawn with its focus mark and
pressed by Space.

Usage: python3 test_keys.py BUILD_DIR [TEST...]"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session as S  # noqa: E402
from session import Failure, wait_for  # noqa: E402


# The README's way back to the window from the keyboard, for a desktop's key to run.
BACK_TO_THE_WINDOW = "xdotool search --onlyvisible --class swatchly windowactivate"


def keys(s, *names):
    s.xdotool("key", "--clearmodifiers", *names)


def expect_copied(s, want, what):
    """Copies with Ctrl+C until the clipboard holds want: a key is handled after the ones before it."""
    got = []

    def copied():
        keys(s, "ctrl+c")
        got[:] = [s.clipboard()]
        return got[0] == want
    try:
        wait_for("%s: %r on the clipboard" % (what, want), copied, seconds=10)
    except Failure:
        raise Failure("%s: the clipboard holds %r, not %r" % (what, got[0], want))


def hotspot(s, scale, left, top, width, height):
    """A control's rectangle on the screen, from its twips."""
    x, y, _, _ = s.geometry()
    px = lambda t: int(round(t * scale / 15.0))  # noqa: E731
    return x + px(left), y + px(top), px(width), px(height)


def focus_marked(s, rect, scale, own_edge=False):
    """Whether the rectangle shows the focus mark: dashes of black and white, scale pixels thick, all
    round, a pixel off its edges (a glyph's), or on them (a swatch's, own_edge)."""
    x, y, w, h = rect if own_edge else (rect[0] - 2 * scale, rect[1] - 2 * scale, rect[2] + 4 * scale,
                                        rect[3] + 4 * scale)
    shot = s.shot(x, y, w, h)
    black, white = (0, 0, 0), (255, 255, 255)
    edges = [shot[r][c] for r in list(range(scale)) + list(range(h - scale, h)) for c in range(w)]
    edges += [shot[r][c] for r in range(h) for c in list(range(scale)) + list(range(w - scale, w))]
    return all(p in (black, white) for p in edges) and black in edges and white in edges


def session_with_keys(s, scale):
    S.show_named_picture(s)
    s.start_program()
    wait_for("the window to have the keyboard", lambda: s.xdotool("getwindowfocus", check=False) == s.window)

    # The swatch has the focus from the start: Enter picks at the point, (300, 300) at first.
    x0, y0, _, _ = s.geometry()
    keys(s, "Return")
    wait_for("the window beside the point", lambda: s.geometry()[:2] != (x0, y0))
    keys(s, "Right", "Right", "Down")
    keys(s, "Return")
    wait_for("the window back where it was", lambda: s.geometry()[:2] == (x0, y0))
    picked = "%d %d %d" % S.named(302, 301)
    expect_copied(s, picked, "a pick from the keys")

    # Escape cancels a pick from the keys: the colour stays the one taken before.
    keys(s, "Return", "shift+Right", "Escape")
    expect_copied(s, picked, "a cancelled pick")

    keys(s, "m")
    expect_copied(s, "#%02X%02X%02X" % S.named(302, 301), "the hexadecimal mode")

    # Tab goes to the mode glyph, which shows its mark and switches back with Space.
    mode = hotspot(s, scale, 45, 1020, 135, 135)
    if focus_marked(s, mode, scale):
        raise Failure("the mode glyph shows a focus mark before it has the focus")
    keys(s, "Tab")
    wait_for("the focus mark on the mode glyph", lambda: focus_marked(s, mode, scale))
    s.xdotool("mousemove", "0", "0")  # the pointer's hand off the window, for the picture below
    shot = s.path("focus-%d.png" % scale)
    os.system("import -window root %s" % shot)
    if os.environ.get("SWATCHLY_SHOT_DIR"):
        os.system("cp %s %s" % (shot, os.environ["SWATCHLY_SHOT_DIR"]))
    keys(s, "space")
    expect_copied(s, picked, "the mode glyph pressed by Space")
    keys(s, "shift+Tab")
    wait_for("the focus back on the swatch", lambda: not focus_marked(s, mode, scale))

    # F1 opens the About panel with the focus on its first face, Enter presses it, Escape closes it.
    keys(s, "F1")
    keys(s, "Return")
    wait_for("the e-mail face pressed", lambda: os.path.exists(s.launches) and "mailto:" in open(s.launches).read())
    width = s.geometry()[2]
    keys(s, "Escape")
    # Tab to the zoom-in glyph; the zoom key clips it off, and the focus goes back to the swatch.
    keys(s, *["Tab"] * 6)
    wait_for("the focus mark on the zoom-in glyph", lambda: focus_marked(s, hotspot(s, scale, 1815, 1035, 195, 135),
                                                                            scale))
    keys(s, "z")
    wait_for("the compact window (the panel closed, then the zoom key)", lambda: s.geometry()[2] * 2 == width)
    wait_for("the focus mark back on the swatch", lambda: focus_marked(s, hotspot(s, scale, 75, 225, 900, 225), scale,
                                                                          own_edge=True))

    # Another program takes the keyboard; the command the README gives a desktop's key brings it back.
    s.spawn(["xmessage", "-geometry", "+0+0", "another program"], stderr=subprocess.DEVNULL)
    other = wait_for("the other program's window", lambda: s.xdotool(
        "search", "--onlyvisible", "--class", "xmessage", check=False)).split()[0]
    s.xdotool("windowactivate", other)
    wait_for("the other program to have the keyboard", lambda: s.xdotool("getwindowfocus", check=False) != s.window)
    subprocess.run(["sh", "-c", BACK_TO_THE_WINDOW], check=True)
    wait_for("the window to have the keyboard again", lambda: s.xdotool("getwindowfocus", check=False) == s.window)

    keys(s, "ctrl+q")
    status = wait_for("the program to end", lambda: s.app.poll() is not None and (s.app.returncode,))[0]
    if status != 0:
        raise Failure("Ctrl+Q ended the program with status %d" % status)
    settings = s.settings()
    if '"Zoom"="False"' not in settings or '"Dmode"="False"' not in settings:
        raise Failure("the exit did not save what the keys set:\n" + settings)


def test_keys(s):
    session_with_keys(s, 1)


def test_keys_scaled(s):
    s.scale = 2
    session_with_keys(s, 2)


TESTS = {"keys": test_keys, "keys_scaled": test_keys_scaled}

if __name__ == "__main__":
    S.run_tests(TESTS, __file__)
