"""What reaches Orca 43 beside its speech server (espeak-ng): the demo
album's tracks, whose titles end in a Bengali digit, Tabbed through with
speech lasting after them (nothing with a Bengali digit reaches Orca); the
settings' zoom note said once, and not again when the page comes back; a
popup menu named after its opener however it opens, counting its own
entries; the playlist import's error said as an announcement, as toasts
are. Every server is the local stand-in, on loopback. Run beside Orca
(run_journey.sh --orca)."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import journey_pages as pages  # noqa: E402
from journey import App, JourneyFailed, shown, tab_to, wait_focus  # noqa: E402
from journey_audio import DEMO_ALBUM, DEMO_TRACK, run_beside_stand_in, click  # noqa: E402

from orca import BENGALI_DIGIT, Orca  # noqa: E402

SECOND_TRACK = DEMO_TRACK[:-1] + "2"


def track_row(name):
    return lambda n: shown(pyatspi.ROLE_PUSH_BUTTON)(n) and (n.name or "").split(",")[0] == name


def zoom_note_once(app, orca):
    """Reset zoom says "App Zoom 1.0" once; back from the theme picker, the
    settings page does not say it again."""
    pages.open_page(app, "settings")
    for button, note in (("Zoom in", "App Zoom 1.1"), ("Reset zoom", "App Zoom 1.0")):
        control = app.find("the %s button" % button, pages.button(button), 30)
        app.focus(control, "the %s button" % button)
        orca.wait_for_quiet()
        orca.mark()
        App.key("Return")
        orca.said_once(note)
    app.press(app.find("the Theme row", pages.button(prefix="Theme,"), 30))
    app.wait_until("the theme picker", lambda: pages.settled(app) and pages.page_titled("Theme")(app), 30)
    orca.wait_for_quiet()
    orca.mark()
    App.key("Escape")
    app.wait_until("the settings page again", lambda: pages.settled(app) and pages.page_titled("Settings")(app), 30)
    orca.wait_for("Theme, ")
    orca.wait_for_quiet()
    orca.never_said(re.compile(r"^App Zoom 1\.0\.?$"))
    App.key("alt+Left")
    app.wait_until("the home screen", lambda: pages.at_home(app), 30)


def demo_album_tracks(app, orca):
    """Tab through the demo album's tracks: their titles reach Orca with
    ASCII digits and speech goes on after them."""
    pages.tab("Audio")(app)
    app.press(app.find("the Sync button", pages.button("Sync"), 30))
    app.press(app.find("the demo album's card", pages.button(DEMO_ALBUM), 60))
    first = app.find("the first track's row", track_row(DEMO_TRACK), 30)
    orca.wait_for_quiet()
    orca.mark()
    app.focus(first, "the first track's row")
    orca.wait_for(DEMO_TRACK + " push button")
    tab_to(app, "the second track's row", track_row(SECOND_TRACK))
    orca.wait_for(SECOND_TRACK)
    # Speech after the tracks: the server still speaks what Orca hands it.
    tab_to(app, "the second track's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Track menu of " + SECOND_TRACK))
    orca.wait_for("Track menu of " + SECOND_TRACK)
    orca.wait_for_quiet()
    orca.never_said(BENGALI_DIGIT)
    orca.speech_lasts()


def album_menu(app, orca):
    """On the album page: the album menu opened by a screen reader's press,
    with the focus on a track row, is named after its button; opened from
    the keyboard, Where Am I says its first entry is the first of its
    shown entries."""
    menu_button = app.find("the album menu button", shown(pyatspi.ROLE_PUSH_BUTTON, "Album menu"), 30)
    app.press(menu_button)

    def menu():
        for node in app.find_all(lambda n: n.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)
                                 and App.showing(n)):
            return node
        return None
    opened = app.with_tree("the album menu", menu, 30)
    if opened.name != "Album menu":
        raise JourneyFailed("the menu opened by a press is named %r" % opened.name)
    App.key("Escape")
    app.wait_until("the menu to close", lambda: menu() is None, 30)
    app.focus(menu_button, "the album menu button")
    orca.wait_for_quiet()
    orca.mark()
    App.key("Return")
    entry = wait_focus(app, "the menu's first entry", lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM)
    entries = app.with_tree("the menu's entries", lambda: [n for n in app.find_all(
        lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and App.showing(n))] or None, 30)
    # Orca's Where Am I (keypad Enter) says where in the menu the entry is.
    orca.wait_for(entry.name)
    orca.wait_for_quiet(1.0)
    orca.mark()
    App.key("KP_Enter")
    said = orca.wait_for(re.compile(r"\b1 of \d+"))
    count = int(re.search(r"\b1 of (\d+)", said).group(1))
    if count != len(entries):
        raise JourneyFailed("the first of %d entries (%r) was said as %r"
                            % (len(entries), entry.name, said))
    App.key("Escape")
    app.wait_until("the menu to close", lambda: menu() is None, 30)
    App.key("alt+Left")
    app.wait_until("the home screen", lambda: pages.at_home(app), 30)


def import_error(app, orca):
    """The playlist import's error (an empty link) is announced, as toasts are."""
    app.press(app.find("the home page's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Menu"), 30))
    item = app.find("the menu's playlist import", shown(name="Add Youtube Playlist"), 30)
    click(item)
    app.find("the import dialog", shown(pyatspi.ROLE_DIALOG, "Create custom album"), 30)
    create = app.find("the Create button", shown(pyatspi.ROLE_PUSH_BUTTON, "Create"), 30)
    app.focus(create, "the Create button")
    orca.wait_for_quiet()
    orca.mark()
    App.key("Return")
    orca.wait_for(lambda spoken: spoken.rstrip(".") == "Please enter a valid URL")
    App.key("Escape")
    app.wait_until("the dialog to close",
                   lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Create custom album")), 30)


def journey(app):
    orca = Orca(app)
    app.wait_until("the home screen", lambda: pages.at_home(app), 90)
    app.wait_until("the first sync's toast",
                   lambda: any("SPEECH OUTPUT: 'Synced " in line for line in orca._lines()), 60)
    demo_album_tracks(app, orca)
    album_menu(app, orca)
    zoom_note_once(app, orca)
    import_error(app, orca)
    orca.speech_lasts()


def main():
    run_beside_stand_in(journey)


if __name__ == "__main__":
    main()
