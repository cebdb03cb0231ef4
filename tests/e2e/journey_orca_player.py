"""What Orca says in the full player, by keyboard: Loop's new value after
Enter, the play control's new state after Enter, and the seek slider's
position as a time of the track's length. Orca runs beside the program in
the journey's own session (with openbox, so the window takes the keys);
what it says is its debug log's SPEECH OUTPUT lines. Every server is the
local stand-in, on loopback."""

import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run  # noqa: E402
from journey_audio import DEMO_ALBUM, DEMO_TRACK, StandIn, button  # noqa: E402

SPEECH = re.compile(r"SPEECH OUTPUT: '([^']*)'")


class Orca:
    """Orca 43 speaking into a null sound card, its debug log line by line."""

    def __init__(self, root):
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    "DefaultModule espeak-ng\n")
        with open(os.path.join(os.environ["HOME"], ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.log_path = os.path.join(root, "orca.log")
        quiet = subprocess.DEVNULL
        self.wm = subprocess.Popen(["openbox"], stdout=quiet, stderr=quiet, start_new_session=True)
        # script(1) gives Orca a terminal, so its log is written line by line.
        self.process = subprocess.Popen(["script", "-q", "-f", "-c", "orca --replace --debug-file=/dev/stdout",
                                         self.log_path], stdout=quiet, stderr=quiet, start_new_session=True)
        deadline = time.monotonic() + 120  # a loaded machine starts it slowly
        while "Screen reader on" not in " ".join(self.said()):
            if time.monotonic() > deadline:
                self.close()
                raise JourneyFailed("Orca did not start")
            time.sleep(0.2)

    def said(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return SPEECH.findall(f.read())
        except FileNotFoundError:
            return []

    def wait_for(self, what, test, since, timeout=30):
        """The first thing said after `since` (a count of utterances) that passes."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for utterance in self.said()[since:]:
                if test(utterance):
                    return utterance
            time.sleep(0.2)
        raise JourneyFailed("Orca never said %s; it said: %r" % (what, self.said()[since:]))

    def close(self):
        for process in (self.process, self.wm):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)


def node(role, name_test):
    return lambda n: n.getRole() == role and App.showing(n) and name_test(n.name or "")


def focus(app, target, what):
    """Keyboard focus on the control, as Tab would put it there."""
    try:
        target.queryComponent().grabFocus()
    except Exception:  # noqa: BLE001 - fall back to Tab below
        pass
    for _ in range(60):
        if target.getState().contains(pyatspi.STATE_FOCUSED):
            return
        subprocess.run(["xdotool", "key", "Tab"], check=False)
        time.sleep(0.3)
    raise JourneyFailed("could not bring the keyboard focus to " + what + "\n" + app.dump())


def journey(app, orca):
    app.press(app.find("the Audio tab", lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the Sync button", button(lambda name: name == "Sync"), 30))
    app.press(app.find("the demo album's card", button(lambda name: name == DEMO_ALBUM), 60))
    app.press(app.find("the track's download button", button(lambda name: name == "Download " + DEMO_TRACK), 30))
    # The first finished download plays and opens the full player.
    app.find("the full player", button(lambda name: name == "Close the player"), 60)
    subprocess.run(["xdotool", "search", "--name", "Velisto", "windowactivate"], check=False)

    loop = app.find("the Loop action", node(pyatspi.ROLE_COMBO_BOX, lambda name: name == "Loop Off"), 30)
    since = len(orca.said())
    focus(app, loop, "Loop")
    orca.wait_for("the focused Loop's name", lambda s: "Loop Off" in s, since)
    since = len(orca.said())
    subprocess.run(["xdotool", "key", "Return"], check=False)
    orca.wait_for("Loop's new value after Enter", lambda s: "Loop One" in s, since)

    play = app.find("the play control", node(pyatspi.ROLE_CHECK_BOX, lambda name: name == "Play"), 30)
    since = len(orca.said())
    focus(app, play, "Play")
    orca.wait_for("the focused play control", lambda s: s.startswith("Play"), since)
    was_playing = App.checked(play)
    since = len(orca.said())
    subprocess.run(["xdotool", "key", "Return"], check=False)
    said = orca.wait_for("the play control's new state after Enter", lambda s: s in ("checked", "not checked"),
                         since)
    if said != ("not checked" if was_playing else "checked"):
        raise JourneyFailed("after Enter on Play (playing: %s) Orca said %r" % (was_playing, said))
    # The track's start keeps the focus where it was.
    time.sleep(1)
    if not play.getState().contains(pyatspi.STATE_FOCUSED):
        raise JourneyFailed("the play control lost the keyboard focus as the track started")

    seek = app.find("the seek slider", node(pyatspi.ROLE_SLIDER, lambda name: name.startswith("Seek, ")), 30)
    since = len(orca.said())
    focus(app, seek, "the seek slider")
    orca.wait_for("the seek slider's time of the track's length",
                  lambda s: re.search(r"Seek, \d+:\d\d of 0:03", s) is not None, since)


def main():
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    orca = None
    try:
        orca = Orca(sys.argv[2])
        run(lambda app: journey(app, orca))
    except JourneyFailed as failure:
        print("FAIL:", failure)
        sys.exit(1)
    finally:
        if orca:
            orca.close()
        stand_in.close()


if __name__ == "__main__":
    main()
