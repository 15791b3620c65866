#!/usr/bin/python3
"""The native parts seen through AT-SPI, as a screen reader sees them.

usage: accessibility_test.py LOOPVIEW BUNDLE

Runs under tests/e2e/with-display: starts the accessibility bus on the
session bus it gives, then loopview with GTK's accessibility bridge on, on a
copy of the e2e bundle whose start page opens the web window with a prompt.
Through AT-SPI alone it finds the window's button by its name, clicks it,
answers the prompt card by its choices' names, clicks the button again and
confirms, and looks for the page's own tree below the window.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from lines import Lines

try:
    import pyatspi
except ImportError:
    print("accessibility test skipped: python3-pyatspi is not installed")
    sys.exit(77)

PROMPT = '{"title":"Leave this page?","content":"The page tidies up first.","yes":"Leave","no":"Stay"}'


def find(root, predicate, depth=0):
    """Depth-first search of the accessible tree; the first match or None."""
    if root is None or depth > 40:
        return None
    try:
        if predicate(root):
            return root
        for i in range(root.childCount):
            found = find(root.getChildAtIndex(i), predicate, depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went away while we looked
        return None
    return None


def wait_for(get, timeout):
    until = time.time() + timeout
    while time.time() < until:
        value = get()
        if value is not None:
            return value
        time.sleep(0.2)
    return None


def named(role, name):
    return lambda node: node.getRoleName() == role and node.name == name


def application(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and find(app, lambda n: n.getRoleName() == "frame" and n.name == title) is not None:
            return app
    return None


def click(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("click") if "click" in names else 0)


def main(program, bundle):
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        print("accessibility test skipped: at-spi2-core is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="loopview-a11y-")
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = None
    try:
        copy = os.path.join(work, "bundle")
        shutil.copytree(bundle, copy)
        with open(os.path.join(copy, "www", "scenario.js"), "w") as f:
            f.write("window.SCENARIO = { steps: [{ action: 'open', args: ['guest.html', { promptJson: '%s' }],"
                    " delay: 100 }] };\n" % PROMPT)
        env = dict(os.environ)
        for name in ("NO_AT_BRIDGE", "GTK_A11Y"):
            env.pop(name, None)
        time.sleep(0.5)  # the launcher registers on the bus
        app = subprocess.Popen([program, "--bundle", copy, "--library", os.path.join(work, "library")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        out = Lines(app.stdout)
        Lines(app.stderr)
        assert out.wait('result open OK "Success native open"', 30), "the web window did not open\n" + out.text()

        accessible = wait_for(lambda: application("loopview"), 20)
        assert accessible is not None, "loopview is not on the accessibility bus"
        button = wait_for(lambda: find(accessible, named("push button", "Close")), 10)
        assert button is not None, "no button named Close"
        print("found:", button.getRoleName(), repr(button.name))

        # The prompt card: an alert named by its title, with its two choices.
        click(button)
        stay = wait_for(lambda: find(accessible, named("push button", "Stay")), 10)
        assert stay is not None, "no card after the click\n" + out.text()
        card = find(accessible, lambda n: n.getRoleName() in ("alert", "dialog") and n.name == "Leave this page?")
        assert card is not None, "the card is not an alert named by its title"
        print("card:", card.getRoleName(), repr(card.name), repr(card.description))
        click(stay)
        assert wait_for(lambda: None if find(accessible, named("push button", "Stay")) else True, 10), "card stayed"
        assert out.count("event onWebviewNativeClose") == 0, "closed on Stay\n" + out.text()

        # The page's own tree below the window, while it is shown.
        page = find(accessible, lambda n: n.getRoleName() in ("document web", "document frame"))
        if page is not None:
            print("web content reachable:", page.getRoleName(), "with", page.childCount, "children")
        else:
            # GTK 4.14 brought the AT-SPI socket through which WebKitGTK plugs
            # the web process's tree into its widget; GTK 4.8 has none, so the
            # view is a leaf and the page is on the bus nowhere.
            views = []
            find(accessible, lambda n: n.name == "WebKitWebView" and views.append(n) and False)
            apps = [pyatspi.Registry.getDesktop(0).getChildAtIndex(i) for i in
                    range(pyatspi.Registry.getDesktop(0).childCount)]
            print("web content not reachable from the window: its web views are",
                  [(v.getRoleName(), v.childCount) for v in views], "and the bus holds the applications",
                  [a.name for a in apps if a is not None])

        click(button)
        leave = wait_for(lambda: find(accessible, named("push button", "Leave")), 10)
        assert leave is not None, "no card after the second click"
        click(leave)
        assert out.wait("event onWebviewNativeClose", 10), "Leave did not close the window\n" + out.text()
        print("accessibility test passed")
        return 0
    finally:
        if app is not None:
            app.terminate()
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
        launcher.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
