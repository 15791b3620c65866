#!/usr/bin/python3
"""The app on a Wayland compositor (under tests/e2e/with-wayland).

usage: wayland_test.py LOOPVIEW BUNDLE

A launch shows the start page (the app's own --screenshot of its window);
the compositor knows the window by the app's id and name, at the device's
width; a second launch on the same Library folder brings the first one's
window forward and ends. The web window, its button and its prompt on
Wayland: accessibility_test.py under with-wayland (the headless compositor
has no input devices to drive, so the button is pressed through AT-SPI);
the button's drag with a pointer: wayland_drag_test.py.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from lines import Lines

MAIN_COLOUR = (0x20, 0x40, 0xC0)


class App:
    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.out = Lines(self.process.stdout)

    def wait(self, text, timeout):
        return self.out.wait(text, timeout)

    def text(self):
        return self.out.text()


def pixel(png, x, y):
    out = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in m.groups())


def size(png):
    out = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split())


def near(a, b, tolerance=20):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def scene_graph():
    result = subprocess.run(["timeout", "3", "weston-debug", "scene-graph"], capture_output=True, text=True)
    return result.stdout


def main(program, bundle):
    work = tempfile.mkdtemp(prefix="loopview-wayland-")
    failures = []
    try:
        # Launch: the start page replaces the launch screen.
        shot = os.path.join(work, "shot.png")
        result = subprocess.run([program, "--bundle", bundle, "--library", os.path.join(work, "one"),
                                 "--screenshot", shot], capture_output=True, text=True, timeout=60)
        if result.returncode != 0 or not os.path.exists(shot):
            failures.append("--screenshot failed (%d):\n%s%s" % (result.returncode, result.stdout, result.stderr))
        else:
            if size(shot) != (390, 844):
                failures.append("window picture is %s, not 390x844" % (size(shot),))
            if not near(pixel(shot, 195, 600), MAIN_COLOUR):
                failures.append("start page not shown: %s at 195,600" % (pixel(shot, 195, 600),))
            print("launch: picture", size(shot), "page colour", pixel(shot, 195, 600))

        # Identity and size, as the compositor sees the window.
        library = os.path.join(work, "two")
        first = App([program, "--bundle", bundle, "--library", library])
        try:
            if not first.wait("console: e2e: loaded http://localhost:", 30):
                failures.append("the start page never loaded:\n" + first.text())
            time.sleep(0.5)
            graph = scene_graph()
            window = re.search(r"top-level window '([^']*)' of ([^,]*),.*\n\s*position: .*\n\s*\[opaque: "
                               r"\((\d+), (\d+)\) -> \((\d+), (\d+)\)\]", graph)
            if not window:
                failures.append("no top-level window in the scene graph:\n" + graph)
            else:
                title, app_id = window.group(1), window.group(2)
                width = int(window.group(5)) - int(window.group(3))
                height = int(window.group(6)) - int(window.group(4))
                print("identity: title %r, app id %r, window %dx%d" % (title, app_id, width, height))
                if title != "loopview" or app_id != "org.loopview.Loopview":
                    failures.append("window known as %r of %r" % (title, app_id))
                # The device's width; its height plus the title bar GTK draws itself.
                if width != 390 or height < 844:
                    failures.append("window is %dx%d, not 390 wide and 844 high at least" % (width, height))

            # One instance: the second launch hands over and ends.
            second = subprocess.run([program, "--bundle", bundle, "--library", library],
                                    capture_output=True, text=True, timeout=30)
            if second.returncode != 0 or "already running" not in second.stdout:
                failures.append("second launch: status %d\n%s%s" % (second.returncode, second.stdout, second.stderr))
            if not first.wait("Another launch asked for this window.", 10):
                failures.append("the first instance was not asked:\n" + first.text())
            print("one instance: second launch status", second.returncode)
        finally:
            first.process.terminate()
            try:
                status = first.process.wait(15)
                if status != 0:
                    failures.append("the app ended with status %d" % status)
            except subprocess.TimeoutExpired:
                first.process.kill()
                failures.append("the app did not end on SIGTERM")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        return 1
    print("wayland test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
