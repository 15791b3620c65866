#!/usr/bin/python3
"""A WebDriver screenshot of a page that never repaints returns.

usage: still_page_test.py LOOPVIEW BUNDLE

WebKit answers a screenshot after the view's next presentation update; on
the non-composited path (WEBKIT_DISABLE_COMPOSITING_MODE=1) a still page
never sends one, so the command would wait for ever. loopview keeps
compositing on under --automation, whatever the machine lacks; run this
without that variable in the environment.
"""
import os
import shutil
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options


def main(program, bundle):
    if os.environ.get("WEBKIT_DISABLE_COMPOSITING_MODE"):
        print("still page test: WEBKIT_DISABLE_COMPOSITING_MODE is set; run it without")
        return 2
    library = tempfile.mkdtemp(prefix="loopview-webdriver-")
    options = Options()
    options.binary_location = program
    for argument in ("--automation", "--bundle", bundle, "--library", library):
        options.add_argument(argument)
    options.set_capability("browserName", "loopview")
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    # A screenshot that never returns ends the run here rather than at
    # ctest's limit.
    watchdog = threading.Timer(30, lambda: (print("screenshot did not return in 30 s"), os._exit(1)))
    watchdog.start()
    try:
        assert driver.execute_script("return document.readyState") in ("interactive", "complete")
        png = driver.get_screenshot_as_png()
        assert png.startswith(b"\x89PNG"), "no PNG screenshot"
        print("screenshot of a still page:", len(png), "bytes")
    finally:
        watchdog.cancel()
        driver.quit()
        shutil.rmtree(library, ignore_errors=True)
    print("still page test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
