"""What a screen reader hears in the audio views: the album header's facts,
the full player as a named dialog with its title, album and times, the
sleep timer's sheet and the timer and speed actions naming their values, and
the playlist import dialog that opens with the caret in its link field and
whose inline error is the field's description.
Every server is the local stand-in, on loopback."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run  # noqa: E402
from journey_audio import DEMO_ALBUM, DEMO_TRACK, StandIn, click  # noqa: E402

TEXT_ROLES = (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_TEXT, pyatspi.ROLE_HEADING,
              pyatspi.ROLE_PARAGRAPH)


def button(name_test):
    return lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and App.showing(n) and name_test(n.name or "")


def choice(name_test):
    """An action that steps through values (speed, loop): a button named with its value."""
    return button(name_test)


def text(name_test):
    return lambda n: n.getRole() in TEXT_ROLES and App.showing(n) and name_test(n.name or "")


def dialog(name):
    return lambda n: n.getRole() == pyatspi.ROLE_DIALOG and (n.name or "") == name and App.showing(n)


def with_tree(app, what, probe, timeout=30):
    return app.with_tree(what, lambda: (app.find_all(probe) or [None])[0], timeout)


def inside(node, predicate):
    """The first node below `node` that passes."""
    pending = [node]
    while pending:
        current = pending.pop()
        try:
            if current is not node and predicate(current):
                return current
            pending.extend(current.getChildAtIndex(i) for i in range(current.childCount))
        except Exception:
            continue
    return None


def journey(app):
    app.press(app.find("the Audio tab",
                       lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the Sync button", button(lambda name: name == "Sync"), 30))
    app.press(app.find("the demo album's card", button(lambda name: name == DEMO_ALBUM), 60))

    # The header's facts, each a text of its own.
    with_tree(app, "the album's track count", text(lambda name: name.startswith("Tracks: ")))
    with_tree(app, "the album's listened count", text(lambda name: name.startswith("Listened Tracks: 0 / ")))

    app.press(app.find("the track's download button", button(lambda name: name == "Download " + DEMO_TRACK), 30))
    # The first finished download plays and opens the full player.
    sheet = with_tree(app, "the full player as a dialog named Player", dialog("Player"), 60)
    for what, probe in (
            ("the track's title", text(lambda name: name == DEMO_TRACK)),
            ("the elapsed time", text(lambda name: name.startswith("Elapsed 00:"))),
            ("the remaining time", text(lambda name: name.startswith("Remaining 00:"))),
            ("the speed action with its speed", choice(lambda name: name == "Speed 1.0x")),
            ("the timer action", button(lambda name: name == "Sleep timer"))):
        if not inside(sheet, probe):
            raise JourneyFailed(what + " is not in the player\n" + app.dump(sheet))
    album = inside(sheet, text(lambda name: name == DEMO_ALBUM))
    if album is None:
        raise JourneyFailed("the album's title is not in the player\n" + app.dump(sheet))

    app.press(app.find("the speed action", choice(lambda name: name == "Speed 1.0x"), 10))
    app.find("the speed action naming the new speed", choice(lambda name: name == "Speed 1.25x"), 10)

    app.press(app.find("the timer action", button(lambda name: name == "Sleep timer"), 10))
    timer = with_tree(app, "the sleep timer as a dialog", dialog("Sleep timer"))
    for what, probe in (
            ("the timer's explanation",
             text(lambda name: name == "Set the timer to stop playing after a certain time")),
            ("the chosen minutes", text(lambda name: name == "20 min"))):
        if not inside(timer, probe):
            raise JourneyFailed(what + " is not in the timer sheet\n" + app.dump(timer))
    app.press(app.find("the timer's Set button", button(lambda name: name == "Set"), 10))
    app.find("the timer action naming its time",
             button(lambda name: name.startswith("Sleep timer, ") and name.endswith("s")), 10)
    app.press(app.find("the player's close button", button(lambda name: name == "Close the player"), 10))


def playlist_dialog(app):
    """The import dialog opens with the caret in its link field: keys typed
    right away (a space too) land there."""
    app.press(app.find("the Audio tab",
                       lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the home page's menu", button(lambda name: name == "Menu"), 30))
    item = app.find("the menu's playlist import",
                    lambda n: (n.name or "") == "Add Youtube Playlist" and App.showing(n), 30)
    click(item)  # the menu's items offer no press action on the bus
    with_tree(app, "the import dialog, named", dialog("Create custom album"))
    field = app.find("the focused link field",
                     lambda n: (n.name or "") == "Playlist URL" and App.showing(n)
                     and n.getState().contains(pyatspi.STATE_FOCUSED), 10)
    App.key("a")
    App.key("space")
    App.key("b")

    def typed():
        t = field.queryText()
        return t.getText(0, t.characterCount) == "a b"
    app.wait_until("the typed keys in the link field", typed, 10)
    with_tree(app, "the Create button, named", button(lambda name: name == "Create"))
    # Return refuses the text; the inline error is the field's description.
    App.key("Return")
    app.with_tree("the inline error as the field's description",
                  lambda: field.description == "Please enter a valid youtube playlist URL")


def main():
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    try:
        run(journey)
        run(playlist_dialog)
    finally:
        stand_in.close()


if __name__ == "__main__":
    main()
