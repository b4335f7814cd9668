"""A desktop of the tests' own for the accessibility tests: Xvfb on a free display, openbox, a private
session bus with the AT-SPI bus and its registry on it, and the program installed into a private prefix
and started as the README says, with a home of its own. Everything started here is stopped again.

The caller's DISPLAY and buses are never used: each run sets its own before anything connects."""

import os
import select
import shutil
import sys
import signal
import subprocess
import tempfile
import time


class Failure(Exception):
    pass


def wait_for(what, predicate, seconds=20, pump=None):
    """Waits until predicate() is true, pumping events meanwhile; a limit that runs out names what it
    waited for."""
    deadline = time.monotonic() + seconds
    while True:
        if pump:
            pump()
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("waited %d s for %s" % (seconds, what))
        time.sleep(0.02)


# How long a server, a bus, the window manager or the program may take to come up: on a loaded machine
# (2 cores, other tests beside) much longer than on an idle one.
START_WAIT = 60


def read_line(what, fd, seconds=START_WAIT):
    """The first line a helper writes to fd (its display or its address) once it is ready; empty when it
    ended first. A limit that runs out names what it waited for."""
    line = b""
    deadline = time.monotonic() + seconds
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure("waited %d s for %s" % (seconds, what))
        chunk = os.read(fd, 256)
        if not chunk:
            break
        line += chunk
    return line.decode().strip()


class Session:
    def __init__(self, build_dir, scale=None):
        self.tmp = tempfile.mkdtemp(prefix="swatchly-a11y-")
        self.procs = []
        self.build_dir = build_dir
        self.scale = scale
        self.app = None

    # Processes --------------------------------------------------------------------------------------

    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env or os.environ, stdin=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    # Said, so that a helper which hangs as it ends is known by name.
                    print("%s did not end within 10 s of SIGTERM: killed" % p.args[0], file=sys.stderr)
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def said(self, name):
        """What a helper wrote to its log, for a failure's message."""
        try:
            with open(self.path(name + ".log"), errors="replace") as f:
                text = f.read()[-3000:]
        except OSError:
            text = ""
        return ":\n" + text if text else " (it said nothing)"

    def log(self, name):
        return open(self.path(name + ".log"), "w")

    def start_telling(self, name, what, argv):
        """Starts a helper that writes a line (its display, its address) to the descriptor put for {fd} in
        its arguments once it listens; that line. One that ended first says why."""
        r, w = os.pipe()
        with self.log(name) as log:
            self.spawn([a.replace("{fd}", str(w)) for a in argv], pass_fds=(w,), stdout=log, stderr=log)
        os.close(w)
        try:
            line = read_line(what + " to listen", r)
        finally:
            os.close(r)
        if not line:
            raise Failure(what + " did not start" + self.said(name))
        return line

    def __enter__(self):
        try:
            self.start_x()
            self.start_bus()
            self.install()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start_x(self):
        # Xvfb picks a free display itself and names it once it listens. -noreset: without it the server
        # resets whenever its last client leaves (a picture shown before openbox connects, say), and a
        # client connecting meanwhile is refused.
        number = self.start_telling("xvfb", "Xvfb", ["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24",
                                                     "-nolisten", "tcp", "-noreset"])
        os.environ["DISPLAY"] = ":" + number
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "AT_SPI_BUS_ADDRESS"):
            os.environ.pop(name, None)
        os.environ["XDG_RUNTIME_DIR"] = self.path("runtime")
        os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
        # A window manager gives the focus to the window that asks for it, as on a desktop; the program
        # starts once it manages the screen.
        with self.log("openbox") as log:
            wm = self.spawn(["openbox", "--sm-disable"], stdout=log, stderr=log)
        try:
            wait_for("openbox to manage the screen (_NET_SUPPORTING_WM_CHECK on the root)", lambda: wm.poll() is not None
                     or "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                                      text=True).stdout, seconds=START_WAIT)
        except Failure as f:
            raise Failure(str(f) + "; openbox said" + self.said("openbox"))
        if wm.poll() is not None:
            raise Failure("openbox did not start: it ended with status %d" % wm.returncode + self.said("openbox"))

    def start_bus(self):
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.start_telling(
            "bus", "the session bus (dbus-daemon)", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                     "--print-address={fd}"])
        # The AT-SPI bus, which starts the registry on it; a screen reader then says it is there, and
        # the toolkit turns its accessibility on as it does for one.
        os.environ["GSETTINGS_BACKEND"] = "memory"  # no desktop settings read or written
        with self.log("at-spi") as log:
            self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stdout=log, stderr=log)
        try:
            wait_for("the AT-SPI bus on the session bus", lambda: "true" in subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True).stdout, seconds=START_WAIT)
        except Failure as f:
            raise Failure(str(f) + "; at-spi-bus-launcher said" + self.said("at-spi"))
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                        "string:ScreenReaderEnabled", "variant:boolean:true"],
                       check=True, stdout=subprocess.DEVNULL)

    def install(self):
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", self.build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        self.program = os.path.join(prefix, "bin", "swatchly")
        self.home = self.path("home")
        os.makedirs(self.home)
        # An opener that records what the About panel's faces start.
        self.opener_dir = self.path("opener")
        os.makedirs(self.opener_dir)
        self.launches = self.path("launches")
        script = os.path.join(self.opener_dir, "xdg-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\necho "$*" >> "%s"\n' % self.launches)
        os.chmod(script, 0o755)

    def path(self, name):
        return os.path.join(self.tmp, name)

    # The program ------------------------------------------------------------------------------------

    def start_program(self):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME="",
                   PATH=self.opener_dir + ":" + os.environ["PATH"])
        if self.scale:
            env["QT_SCALE_FACTOR"] = str(self.scale)
        self.stderr = open(self.path("stderr"), "w")
        self.app = self.spawn([self.program], env=env, stderr=self.stderr)
        # One that ended says so at once, with its status (its stderr follows the failure).
        self.window = wait_for("the program's window", lambda: self.app.poll() is not None or self.xdotool(
            "search", "--onlyvisible", "--pid", str(self.app.pid), "--class", "swatchly", check=False),
            seconds=START_WAIT)
        if self.app.poll() is not None:
            raise Failure("the program ended with status %d before its window showed" % self.app.returncode)
        self.window = self.window.split()[0]
        return self.app

    def settings(self):
        with open(os.path.join(self.home, ".config", "swatchly", "registry.reg"), encoding="utf-8") as f:
            return f.read()

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if check and r.returncode != 0:
            raise Failure("xdotool %s failed" % " ".join(args))
        return r.stdout.strip() if r.returncode == 0 else ""

    def geometry(self):
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        g = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=5, text=True)
        return r.stdout if r.returncode == 0 else None

    def pixel(self, x, y):
        """The screen's pixel as (red, green, blue)."""
        out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-"],
                             stdout=subprocess.PIPE, check=True).stdout
        return tuple(out[:3])

    def shot(self, x, y, w, h):
        """A part of the screen, as rows of (red, green, blue)."""
        out = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8",
                              "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
        return [[tuple(out[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


# A picture whose every pixel names its own place: red and green are x and y modulo 256, blue carries
# their high bits.
def named(x, y):
    return (x % 256, y % 256, 64 + 4 * (x // 256) + y // 256)


def show_named_picture(session):
    picture = session.path("named.png")
    subprocess.run(["convert", "-size", "1024x768", "xc:", "-channel", "R", "-fx", "(i%256)/255", "-channel", "G",
                    "-fx", "(j%256)/255", "-channel", "B", "-fx", "(64+4*floor(i/256)+floor(j/256))/255",
                    "+channel", "-depth", "8", picture], check=True)
    show_picture(session, picture, (1023, 767), named(1023, 767))


def show_solid(session, colour):
    picture = session.path("solid.png")
    subprocess.run(["convert", "-size", "1024x768", "xc:rgb(%d,%d,%d)" % colour, "-depth", "8", picture], check=True)
    show_picture(session, picture, (1023, 767), colour)


def show_picture(session, picture, corner, colour):
    # display sets the root's background and exits with 1 even then: the root itself says.
    subprocess.run(["display", "-window", "root", picture], stderr=subprocess.DEVNULL)
    wait_for("the picture on the root window", lambda: session.pixel(*corner) == colour)


def run_tests(tests, script):
    """Runs the tests named on the command line (all when none is), each in a process and a session of
    its own; the first failure ends the run with its reason and the program's stderr."""
    build, names = sys.argv[1], sys.argv[2:] or list(tests)
    if len(names) > 1:
        for name in names:
            if subprocess.run([sys.executable, script, build, name]).returncode != 0:
                sys.exit(1)
        return
    name = names[0]
    with Session(build) as s:
        try:
            tests[name](s)
        except Failure as f:
            print("FAIL %s: %s" % (name, f), file=sys.stderr)
            if os.path.exists(s.path("stderr")):
                sys.stderr.write(open(s.path("stderr")).read())
            sys.exit(1)
    print("ok %s" % name)
