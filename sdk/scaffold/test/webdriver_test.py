#!/usr/bin/python3
"""Drives @NAME@ through WebKit's WebDriver server with Selenium.

usage: test/webdriver_test.py PROGRAM [BUNDLE]

Needs python3-selenium and WebKitWebDriver (Debian: webkitgtk-webdriver) and a
display (run it under xvfb-run where there is none). Starts the app through
the driver, waits for the three calls the page makes on start, then clicks
"Ring" and waits for the plug-in's document event.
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
    """A WebDriver click; a script click where the engine cannot simulate input
    (some WebKitGTK 6.0 builds answer "unsupported operation")."""
    try:
        element.click()
    except WebDriverException as error:
        if type(error) is not WebDriverException:
            raise
        driver.execute_script("arguments[0].click()", element)


def main(program, bundle=None):
    library = tempfile.mkdtemp(prefix="@TARGET@-webdriver-")
    options = Options()
    options.binary_location = program
    arguments = ["--automation", "--library", library]
    if bundle:
        arguments += ["--bundle", bundle]
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability("browserName", "loopview")
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    try:
        wait = WebDriverWait(driver, 20)
        status = lambda d: d.find_element(By.ID, "status").text
        wait.until(lambda d: status(d).startswith("heard app:rang rings=1"))
        click(driver, driver.find_element(By.ID, "greet"))
        wait.until(lambda d: status(d) == "greeted Hello, world!")
        click(driver, driver.find_element(By.ID, "ring"))
        wait.until(lambda d: status(d) == "heard app:rang rings=2")
        print("webdriver: the page's calls answered")
    finally:
        driver.quit()
        shutil.rmtree(library, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(*sys.argv[1:])
