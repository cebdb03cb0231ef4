"""A listener's first visit: the Audio tab, an album card of the audio home,
a track's download started from its row, and the mini player naming it once
the download plays. Every server is the local stand-in, on loopback."""

import json
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run  # noqa: E402

# Published by the stand-in's demo changes; its tracks point at its media storage.
DEMO_ALBUM = "ডেমো অ্যালবাম"
DEMO_TRACK = "ডেমো অডিও ১"
ROLES = 7  # the stand-in listens on this many consecutive ports


def free_port_base():
    """A run of free loopback ports (the stand-in takes a base and the ones after it)."""
    for _ in range(50):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        base = probe.getsockname()[1]
        probe.close()
        if base + ROLES > 65535:
            continue
        held = []
        try:
            for port in range(base, base + ROLES):
                s = socket.socket()
                s.bind(("127.0.0.1", port))
                held.append(s)
            return base
        except OSError:
            continue
        finally:
            for s in held:
                s.close()
    raise JourneyFailed("no run of free loopback ports")


class StandIn:
    def __init__(self, binary, root):
        data = os.environ["XDG_DATA_HOME"]
        self.prefs = os.path.join(data, "velisto", "preferences.json")
        os.makedirs(os.path.dirname(self.prefs), exist_ok=True)
        # Every album shows, not only those that narrate articles.
        with open(self.prefs, "w") as f:
            json.dump({"is_features_unlocked": True}, f)
        self.log_path = os.path.join(root, "dev_server.log")
        self.process = None
        for _ in range(5):  # a port taken between the probe and the start: try another run
            self.log = open(self.log_path, "w")
            self.process = subprocess.Popen(
                [binary, "--demo", "--port-base", str(free_port_base()), "--write-prefs", self.prefs],
                stdout=self.log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and self.process.poll() is None:
                with open(self.log_path, errors="replace") as f:
                    if "ready\n" in f.read():
                        return
                time.sleep(0.1)
            self.close()
        raise JourneyFailed("the stand-in servers did not start:\n" + open(self.log_path).read())

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()


def is_mini_name(name):
    return name.startswith(DEMO_TRACK) and name.endswith(", open the player")


def button(name_test):
    return lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and App.showing(n) and name_test(n.name or "")


def journey(app):
    tab = app.find("the Audio tab",
                   lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON) and n.name == "Audio", 60)
    app.press(tab)
    # The demo album arrives with a sync; ask for one in case the start did not.
    app.press(app.find("the Sync button", button(lambda name: name == "Sync"), 30))
    card = app.find("the demo album's card on the audio home", button(lambda name: name == DEMO_ALBUM), 60)
    app.press(card)

    download = app.find("the track row's download button",
                        button(lambda name: name == "Download " + DEMO_TRACK), 30)
    app.press(download)
    # The first finished download plays and opens the full player; closed,
    # it leaves the mini player, which names the track.
    is_mini = button(is_mini_name)
    close = app.find("the player opened by the finished download",
                     button(lambda name: name == "Close the player" or is_mini_name(name)), 60)
    if close.name == "Close the player":
        app.press(close)
    try:
        app.find("the mini player with the track's title", is_mini, 30)
    except JourneyFailed as failure:
        shown = sorted({n.name for n in app.find_all(button(lambda name: True))})
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + ", ".join(shown))


def main():
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    try:
        run(journey)
    finally:
        stand_in.close()


if __name__ == "__main__":
    main()
