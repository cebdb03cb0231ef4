"""What Orca says of a dialog: the tab-bar sheet, the image download, the
reader's bookmark sheet, the reciters' information, the playlist import and
the album page's "Delete?" question are each announced once, as one named
dialog with its text (its title said once), take the focus, keep Tab inside
them, leave the page behind them off the bus while open, and give the focus
back on closing; a folder row of the bookmark sheet says its new state once
after Return; the import's link field says the link it holds when the focus
comes back to it; a sync that finds nothing new is said once. Every server
is the local stand-in, on loopback. Run beside Orca (run_journey.sh --orca)."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import journey_pages as pages  # noqa: E402
from journey import App, JourneyFailed, shown, wait_focus  # noqa: E402
from journey_audio import run_beside_stand_in, click, type_into  # noqa: E402

from orca import Orca  # noqa: E402

IMPORT_TEXT = "You can create a album from any youtube playlist"
PAGE_CONTROLS = ("Back push button", "Album menu push button", "Download all audio push button",
                 "Refresh push button")

def no_unnamed_dialog(orca):
    """A dialog without a name is spoken as a phrase that starts with the role."""
    for phrase in orca.heard():
        if re.match(r"dialog\b", phrase):
            raise JourneyFailed("Orca spoke an unnamed dialog: %r" % phrase)


def modal_dialog(app, name):
    node = app.with_tree("the dialog %r" % name,
                         lambda: (app.find_all(shown(pyatspi.ROLE_DIALOG, name)) or [None])[0])
    if not node.getState().contains(pyatspi.STATE_MODAL):
        raise JourneyFailed("the dialog %r is not modal on the bus" % name)
    return node


def press_row(app, orca, title):
    """Return on the settings row of that title, with Orca quiet and marked
    before it."""
    row = app.find("the %s row" % title, pages.button(prefix=title), 30)
    app.focus(row, "the %s row" % title)
    orca.wait_for_quiet()
    orca.mark()
    App.key("Return")


def tab_bar_sheet(app, orca):
    """The settings' tab-bar sheet: its title once (not again for the
    options' group). Before it, a sync that finds nothing new says so once."""
    pages.open_page(app, "settings")
    press_row(app, orca, "Sync Latest Contents")
    orca.said_once("Already up to date!")
    press_row(app, orca, "Tab-Bar Position")
    modal_dialog(app, "Choose Tab-Bar Position")
    orca.said_once("Choose Tab-Bar Position")
    no_unnamed_dialog(orca)
    App.key("Escape")
    app.wait_until("the sheet to close",
                   lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Choose Tab-Bar Position")), 30)
    # The image download says how far it is: its title once, when it opens,
    # not again with every step it says.
    press_row(app, orca, "Download Images")
    orca.wait_for("Downloading Images dialog")
    app.wait_until("the image download to end", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG)), 90)
    orca.said_once("Downloading Images dialog")
    App.key("alt+Left")
    app.wait_until("the home screen", lambda: pages.at_home(app), 30)


def bookmark_sheet(app, orca):
    """The reader's bookmark sheet: its title once; Return on a folder row
    says the row's new state once (not the whole row again after it)."""
    pages.tab("Blog")(app)
    pages.open_first_card(app)
    app.wait_until("the reader", lambda: pages.reader_open(app), 30)
    app.press(app.find("the reader's menu", pages.button("More options"), 30))
    item = app.find("the menu's Bookmark", shown(pyatspi.ROLE_MENU_ITEM, "Bookmark"), 30)
    orca.wait_for_quiet()
    orca.mark()
    click(item)
    sheet = app.find("the bookmark sheet", lambda n: shown(pyatspi.ROLE_DIALOG)(n)
                     and (n.name or "").startswith("Bookmark: "), 30)
    row = wait_focus(app, "the first folder row", lambda n: n.getRole() == pyatspi.ROLE_CHECK_BOX)
    orca.said_once(sheet.name + " dialog")
    was_checked = App.checked(row)
    orca.mark()
    App.key("Return")
    app.wait_until("the row's new state", lambda: App.checked(row) != was_checked, 30)
    orca.wait_for(re.compile(r"^(not )?checked\.?$"))
    orca.wait_for_quiet()
    states = [p for p in orca.heard() if "checked" in p]
    if states != [("not checked" if was_checked else "checked")]:
        raise JourneyFailed("Return on the folder row %r (checked: %s) was said as %r"
                            % (row.name, was_checked, orca.heard()))
    App.key("Escape")
    app.wait_until("the sheet to close", lambda: not app.find_all(
        lambda n: shown(pyatspi.ROLE_DIALOG)(n) and (n.name or "").startswith("Bookmark: ")), 30)
    # A back key while the sheet is still closing is the closing's own (one
    # press must not leave the page too): Orca says the page once it is back.
    orca.wait_for_quiet()
    App.key("alt+Left")
    app.wait_until("the home screen", lambda: pages.at_home(app), 30)


def reciters_information(app, orca):
    """The reciters' information: its title once, though its content calls
    itself a dialog and the focus lands inside as it is made."""
    pages.tab("Audio")(app)
    pages.tap(pages.QURAN_ALBUM, pages.button(pages.QURAN_ALBUM))(app)
    info = app.find("the reciters' information button", pages.button("About Quran Audio"), 30)
    app.focus(info, "the reciters' information button")
    orca.wait_for_quiet()
    orca.mark()
    App.key("Return")
    modal_dialog(app, "Quran Audio")
    orca.said_once("Quran Audio dialog")
    no_unnamed_dialog(orca)
    orca.mark()
    App.key("Escape")
    app.wait_until("the information to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Quran Audio")),
                   30)
    orca.wait_for("About Quran Audio push button")
    App.key("Escape")
    app.wait_until("the home screen", lambda: pages.at_home(app), 30)


def journey(app):
    orca = Orca(app)
    app.wait_until("the home screen", lambda: pages.at_home(app), 90)
    # The first sync ends with its toast (spanning lines: the log is read).
    app.wait_until("the first sync's toast",
                   lambda: any("SPEECH OUTPUT: 'Synced " in line for line in orca._lines()), 60)
    tab_bar_sheet(app, orca)
    bookmark_sheet(app, orca)
    reciters_information(app, orca)
    app.press(app.find("the Audio tab",
                       lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the home page's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Menu"), 30))
    item = app.find("the menu's playlist import", shown(name="Add Youtube Playlist"), 30)
    orca.mark()
    click(item)  # the menu's items offer no press action on the bus
    modal_dialog(app, "Create custom album")
    orca.wait_for("Create custom album dialog")
    orca.wait_for("Playlist URL")
    orca.said_once("Create custom album")
    orca.said_once(IMPORT_TEXT)
    no_unnamed_dialog(orca)
    if app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "Menu")):
        raise JourneyFailed("the home page stays on the bus under the import dialog")

    # The demo playlist becomes an album; its page opens.
    with open(os.path.join(sys.argv[2], "dev_server.log")) as f:
        link = re.search(r"https://www\.youtube\.com/playlist\?list=\S+", f.read()).group(0)
    type_into(app, app.find("the link field", shown(name="Playlist URL"), 10), link)
    # The field says what it holds when the focus comes back to it.
    orca.wait_for_quiet()
    App.key("Tab")
    orca.wait_for_quiet(1.0)
    orca.mark()
    App.key("shift+Tab")
    orca.wait_for("Playlist URL text")
    orca.wait_for(lambda spoken: "youtube.com/playlist" in spoken)
    App.key("Return")
    # The album menu from the keyboard, as its user opens it.
    menu_button = app.find("the album page's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Album menu"), 60)
    app.wait_until("the focus on the album menu",
                   lambda: menu_button.getState().contains(pyatspi.STATE_FOCUSED)
                   or menu_button.queryComponent().grabFocus() and False, 15)
    App.key("Return")
    item = app.find("the menu's Delete Playlist", shown(name="Delete Playlist"), 30)
    orca.mark()
    click(item)
    question = modal_dialog(app, "Delete?")
    text = question.description or ""
    if not text.startswith("This will delete ") or not text.endswith(" from your device"):
        raise JourneyFailed("the question's text on the bus: %r" % text)
    orca.wait_for("Delete? dialog")
    orca.wait_for_quiet()
    orca.said_once("Delete? dialog")
    orca.said_once("from your device")
    no_unnamed_dialog(orca)
    if app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "Album menu")):
        raise JourneyFailed("the album page stays on the bus under the question")

    # Tab and Shift+Tab stay inside: Confirm and Cancel, nothing of the page.
    orca.mark()
    for key in ("Tab", "Tab", "Tab", "shift+Tab"):
        App.key(key)
        orca.wait_for_quiet(1.0)
    orca.wait_for("Cancel push button")
    orca.wait_for("Confirm push button")
    for control in PAGE_CONTROLS:
        orca.never_said(control)

    # Escape closes it; the focus is back on the menu's button.
    orca.mark()
    App.key("Escape")
    app.wait_until("the question to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Delete?")), 30)
    orca.wait_for("Album menu push button")


def main():
    run_beside_stand_in(journey)


if __name__ == "__main__":
    main()
