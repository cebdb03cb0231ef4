"""Bookmarking by keyboard alone, read back over the accessibility bus: a
post opened from the Blog tab, its bookmark sheet a dialog named after the
post with a check box per folder, a new folder made in a named text box
with its colours as radio buttons, the post checked into it by a screen
reader's press (once: a press that tapped twice would read unchanged), the
focus back on the control that opened the sheet, then the folder found on
the Bookmark tab, opened, the post's card found by its name and removed,
and the way back by the keys."""

import os
import re
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, focused_node, page, run, tab_to, wait_focus  # noqa: E402

TIMEOUT = 30
FOLDER = "Journey shelf"
# "December 23, 2025" or "3 days ago" after the card's title.
DATED = re.compile(r", ([A-Z][a-z]+ \d{1,2}, \d{4}|\d+ \w+ ago)(, Read)?$")


def same(a, b):
    """Texts compared in one normal form: the content keeps its letters
    precomposed, the bus may not."""
    return unicodedata.normalize("NFC", a or "") == unicodedata.normalize("NFC", b or "")


def shown(role=None, name=None):
    def test(n):
        if role is not None and n.getRole() != role:
            return False
        return App.showing(n) and (name is None or same(n.name, name))
    return test


def below(node, predicate):
    found = []
    pending = [node.getChildAtIndex(i) for i in range(node.childCount)]
    while pending:
        current = pending.pop(0)
        try:
            if current is None:
                continue
            if predicate(current):
                found.append(current)
            pending.extend(current.getChildAtIndex(i) for i in range(current.childCount))
        except Exception:
            continue
    return found


def sheet_rows(sheet):
    return below(sheet, lambda n: n.getRole() == pyatspi.ROLE_CHECK_BOX and App.showing(n))


def open_post(app):
    app.find("the Blog tab", shown(pyatspi.ROLE_PAGE_TAB, "Blog"), 60)
    tab_to(app, "the Blog tab", shown(pyatspi.ROLE_PAGE_TAB, "Blog"))
    app.key("Return")
    card = tab_to(app, "an article card", lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                  and (n.description or "").startswith("Article"))
    match = DATED.search(card.name or "")
    if not match:
        raise JourneyFailed("the card's name carries no date: %r" % card.name)
    title = card.name[:match.start()]
    app.key("Return")
    app.find("the reader named after its post", page(title), TIMEOUT)
    return title


def bookmark_sheet(app, title):
    opener = tab_to(app, "the reader's More options", shown(pyatspi.ROLE_PUSH_BUTTON, "More options"))
    app.key("Return")
    wait_focus(app, "the menu's Bookmark entry", shown(pyatspi.ROLE_MENU_ITEM, "Bookmark"))
    app.key("Return")
    sheet = app.with_tree("the sheet as a dialog named after the post",
                      lambda: (app.find_all(shown(pyatspi.ROLE_DIALOG, "Bookmark: " + title)) or [None])[0])
    rows = app.with_tree("the sheet's folder rows", lambda: sheet_rows(sheet))
    names = [r.name for r in rows]
    if "Favorite Articles" not in names:
        raise JourneyFailed("the folder rows read %r" % names)
    if any(App.checked(r) for r in rows):
        raise JourneyFailed("a new profile has the post in a folder: %r" % [(r.name, App.checked(r)) for r in rows])
    wait_focus(app, "the first folder row to hold the keys", lambda n: same(n.name, names[0])
               and n.getRole() == pyatspi.ROLE_CHECK_BOX)

    # A new folder from the sheet, named in its text box.
    tab_to(app, "+ New folder", shown(pyatspi.ROLE_PUSH_BUTTON, "+ New folder"))
    app.key("Return")
    editor = app.find("the folder editor as a dialog", shown(pyatspi.ROLE_DIALOG, "Create new folder"), TIMEOUT)
    box = wait_focus(app, "the named folder name box", lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                     and n.name == "Folder name")

    # The colour swatches are radio buttons named by their colour, the
    # chosen one checked; a press chooses another.
    def swatches():
        return below(editor, lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON and App.showing(n))
    found = app.with_tree("the colour swatches as radio buttons", lambda: len(swatches()) == 7 and swatches())
    chosen = [n.name for n in found if App.checked(n)]
    if len(chosen) != 1:
        raise JourneyFailed("expected one chosen colour, got %r" % [(n.name, App.checked(n)) for n in found])
    other = next(n for n in found if not App.checked(n))
    wanted = other.name
    app.press(other)
    app.with_tree("the pressed colour alone chosen",
              lambda: [n.name for n in swatches() if App.checked(n)] == [wanted])
    for key in FOLDER:
        app.key("space" if key == " " else key)

    def typed():
        text = box.queryText()
        return text.getText(0, text.characterCount) == FOLDER
    app.wait_until("the folder's name in its box", typed, TIMEOUT)
    app.key("Return")
    app.wait_until("the editor to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Create new folder")),
                   TIMEOUT)

    def new_row():
        return [r for r in sheet_rows(sheet) if same(r.name, FOLDER)]
    row = app.with_tree("the new folder's row in the sheet", new_row)[0]
    if App.checked(row):
        raise JourneyFailed("the new folder holds the post before it was checked")

    # A screen reader's press checks the post into it, once.
    app.press(row)
    app.with_tree("the new folder's row checked", lambda: [r for r in new_row() if App.checked(r)])
    time.sleep(1.0)  # a second tap, if any, lands meanwhile
    if not [r for r in new_row() if App.checked(r)]:
        raise JourneyFailed("the press tapped the row twice: it reads unchecked again")

    # Closed, the sheet gives the keys back to the control that opened it.
    app.key("Escape")
    app.wait_until("the sheet to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Bookmark: " + title)),
                   TIMEOUT)
    wait_focus(app, "the focus back on More options", lambda n: n.getRole() == opener.getRole()
               and n.name == "More options")


def folder_page(app, title):
    # Back home, where the Bookmark tab lists the folder.
    app.key("Escape")
    app.find("the home screen", shown(pyatspi.ROLE_PUSH_BUTTON, "Open navigation menu"), TIMEOUT)
    app.wait_until("the reader to close", lambda: not app.find_all(page(title)), TIMEOUT)
    tab_to(app, "the Bookmark tab", shown(pyatspi.ROLE_PAGE_TAB, "Bookmark"))
    app.key("Return")
    app.find("the folder's row on the Bookmark tab", shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER), TIMEOUT)
    tab_to(app, "the folder's row", shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER))
    app.key("Return")
    app.find("the folder's page named after it", page(FOLDER), TIMEOUT)

    # The post's card by its name, and its menu's Delete.
    app.find("the post's card in the folder", shown(pyatspi.ROLE_PUSH_BUTTON, title), TIMEOUT)
    tab_to(app, "the card's item menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Item menu of " + title))
    app.key("Return")
    wait_focus(app, "the item menu's Delete", shown(pyatspi.ROLE_MENU_ITEM, "Delete"))
    app.key("Return")
    app.with_tree("the folder empty after the removal",
              lambda: app.find_all(lambda n: App.showing(n) and n.name == "No items in this folder"))
    if app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, title)):
        raise JourneyFailed("the post's card is still in the folder")

    # Alt+Left goes back to the home screen's Bookmark tab.
    app.key("alt+Left")
    app.wait_until("the folder's page to close",
                   lambda: not app.find_all(page(FOLDER)), TIMEOUT)
    app.find("the folder's row on the Bookmark tab again", shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER), TIMEOUT)


def journey(app):
    title = open_post(app)
    bookmark_sheet(app, title)
    folder_page(app, title)


if __name__ == "__main__":
    run(journey)
