"""What Orca says in the full player, by keyboard: Loop's and Speed's new
value after Enter (once, alone: nothing of the dialog around it; both are
buttons), the play control's new state after Enter and after Space (and its
keeping the focus as the track starts), and the seek slider's position as a
time of the track's length, also after an arrow key (never its bare
seconds, never after the dialog's name); Share's save dialog, which opens in
its name box, whose Cancel Tab reaches and whose Escape gives the focus back
to Share; and nothing said of the player once it has closed. Runs beside
Orca (run_journey.sh --orca). Every server is the local stand-in, on
loopback."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, shown, tab_to, wait_focus  # noqa: E402
from journey_audio import DEMO_ALBUM, DEMO_TRACK, run_beside_stand_in, button  # noqa: E402
from orca import Orca  # noqa: E402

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


def said_alone(orca, pattern):
    """The value said once, in a phrase of its own, with no dialog named
    around it (a note inside the dialog had Orca say the window and the
    dialog with its title first)."""
    orca.wait_for(pattern)
    orca.wait_for_quiet(1.0)
    heard = orca.heard()
    holding = [p for p in heard if pattern.search(p)]
    if len(holding) != 1:
        raise JourneyFailed("Orca should say %r once; it said:\n%s"
                            % (pattern.pattern, "\n".join("  " + repr(p) for p in heard[-40:])))
    around = [p for p in heard if re.search(r"\bdialog\b", p) or p == "Velisto"]
    if around:
        raise JourneyFailed("Orca said the dialog around the value %r:\n%s"
                            % (pattern.pattern, "\n".join("  " + repr(p) for p in heard[-40:])))


def journey(app):
    orca = Orca(app)
    app.press(app.find("the Audio tab", lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the Sync button", button(lambda name: name == "Sync"), 30))
    app.press(app.find("the demo album's card", button(lambda name: name == DEMO_ALBUM), 60))
    app.press(app.find("the track's download button", button(lambda name: name == "Download " + DEMO_TRACK), 30))
    # The first finished download plays and opens the full player.
    app.find("the full player", button(lambda name: name == "Close the player"), 60)
    subprocess.run(["xdotool", "search", "--name", "Velisto", "windowactivate"], check=False)

    # Loop is a button (nothing opens); its new value is said once.
    loop = app.find("the Loop action", node(pyatspi.ROLE_PUSH_BUTTON, lambda name: name == "Loop Off"), 30)
    orca.mark()
    focus(app, loop, "Loop")
    orca.wait_for("Loop Off push button")
    orca.mark()
    subprocess.run(["xdotool", "key", "Return"], check=False)
    said_alone(orca, re.compile(r"^Loop One\.?$"))

    speed = app.find("the Speed action", node(pyatspi.ROLE_PUSH_BUTTON, lambda name: name.startswith("Speed ")), 30)
    orca.mark()
    focus(app, speed, "Speed")
    orca.wait_for("push button")
    orca.wait_for_quiet(1.0)
    orca.mark()
    subprocess.run(["xdotool", "key", "Return"], check=False)
    said_alone(orca, re.compile(r"^Speed 1\.25x\.?$"))

    play = app.find("the play control", node(pyatspi.ROLE_CHECK_BOX, lambda name: name == "Play"), 30)
    orca.mark()
    focus(app, play, "Play")
    orca.wait_for("Play check box")
    was_playing = App.checked(play)
    orca.mark()
    subprocess.run(["xdotool", "key", "Return"], check=False)
    said = orca.wait_for(re.compile(r"^(not )?checked$"))
    if said != ("not checked" if was_playing else "checked"):
        raise JourneyFailed("after Enter on Play (playing: %s) Orca said %r" % (was_playing, said))
    # The track's start keeps the focus where it was.
    time.sleep(1)
    if not play.getState().contains(pyatspi.STATE_FOCUSED):
        raise JourneyFailed("the play control lost the keyboard focus as the track started")
    # Space plays and pauses too, and is said as Enter is: the new state.
    orca.wait_for_quiet(1.0)
    was_playing = App.checked(play)
    orca.mark()
    subprocess.run(["xdotool", "key", "space"], check=False)
    said = orca.wait_for(re.compile(r"^(not )?checked$"))
    if said != ("not checked" if was_playing else "checked"):
        raise JourneyFailed("after Space on Play (playing: %s) Orca said %r" % (was_playing, said))

    seek = app.find("the seek slider", node(pyatspi.ROLE_SLIDER, lambda name: name.startswith("Seek, ")), 30)
    orca.mark()
    focus(app, seek, "the seek slider")
    orca.wait_for(re.compile(r"Seek, \d+:\d\d of 0:03 slider"))
    # An arrow says the new time of the length, never the bare seconds; the
    # playing track's position is not read out either.
    orca.wait_for_quiet(1.0)
    orca.mark()
    subprocess.run(["xdotool", "key", "Right"], check=False)
    orca.wait_for(re.compile(r"^\d+:\d\d of 0:03\.?$"))
    orca.wait_for_quiet(2.0)
    orca.never_said(re.compile(r"^\d+(\.\d+)?\.?$"))
    orca.never_said(re.compile(r"\bdialog\b"))

    # Share's save dialog: Tab reaches Cancel, Cancel is said as a button,
    # and Escape gives the focus back to Share.
    share = app.find("the Share action", node(pyatspi.ROLE_PUSH_BUTTON, lambda name: name == "Share"), 30)
    focus(app, share, "Share")
    orca.mark()
    subprocess.run(["xdotool", "key", "Return"], check=False)
    app.find("the save dialog", shown(pyatspi.ROLE_DIALOG), 30)
    # It opens where the user types: its name box, said with the name it holds.
    wait_focus(app, "the save dialog's name box", lambda n: n.name == "File name")
    orca.wait_for("File name text")
    orca.wait_for(re.compile(r"\.mp3\.?$"))
    orca.mark()
    tab_to(app, "the save dialog's Cancel", lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Cancel",
           most=12)
    orca.wait_for("Cancel push button")
    app.key("Escape")
    wait_focus(app, "Share after the save dialog", lambda n: n.name == "Share")

    # The player closed: nothing more of it is said (no empty note of a
    # closed dialog).
    close = app.find("the player's Close", button(lambda name: name == "Close the player"), 30)
    orca.wait_for_quiet(1.0)
    orca.mark()
    app.press(close)
    app.with_tree("the player closed", lambda: not app.find_all(button(lambda name: name == "Close the player")))
    orca.wait_for_quiet(2.0)
    orca.never_said(re.compile(r"\bdialog\b"))


def main():
    run_beside_stand_in(journey)


if __name__ == "__main__":
    main()
