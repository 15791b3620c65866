#!/usr/bin/python3
"""Drives the demo app through WebKit's WebDriver server with Selenium.

usage: demo_test.py LOOPVIEW BUNDLE

Starts loopview through WebKitWebDriver (the driver runs the binary named by
the webkitgtk:browserOptions capability), clicks the demo's "Page by URL"
button, waits for the demo's log entry of the open call's result, and checks
that the driver cannot open a second browsing context.
"""
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options


def click(driver, element):
    """A WebDriver click; a script click where the engine cannot simulate input.

    Debian 12 builds WebKitGTK's WebDriver input support (mouse and keyboard
    interactions) only into its GTK 3 library, so on a WebKitGTK 6.0 app an
    element click answers "unsupported operation" (WebKit bug 318171, fixed
    upstream in 2026). The script click runs the page's own handler, and the
    call goes through the real bridge either way.
    """
    try:
        element.click()
        return "native"
    except WebDriverException as error:
        # Selenium reports "unsupported operation" as its base class, without
        # a message; every more precise failure has its own class.
        if type(error) is not WebDriverException:
            raise
    driver.execute_script("arguments[0].click()", element)
    return "script"


def main(program, bundle):
    library = tempfile.mkdtemp(prefix="loopview-webdriver-")
    options = Options()
    options.binary_location = program
    for argument in ("--automation", "--bundle", bundle, "--library", library):
        options.add_argument(argument)
    # The session names the browser after the app; Selenium's default
    # ("MiniBrowser") would not match.
    options.set_capability("browserName", "loopview")
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    try:
        wait = WebDriverWait(driver, 20)
        wait.until(lambda d: d.execute_script("return document.readyState") == "complete")
        assert driver.current_url.startswith("http://localhost:"), driver.current_url
        assert driver.execute_script("return typeof window.shell.call") == "function"

        button = driver.find_element(By.CSS_SELECTOR, 'button[data-demo="url"]')
        print("click:", click(driver, button))
        entry = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, "#log li.ok"))
        text = entry.text
        assert 'NativeApi.open → OK "Success native open"' in text, text
        print("log entry:", text)

        # The app has one browsing context, the main web view: a driver's ask
        # for another is refused, and the main view stays the session's.
        main_handle = driver.current_window_handle
        try:
            driver.switch_to.new_window("window")
        except WebDriverException as error:
            print("new window refused:", type(error).__name__)
        else:
            raise AssertionError("a second browsing context was opened: %s" % driver.window_handles)
        assert driver.window_handles == [main_handle], driver.window_handles
        driver.switch_to.window(main_handle)
        assert driver.execute_script("return typeof window.shell.call") == "function"

        png = driver.get_screenshot_as_png()
        assert png.startswith(b"\x89PNG"), "no PNG screenshot"
        print("screenshot:", len(png), "bytes")
    finally:
        driver.quit()
        shutil.rmtree(library, ignore_errors=True)
    print("webdriver test passed")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
