#!/usr/bin/python3
"""A WebDriver session whose driver dies leaves no app and no port behind.

usage: driver_killed_test.py LOOPVIEW BUNDLE

Starts loopview through WebKitWebDriver, notes the app's process and the
inspector port the driver gave it, kills the driver with SIGKILL (no session
deletion, no word to the app) and expects the app to end by itself, say why,
and its inspector port to be closed.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options


def children(pid):
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            found += [int(child) for child in f.read().split()]
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return False
    return state != "Z"


def listening(port):
    out = subprocess.run(["ss", "-Hltn"], capture_output=True, text=True, check=True).stdout
    return any(line.split()[3].endswith(":%d" % port) for line in out.splitlines() if len(line.split()) > 3)


def inspector_port(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        for entry in f.read().split(b"\0"):
            if entry.startswith(b"WEBKIT_INSPECTOR_SERVER="):
                return int(entry.split(b":")[-1])
    raise AssertionError("the driver gave the app no inspector address")


def wait_for(condition, timeout):
    until = time.monotonic() + timeout
    while time.monotonic() < until:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def main(program, bundle):
    library = tempfile.mkdtemp(prefix="loopview-webdriver-")
    log = os.path.join(library, "driver.log")
    options = Options()
    options.binary_location = program
    for argument in ("--automation", "--bundle", bundle, "--library", os.path.join(library, "lib")):
        options.add_argument(argument)
    options.set_capability("browserName", "loopview")
    # The driver's output, and the app's, which it passes on.
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options,
                                 service_log_path=log)
    app = None
    try:
        WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.readyState") == "complete")
        driver_pid = driver.service.process.pid
        apps = [pid for pid in children(driver_pid) if os.path.realpath("/proc/%d/exe" % pid) ==
                os.path.realpath(program)]
        assert len(apps) == 1, "the app among the driver's children: %s" % children(driver_pid)
        app = apps[0]
        port = inspector_port(app)
        assert listening(port), "the inspector port %d is not open; the check sees nothing" % port
        print("app", app, "inspector port", port)

        os.kill(driver_pid, signal.SIGKILL)
        driver.service.process.wait()
        assert wait_for(lambda: not alive(app), 15), "the app outlived its driver"
        app = None
        assert wait_for(lambda: not listening(port), 5), "the inspector port %d stayed open" % port
        with open(log, errors="replace") as f:
            text = f.read()
        assert "Automation: the WebDriver connection ended; exiting." in text, text
    finally:
        if app is not None and alive(app):
            os.kill(app, signal.SIGKILL)
        try:
            driver.service.process.kill()
        except OSError:
            pass
        shutil.rmtree(library, ignore_errors=True)
    print("driver-killed test passed")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
