"""What Orca 43 says, not what the bus holds: the folder editor's title
said once as it opens, a toast spoken once as it shows (and the keys
still in the folder name box after a refused Enter),
the folder colours a named group whose arrow keys choose and say the new
colour once, the focus on the next folder row after a delete is confirmed
(with the toast "Folder deleted!" said once), and the search status line
said once, with its count, when the search ends, and not again when the
page comes back from a found post. Run beside Orca
(run_journey.sh --orca)."""

import os
import re
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, focused_node, run, tab_to, wait_focus  # noqa: E402

from orca import Orca  # noqa: E402

TIMEOUT = 30
FOLDER = "Spoken shelf"
# The status of a finished search: "'বই' - Found 22 items".
STATUS = re.compile(r"^'বই' - Found (\d+) items?$")


def nfc(text):
    return unicodedata.normalize("NFC", text or "")


def shown(role=None, name=None):
    def test(n):
        if role is not None and n.getRole() != role:
            return False
        return App.showing(n) and (name is None or nfc(n.name) == nfc(name))
    return test


def folder_editor(orca, app):
    app.find("the Bookmark tab", shown(pyatspi.ROLE_PAGE_TAB, "Bookmark"), 60)
    tab_to(app, "the Bookmark tab", shown(pyatspi.ROLE_PAGE_TAB, "Bookmark"))
    app.key("Return")
    tab_to(app, "the add-folder button", shown(pyatspi.ROLE_PUSH_BUTTON, "Add folder"))
    orca.wait_for_quiet()
    orca.mark()
    app.key("Return")
    app.find("the folder editor", shown(pyatspi.ROLE_DIALOG, "Create new folder"), TIMEOUT)
    box = wait_focus(app, "the folder name box", lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                     and n.name == "Folder name")
    # Its title once, though the editor calls itself a dialog inside the
    # popup and puts the caret in the box as it is made.
    orca.wait_for("Folder name text")
    orca.said_once("Create new folder dialog")

    # Enter with no name: the toast is said once and the keys stay in the box.
    orca.mark()
    app.key("Return")
    orca.said_once("Enter a folder name!")
    for key in FOLDER:
        app.key("space" if key == " " else key)

    def typed():
        text = box.queryText()
        return text.getText(0, text.characterCount) == FOLDER
    app.wait_until("the name typed after the refused Enter in the box", typed, TIMEOUT)

    # Tab enters the named colour group at the chosen colour; an arrow
    # chooses the next one, said once as chosen.
    orca.mark()
    first = tab_to(app, "the chosen colour", lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON)
    if not App.checked(first):
        raise JourneyFailed("Tab reached the colour %r, not the chosen one" % first.name)
    orca.wait_for("Folder color")
    orca.wait_for_quiet()
    orca.mark()
    app.key("Right")
    second = wait_focus(app, "the next colour", lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON
                        and n.name != first.name)
    app.with_tree("the next colour chosen", lambda: App.checked(focused_node(app)))
    orca.wait_for(nfc(second.name))
    orca.wait_for_quiet()
    states = [p for p in orca.heard() if "selected" in p or "checked" in p]
    if len(states) != 1 or "not " in states[0]:
        raise JourneyFailed("the new colour's state was not said once as chosen: %r" % orca.heard())

    tab_to(app, "the Create button", shown(pyatspi.ROLE_PUSH_BUTTON, "Create"))
    orca.wait_for_quiet()
    orca.mark()
    app.key("Return")
    app.wait_until("the editor to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Create new folder")),
                   TIMEOUT)
    app.find("the new folder's row", shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER), TIMEOUT)
    # The focus goes from the closing editor straight back to the page: no
    # nameless dialog on the way.
    orca.wait_for_quiet()
    orca.never_said(re.compile(r"^dialog\.?$"))


def delete_folder(orca, app):
    tab_to(app, "the new folder's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Folder menu of " + FOLDER))
    app.key("Return")
    wait_focus(app, "the menu's first entry", shown(pyatspi.ROLE_MENU_ITEM, "Edit"))
    app.key("Down")
    wait_focus(app, "the menu's Delete", shown(pyatspi.ROLE_MENU_ITEM, "Delete"))
    app.key("Return")
    wait_focus(app, "the dialog's Cancel", shown(pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    tab_to(app, "the dialog's Confirm", shown(pyatspi.ROLE_PUSH_BUTTON, "Confirm"), key="shift+Tab")
    orca.mark()
    app.key("Return")
    app.wait_until("the folder to go", lambda: not app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER)), TIMEOUT)
    row = wait_focus(app, "the keys on the next folder row",
                     lambda n: n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX)
                     and n.name not in ("", "Confirm", "Cancel") and not n.name.startswith("Folder menu"))
    orca.said_once("Folder deleted!")
    orca.wait_for(nfc(row.name))


def search(orca, app):
    tab_to(app, "the home menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Menu"))
    app.key("Return")
    wait_focus(app, "the menu's Search", shown(pyatspi.ROLE_MENU_ITEM, "Search"))
    orca.mark()
    app.key("Return")
    box = wait_focus(app, "the search box", lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    # A user types once the box is heard: Orca, entering the page behind the
    # typing, would read the finished search's status among its labels.
    orca.wait_for("Search text")
    orca.wait_for_quiet(1.0)
    # xdotool maps a letter the keyboard lacks onto a spare key for one press
    # and takes the key back after it: a program far behind under load can
    # read the press after that and get no letter. The word is typed again
    # then (a lost press, not a late one: the wait is long), and what Orca
    # says is counted from the last typing on.
    def shows():
        text = box.queryText()
        return nfc(text.getText(0, text.characterCount)) == nfc("বই")
    for attempt in range(3):
        if attempt:
            app.key("ctrl+a")
            app.key("BackSpace")
            orca.wait_for_quiet(1.0)
        orca.mark()
        subprocess.run(["xdotool", "type", "--delay", "150", "বই"], check=False)
        try:
            app.wait_until("the box to show the word typed", shows, 5)
            break
        except JourneyFailed:
            if attempt == 2:
                raise

    # The status the bus shows once the search has ended holds its count;
    # the sample content has posts with the word.
    def status():
        for node in app.find_all(lambda n: App.showing(n) and " - Found " in (n.name or "")):
            found = STATUS.match(nfc(node.name))
            if found and int(found.group(1)) > 0:
                return nfc(node.name)
        return None
    text = app.with_tree("the status line of the finished search", status, TIMEOUT * 2)

    # The announcement is the status alone; Orca may also read it among the
    # page's other texts when it enters the page late (behind the typing).
    def announced(spoken):
        return spoken.rstrip(".") == text
    announced.__doc__ = "the status %r as an announcement" % text
    orca.said_once(announced)
    counts = [p for p in orca.heard() if re.fullmatch(r"'.*' - Found \d+ items?\.?", p)]
    if len(counts) != 1:
        raise JourneyFailed("Orca announced more than the finished search's count: %r" % counts)

    # Back from a found post, the page's old status is not announced again.
    found = app.find("a found post", lambda n: shown(pyatspi.ROLE_PUSH_BUTTON)(n) and (n.description or "").startswith("Article"),
                     TIMEOUT)
    app.press(found)
    app.find("the reader", shown(pyatspi.ROLE_PUSH_BUTTON, "More options"), TIMEOUT)
    orca.wait_for_quiet()
    orca.mark()
    app.key("alt+Left")
    app.wait_until("the search page again",
                   lambda: not app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "More options")), TIMEOUT)
    app.with_tree("the status line again", status, TIMEOUT)
    orca.wait_for_quiet()
    orca.never_said(announced)


def journey(app):
    orca = Orca(app)
    folder_editor(orca, app)
    delete_folder(orca, app)
    search(orca, app)


if __name__ == "__main__":
    run(journey)
