"""A listener's first visit: the Audio tab, an album card of the audio home,
a track's download started from its row, the mini player naming it once the
download plays, the full player's Share saving a copy, a track of an album
shipped with the program downloaded and played, and a playlist import
(twice: the second refreshes the same album). Every server is the local
stand-in, on loopback."""

import json
import os
import socket
import sqlite3
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run  # noqa: E402

# Published by the stand-in's demo changes; its tracks point at its media storage.
DEMO_ALBUM = "ডেমো অ্যালবাম"
# As the bus carries it: the program hands screen readers ASCII digits
# (the track is "ডেমো অডিও ১" on screen).
DEMO_TRACK = "ডেমো অডিও 1"
# An album of the shipped content: the stand-in serves its tracks and
# publishes their checksums, which the download is checked against.
SHIPPED_ALBUM = "নদী ও মানুষ"
SHIPPED_TRACK = "নদী ও মানুষ — প্রথম অধ্যায়"
SHIPPED_FILE = os.path.join("nodi-o-manush", "odhyay-01.mp3")
# The stand-in's playlist service answers this link (the default video service origin).
DEMO_PLAYLIST_LINK = "https://www.youtube.com/playlist?list=PLvelistoDemo01"
DEMO_PLAYLIST = "ভেলিস্তো ডেমো প্লেলিস্ট"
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


def run_beside_stand_in(journey, prefs=None):
    """Runs the journey against the local stand-in servers, with the extra
    preference keys written before the program starts."""
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    try:
        if prefs:
            with open(stand_in.prefs) as f:
                stored = json.load(f)
            stored.update(prefs)
            with open(stand_in.prefs, "w") as f:
                json.dump(stored, f)
        run(journey)
    finally:
        stand_in.close()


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
        mini = app.find("the mini player with the track's title", is_mini, 30)
    except JourneyFailed as failure:
        shown = sorted({n.name for n in app.find_all(button(lambda name: True))})
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + ", ".join(shown))

    share_the_track(app, mini)


def buttons_on_screen(app):
    return ", ".join(sorted({n.name for n in app.find_all(button(lambda name: True))}))


def saved_copies():
    home = os.environ["HOME"]
    return [os.path.join(d, f) for d, _, files in os.walk(home) for f in files if f.endswith(".mp3")]


def share_the_track(app, mini):
    """The full player's Share asks where to save the file and copies it there."""
    app.press(mini)
    app.press(app.find("the player's Share action", button(lambda name: name == "Share"), 30))
    try:
        save = app.find("the save dialog's Save button", button(lambda name: name == "Save"), 30)
    except JourneyFailed as failure:
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + buttons_on_screen(app))
    # A screen reader's press, as on every other button.
    app.press(save)
    copies = app.wait_until("the shared file saved in the home folder", saved_copies, 30)
    with open(copies[0], "rb") as f:
        if len(f.read()) == 0:
            raise JourneyFailed("the saved copy is empty: " + copies[0])
    app.press(app.find("the player's close button", button(lambda name: name == "Close the player"), 30))


def same_text(a, b):
    """Names compared in one normal form: য় is stored as one letter and may be typed as two."""
    return unicodedata.normalize("NFC", a) == unicodedata.normalize("NFC", b)


def play_a_shipped_album(app):
    """A shipped album's track downloads whole (its checksum holds) and plays.
    A progress row exists by now, so the finished download does not start
    playback by itself: the row's Play does."""
    app.press(app.find("the Audio tab",
                       lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the shipped album's card on the audio home",
                       button(lambda name: same_text(name, SHIPPED_ALBUM)), 60))
    try:
        download = app.find("the shipped track's download button",
                            button(lambda name: same_text(name, "Download " + SHIPPED_TRACK)), 30)
    except JourneyFailed as failure:
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + buttons_on_screen(app))
    app.press(download)
    try:
        play = app.find("the shipped track's Play button after its download",
                        button(lambda name: same_text(name, "Play " + SHIPPED_TRACK)), 60)
    except JourneyFailed as failure:
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + buttons_on_screen(app) +
                            "\nlog:\n" + app.log_tail())
    media = os.path.join(os.environ["XDG_DATA_HOME"], "velisto", "media", SHIPPED_FILE)
    if not os.path.isfile(media) or os.path.getsize(media) == 0:
        raise JourneyFailed("the downloaded track is not at " + media)
    app.press(play)
    try:
        # The player's Play is a toggle, checked while it plays.
        app.find("the playing shipped track",
                 lambda n: (button(lambda name: same_text(name, "Pause " + SHIPPED_TRACK) or
                                   same_text(name, SHIPPED_TRACK + ", open the player"))(n)
                            or (n.getRole() == pyatspi.ROLE_CHECK_BOX and n.name == "Play" and App.showing(n)
                                and n.getState().contains(pyatspi.STATE_CHECKED))), 30)
    except JourneyFailed as failure:
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + buttons_on_screen(app))


def click(node):
    """A pointer click in the middle of a control."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=False)
    time.sleep(0.3)


def type_into(app, field, text):
    """Without a window manager the keyboard goes to the window under the pointer."""
    click(field)
    subprocess.run(["xdotool", "type", "--delay", "5", text], check=False)


def import_the_demo_playlist(app, round_):
    """The playlist import against the stand-in: the album is stored and its
    page opens. Run in a fresh start of the program each time (the album page
    has no way back to the home page)."""
    app.press(app.find("the Audio tab",
                       lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    if round_ > 1:
        app.find("the imported album's card on the audio home", button(lambda name: name == DEMO_PLAYLIST), 30)
    app.press(app.find("the home page's menu", button(lambda name: name == "Menu"), 30))
    item = app.find("the menu's playlist import",
                    lambda n: (n.name or "") == "Add Youtube Playlist" and App.showing(n), 30)
    click(item)  # the menu's items offer no press action on the bus
    field = app.find("the playlist link field", lambda n: (n.name or "") == "Playlist URL" and App.showing(n), 30)
    type_into(app, field, DEMO_PLAYLIST_LINK)
    app.press(app.find("the Create button", button(lambda name: name == "Create"), 30))
    try:
        app.find("the imported album's page (import %d)" % round_,
                 lambda n: (n.name or "") == "Refresh Youtube Playlist" and App.showing(n), 60)
        app.find("the imported album's first video",
                 lambda n: "ডেমো পর্ব 1" in (n.name or "") and App.showing(n), 30)
    except JourneyFailed as failure:
        raise JourneyFailed(str(failure) + "\nbuttons on screen: " + buttons_on_screen(app))


def stored_playlists():
    db = os.path.join(os.environ["XDG_DATA_HOME"], "velisto", "databases", "secondary.db")
    with sqlite3.connect(db) as connection:
        playlists = connection.execute("SELECT uuid, title FROM custom_playlists").fetchall()
        items = connection.execute("SELECT COUNT(*) FROM custom_playlist_items").fetchone()[0]
    return playlists, items


def main():
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    try:
        run(journey)
        run(play_a_shipped_album)
        # Importing the same link again refreshes the one album it made.
        for round_ in (1, 2):
            run(lambda app: import_the_demo_playlist(app, round_))
        playlists, items = stored_playlists()
        if len(playlists) != 1 or playlists[0][1] != DEMO_PLAYLIST or items != 3:
            print("FAIL: after two imports the stored playlists are %r with %d videos" % (playlists, items))
            sys.exit(1)
    finally:
        stand_in.close()


if __name__ == "__main__":
    main()
