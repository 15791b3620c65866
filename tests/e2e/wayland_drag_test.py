#!/usr/bin/python3
"""The web window's button dragged with a pointer on Wayland.

usage: wayland_drag_test.py LOOPVIEW BUNDLE

Runs under tests/e2e/with-display: starts weston nested in that X server
(its X11 backend, kiosk shell, an output the device's size, so the app's
window fills it and window points are output pixels), then loopview as a
Wayland client on a copy of the e2e bundle whose start page opens the web
window. xdotool's pointer on weston's X window reaches the app as Wayland
pointer events: the button is dragged left of the middle, then right of it
higher up, and each time a picture of weston's window shows it snapped to
the nearer side edge, 2 points inside it. Exits 77 with one line where
weston or its X11 backend is missing.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from lines import Lines

WIDTH, HEIGHT = 390, 844
SAFE_TOP, SAFE_BOTTOM = 47, 34
# The button at rest: 60 x 60, 2 inside the right edge, its bottom 2 above
# the middle of the safe area.
BUTTON_X = WIDTH - 2 - 30
BUTTON_CENTRE_Y = SAFE_TOP + (HEIGHT - SAFE_TOP - SAFE_BOTTOM) / 2.0 - 2 - 30
BUTTON_Y = int(BUTTON_CENTRE_Y)
GUEST = (0xC0, 0xC0, 0x20)
SCENARIO = "window.SCENARIO = { steps: [{ action: 'open', args: ['guest.html', {}], delay: 100 }] };\n"


class Picture:
    """weston's X window as pixels (ImageMagick's import, raw RGB)."""

    def __init__(self, window):
        raw = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "rgb:-"],
                             capture_output=True, check=True, timeout=10).stdout
        self.raw = raw if len(raw) == WIDTH * HEIGHT * 3 else b""

    def at(self, x, y):
        if not self.raw:
            return (-1, -1, -1)
        i = (int(y) * WIDTH + int(x)) * 3
        return tuple(self.raw[i:i + 3])


def near(a, b, tolerance=24):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def light(c):
    return min(c) >= 200


def dark(c):
    return max(c) <= 110


def button_at(picture, x, y):
    """The white cross at the centre, the dark disc above it."""
    return light(picture.at(x, y)) and dark(picture.at(x, y - 18))


def wait_for(condition, timeout):
    until = time.time() + timeout
    while time.time() < until:
        if condition():
            return True
        time.sleep(0.1)
    return False


def drag(window, from_xy, to_xy, steps=10):
    argv = ["xdotool", "mousemove", "--window", window, str(from_xy[0]), str(from_xy[1]),
            "sleep", "0.1", "mousedown", "1"]
    for i in range(1, steps + 1):
        x = from_xy[0] + (to_xy[0] - from_xy[0]) * i // steps
        y = from_xy[1] + (to_xy[1] - from_xy[1]) * i // steps
        argv += ["sleep", "0.03", "mousemove", "--window", window, str(x), str(y)]
    argv += ["sleep", "0.1", "mouseup", "1",
             # Off the button, so that the pointer's sprite covers no pixel we read.
             "sleep", "0.05", "mousemove", "--window", window, str(WIDTH // 2), str(HEIGHT - 10)]
    subprocess.run(argv, check=True, timeout=10)


def start_weston(runtime):
    log = os.path.join(runtime, "weston.log")
    weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so", "--use-pixman",
                               "--width=%d" % WIDTH, "--height=%d" % HEIGHT, "--socket=wayland-drag",
                               "--idle-time=0", "--log=" + log],
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
                              env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
    window = None
    until = time.time() + 10
    while time.time() < until and weston.poll() is None and window is None:
        if os.path.exists(os.path.join(runtime, "wayland-drag")) and os.path.exists(log):
            with open(log) as f:
                found = re.search(r"x11 output \d+x\d+, window id (\d+)", f.read())
            window = found.group(1) if found else None
        time.sleep(0.05)
    if window is None:
        text = open(log).read() if os.path.exists(log) else ""
        raise RuntimeError("weston's X11 backend did not start (status %s):\n%s" % (weston.poll(), text))
    return weston, window


def main(program, bundle):
    backend = glob.glob("/usr/lib/*/libweston-*/x11-backend.so")
    if not shutil.which("weston") or not backend:
        print("wayland drag test skipped: weston with its X11 backend is not installed (Debian: weston)")
        return 77
    work = tempfile.mkdtemp(prefix="loopview-wldrag-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    weston, app = None, None
    failures = []
    try:
        weston, window = start_weston(runtime)
        copy = os.path.join(work, "bundle")
        shutil.copytree(bundle, copy)
        with open(os.path.join(copy, "www", "scenario.js"), "w") as f:
            f.write(SCENARIO)
        # A Wayland client only: no X server to fall back to.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="wayland-drag", GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        app = subprocess.Popen([program, "--bundle", copy, "--library", os.path.join(work, "library")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        out = Lines(app.stdout)
        assert out.wait('result open OK "Success native open"', 30), "the web window did not open\n" + out.text()
        assert wait_for(lambda: button_at(Picture(window), BUTTON_X, BUTTON_Y), 10), \
            "no button at rest at %d,%d: %s\n%s" % (BUTTON_X, BUTTON_Y, Picture(window).at(BUTTON_X, BUTTON_Y),
                                                    out.text())
        print("at rest: button at", (BUTTON_X, BUTTON_Y))

        # Grabbed half a point above its centre, let go left of the middle:
        # the left edge (centre x 2 + 30), at the height the drag gave it.
        # Then right of the middle, higher up: the right edge.
        grab = BUTTON_CENTRE_Y - BUTTON_Y
        for start, end, edge_x in (((BUTTON_X, BUTTON_Y), (120, 600), 2 + 30),
                                   ((2 + 30, 600), (250, 200), WIDTH - 2 - 30)):
            drag(window, start, end)
            # The snap takes 0.3 s; the button then stays put.
            snapped = wait_for(lambda: button_at(Picture(window), edge_x, end[1] + grab), 5)
            time.sleep(0.5)
            picture = Picture(window)
            if not snapped or not button_at(picture, edge_x, end[1] + grab):
                failures.append("dragged from %s to %s: no button at %d,%d (cross %s, disc %s)" % (
                    start, end, edge_x, end[1] + grab, picture.at(edge_x, end[1] + grab),
                    picture.at(edge_x, end[1] + grab - 18)))
            elif not near(picture.at(*start), GUEST):
                failures.append("dragged from %s: still shown there (%s)" % (start, picture.at(*start)))
            else:
                print("dragged from", start, "to", end, ": snapped to", (edge_x, end[1] + grab))

        # A drag is no tap: the window stays.
        if out.count("event onWebviewNativeClose"):
            failures.append("a drag closed the window\n" + out.text())
        if not near(Picture(window).at(195, 600), GUEST):
            failures.append("the web window is gone: %s at 195,600" % (Picture(window).at(195, 600),))
    except (AssertionError, RuntimeError) as e:
        failures.append(str(e))
    finally:
        for process in (app, weston):
            if process is not None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        return 1
    print("wayland drag test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
