"""What every journey shares: starting the program, finding it on the
accessibility bus, polling for controls and pressing them as a screen
reader would."""

import os
import subprocess
import sys
import time

import pyatspi

# A slow build (the sanitizers) stretches every wait by one factor, set by
# the test run: a journey never passes by outwaiting a time-out.
SLOWDOWN = max(1.0, float(os.environ.get("VELISTO_JOURNEY_SLOWDOWN") or 1))


class JourneyFailed(Exception):
    pass


class App:
    def __init__(self, binary, root):
        self.log_path = os.path.join(root, "velisto.log")
        self.log = open(self.log_path, "w")
        # VELISTO_UNDER="gdb -batch -ex run -ex bt --args" runs the program
        # under a debugger (its backtrace lands in velisto.log).
        under = os.environ.get("VELISTO_UNDER", "").split()
        self.process = subprocess.Popen(under + [binary], stdout=self.log, stderr=subprocess.STDOUT)
        self.root = None
        # Controls are pressed by their press action, or by keyboard: the
        # focus put on them, then Return (see activate).
        self.by_keyboard = False

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()

    def log_tail(self, lines=40):
        with open(self.log_path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])

    def alive(self, what):
        """Fails when the program has ended, naming what was awaited."""
        if self.process.poll() is not None:
            raise JourneyFailed("the program ended (exit status %d) while waiting for %s\n%s"
                                % (self.process.returncode, what, self.log_tail()))

    def wait_until(self, what, probe, timeout=30.0, every=0.25):
        """Polls probe() until it gives something true; fails with `what`."""
        deadline = time.monotonic() + timeout * SLOWDOWN
        while time.monotonic() < deadline:
            self.alive(what)
            try:
                found = probe()
            except Exception:  # the tree changes under us while pages load
                found = None
            if found:
                return found
            time.sleep(every)
        raise JourneyFailed("timed out waiting for " + what + "\n" + self.log_tail())

    def wait_until_quiet(self, probe, timeout):
        """As wait_until, but gives None on a time-out instead of failing."""
        try:
            return self.wait_until("", probe, timeout)
        except JourneyFailed:
            return None

    def application(self, timeout=60.0):
        def probe():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name == "velisto":
                    return child
            return None
        self.root = self.wait_until("the program on the accessibility bus", probe, timeout)
        return self.root

    def find_all(self, predicate):
        found = []
        pending = [self.root]
        while pending:
            node = pending.pop()
            if node is None:
                continue
            try:
                if predicate(node):
                    found.append(node)
                state = node.getState()
                if not state.contains(pyatspi.STATE_SHOWING) and node.getRole() != pyatspi.ROLE_APPLICATION \
                        and node.getRole() != pyatspi.ROLE_FRAME:
                    continue
                pending.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:
                continue
        return found

    def find(self, what, predicate, timeout=30.0):
        return self.wait_until(what, lambda: (self.find_all(predicate) or [None])[0], timeout)

    def dump(self, node=None, showing_only=True):
        """The accessibility tree as indented lines of role, name and
        description: what a journey sees, for finding controls."""
        lines = []

        def walk(n, depth):
            try:
                if showing_only and depth > 1 and not App.showing(n):
                    return
                text = "%s%s %r" % ("  " * depth, n.getRoleName(), n.name or "")
                if n.description:
                    text += " (%s)" % n.description
                lines.append(text)
                for i in range(n.childCount):
                    walk(n.getChildAtIndex(i), depth + 1)
            except Exception:
                return
        walk(node or self.root, 0)
        return "\n".join(lines)

    @staticmethod
    def press(node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("press", "Press", "click", "activate"):
                action.doAction(i)
                return
        action.doAction(0)

    def focus(self, node, what="the control"):
        """Puts the keyboard focus on the control, as Tab would."""
        def focused():
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return True
            node.queryComponent().grabFocus()
            return False
        self.wait_until("the focus on " + what, focused, 15, every=0.5)

    def activate(self, node, what="the control"):
        """Presses the control: by its press action, or with by_keyboard
        set, by the focus and the Return key."""
        if not self.by_keyboard:
            self.press(node)
            return
        self.focus(node, what)
        self.key("Return")

    @staticmethod
    def showing(node):
        return node.getState().contains(pyatspi.STATE_SHOWING)

    @staticmethod
    def checked(node):
        return node.getState().contains(pyatspi.STATE_CHECKED)

    def with_tree(self, what, probe, timeout=30.0):
        """As wait_until; a failure also prints what the screen reader sees."""
        try:
            return self.wait_until(what, probe, timeout)
        except JourneyFailed as failure:
            raise JourneyFailed(str(failure) + "\nwhat the screen reader sees:\n" + self.dump())

    @staticmethod
    def key(name, times=1):
        # Without a window manager the keyboard follows the pointer.
        subprocess.run(["xdotool", "mousemove", "550", "420"], check=False)
        for _ in range(times):
            subprocess.run(["xdotool", "key", name], check=False)
            time.sleep(0.1)


def page(name=None, prefix=None):
    """A page on screen: a panel right inside the page host (a plain
    container, a filler), named after its title; the home screen's tabs alone
    are page tabs."""
    def test(n):
        if not shown(pyatspi.ROLE_PANEL, name, prefix)(n):
            return False
        try:
            parent = n.parent
            return parent is not None and parent.getRole() == pyatspi.ROLE_FILLER
        except Exception:
            return False
    return test


def shown(role=None, name=None, prefix=None):
    """A node on screen, of the role, with the name or a name that starts
    with the prefix (each only when given)."""
    def test(n):
        if role is not None and n.getRole() != role:
            return False
        if not App.showing(n):
            return False
        text = n.name or ""
        return (name is None or text == name) and (prefix is None or text.startswith(prefix))
    return test


def focused_node(app):
    found = app.find_all(lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))
    return found[-1] if found else None


def describe(node):
    return "nothing" if node is None else "%s %r" % (node.getRoleName(), node.name)


def tab_to(app, what, predicate, key="Tab", most=80):
    """Presses Tab (or the key) until the focus is on a control that passes."""
    for _ in range(most):
        node = app.wait_until_quiet(lambda: focused_node(app), 2)
        try:
            if node is not None and predicate(node):
                return node
        except Exception:
            pass
        app.key(key)
    raise JourneyFailed("Tab never reached %s; the focus is on %s" % (what, describe(focused_node(app))))


def wait_focus(app, what, predicate):
    """The focused control, once it passes."""
    return app.with_tree(what, lambda: (lambda n: n if n is not None and predicate(n) else None)(focused_node(app)))


def run(journey):
    binary, root = sys.argv[1], sys.argv[2]
    app = App(binary, root)
    started = time.monotonic()
    try:
        app.application()
        journey(app)
        if os.environ.get("ORCA_LOG"):
            from orca import Orca
            Orca(app).whole_run_spoken()
    except JourneyFailed as failure:
        print("FAIL:", failure)
        sys.exit(1)
    finally:
        app.close()
    print("PASS in %.1f s" % (time.monotonic() - started))
