"""Every page pushed over the home screen is opened from it and left again,
once by its Back control and once by a back key, and the home screen must
show after each; in the reader a sentence of the article is read through
the accessibility bus. One table names the pages, how each is reached and
what shows that it is open. Every server is the local stand-in, on loopback."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, page, shown  # noqa: E402
from journey_audio import DEMO_ALBUM, run_beside_stand_in  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SITE_ASSET = os.path.join(HERE, "..", "..", "assets", "wp_sites", "velisto.json")

# Texts of the program, written as escapes so no editor recomposes them.
LISTS_TITLE = "\u09a4\u09be\u09b2\u09bf\u0995\u09be\u09b8\u09ae\u09c1\u09b9"
AUTHORS_TITLE = "\u09b2\u09c7\u0996\u0995\u0997\u09a3"
CATEGORIES_TITLE = "\u0995\u09cd\u09af\u09be\u099f\u09be\u0997\u09b0\u09bf\u09b8\u09ae\u09c2\u09b9"
AUTHOR_TITLE_PREFIX = "\u09b2\u09c7\u0996\u0995 - "
CATEGORY_TITLE_PREFIX = "\u0995\u09cd\u09af\u09be\u099f\u09be\u0997\u09b0\u09bf - "
HISTORY_FOLDER = "\u09b8\u09b0\u09cd\u09ac\u09b6\u09c7\u09b7 \u09aa\u09a0\u09bf\u09a4"
QURAN_ALBUM = "\u0995\u09c1\u09b0\u0986\u09a8"
MAGAZINE = "Brenmoss Magazine"

PAGE_TIMEOUT = 30
HOME_TIMEOUT = 20


def drawer_label(path):
    """The drawer entry of the first site for a path, as its menu names it."""
    with open(SITE_ASSET, encoding="utf-8") as f:
        site = json.load(f)
    pending = [site["frontend"]]
    while pending:
        node = pending.pop(0)
        if isinstance(node, dict):
            if node.get("path") == path and "text" in node:
                return node["text"]
            pending.extend(node.values())
        elif isinstance(node, list):
            pending.extend(node)
    raise JourneyFailed("no drawer entry for " + path + " in " + SITE_ASSET)


is_page = page()


def page_named(name=None, prefix=None):
    return page(name, prefix)


def page_ending(suffix):
    return lambda app: app.find_all(lambda n: is_page(n) and (n.name or "").endswith(suffix))


def button(name=None, prefix=None):
    return shown(pyatspi.ROLE_PUSH_BUTTON, name, prefix)


def page_titled(title):
    return lambda app: app.find_all(page_named(title))


def in_tab_list(node):
    """The home screen's tabs are page tabs too, inside their tab list."""
    try:
        parent = node.parent
        return parent is not None and parent.getRole() == pyatspi.ROLE_PAGE_TAB_LIST
    except Exception:
        return False


def pages_shown(app):
    return app.find_all(is_page)


def settled(app):
    """One page on screen: no push or pop is running."""
    return len(pages_shown(app)) == 1


def at_home(app):
    return settled(app) and app.find_all(button("Open navigation menu")) and not app.find_all(button("Back"))


def press(app, what, predicate):
    app.activate(app.find(what, predicate, PAGE_TIMEOUT), what)


# --- how the pages are reached from the home screen

def tab(name):
    def is_tab(n):
        return (shown(pyatspi.ROLE_PAGE_TAB, name)(n) and in_tab_list(n)) or button(name)(n)
    return lambda app: press(app, "the " + name + " tab", is_tab)


def drawer(entry):
    def open_entry(app):
        press(app, "the drawer button", button("Open navigation menu"))
        press(app, "the drawer entry " + entry, shown(pyatspi.ROLE_MENU_ITEM, entry))
    return open_entry


def home_menu(entry):
    def open_entry(app):
        press(app, "the home menu button", button("Menu"))
        press(app, "the menu entry " + entry, shown(pyatspi.ROLE_MENU_ITEM, entry))
    return open_entry


def steps(*actions):
    def run_all(app):
        for action in actions:
            action(app)
    return run_all


def tap(what, predicate):
    return lambda app: press(app, what, predicate)


def first_card(app):
    return app.find("an article card", lambda n: button()(n) and (n.description or "").startswith("Article"), PAGE_TIMEOUT)


def open_first_card(app):
    app.activate(first_card(app), "an article card")


def open_card_author(app):
    card = first_card(app)
    for i in range(card.childCount):
        child = card.getChildAtIndex(i)
        if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name and child.name != "Play":
            app.activate(child, "the author button")
            return
    raise JourneyFailed("the card " + card.name + " has no author button")


# --- probes that a page is open

def has(predicate):
    return lambda app: app.find_all(predicate)


def reader_open(app):
    # The reader's bar carries the post's title and its menu.
    return app.find_all(button("More options")) and app.find_all(button("Back"))


def read_a_sentence(app):
    """A paragraph of the article as a screen reader gets it: its text."""
    def probe():
        for block in app.find_all(shown(pyatspi.ROLE_PARAGRAPH)):
            text = block.name or ""
            if not text:
                try:
                    body = block.queryText()
                    text = body.getText(0, body.characterCount)
                except NotImplementedError:
                    text = ""
            if len(text.split()) >= 3:
                return text
        return None
    return app.wait_until("a paragraph of the article read through the bus", probe, PAGE_TIMEOUT)


# name, opened from (a row's name or None for home), how to open it, probe, back key
PAGES = [
    ("reader", None, steps(tab("Blog"), open_first_card), reader_open, "Escape"),
    ("Search", None, home_menu("Search"), page_titled("Search"), "alt+Left"),
    ("Latest", None, steps(tab("Blog"), tap("View All Latest", button("View All Latest"))),
     page_titled("Latest"), "Escape"),
    ("content lists", None, drawer(drawer_label("/lists")), page_titled(LISTS_TITLE), "alt+Left"),
    ("author list", None, drawer(drawer_label("/author")), page_titled(AUTHORS_TITLE), "Escape"),
    ("category list", None, drawer(drawer_label("/category")), page_titled(CATEGORIES_TITLE), "alt+Left"),
    ("author archive", None, steps(tab("Blog"), open_card_author),
     has(page_named(prefix=AUTHOR_TITLE_PREFIX)), "Escape"),
    ("category archive", None, drawer(drawer_label("/category/itihas/")),
     page_ending(CATEGORY_TITLE_PREFIX + drawer_label("/category/itihas/")), "alt+Left"),
    ("reading-history folder", None, steps(tab("Bookmark"), tap(HISTORY_FOLDER, button(HISTORY_FOLDER))),
     page_titled(HISTORY_FOLDER), "Escape"),
    ("album", None, steps(tab("Audio"), tap(DEMO_ALBUM, button(DEMO_ALBUM))),
     has(button("Download all audio")), "alt+Left"),
    ("reciter list", None, steps(tab("Audio"), tap(QURAN_ALBUM, button(QURAN_ALBUM))),
     page_titled("Quran Audio"), "Escape"),
    ("settings", None, drawer("Settings"), page_titled("Settings"), "alt+Left"),
    ("theme picker", "settings", tap("the Theme row", button(prefix="Theme,")), page_titled("Theme"), "Escape"),
    ("font picker", "settings", tap("the Font row", button(prefix="Font,")), page_titled("Font"), "alt+Left"),
    ("advanced settings", "settings", tap("the Advanced row", button("Advanced")),
     has(button("Test Notification")), "Escape"),
    ("site switching", None, steps(tab("Blog"), tap("Change Blog", button(prefix="Change Blog, "))),
     page_titled("Change Blog"), "alt+Left"),
    # Last: the first visit switches the site to the magazine.
    ("magazine years", "site switching", tap(MAGAZINE, button(prefix=MAGAZINE + ",")),
     has(button(prefix="2025, ")), "Escape"),
]
ROWS = {row[0]: row for row in PAGES}


def chain(name):
    """The rows from the one opened from home down to `name`."""
    rows = []
    while name is not None:
        rows.insert(0, ROWS[name])
        name = ROWS[name][1]
    return rows


def open_page(app, name):
    for row_name, _, opening, probe, _ in chain(name):
        opening(app)
        app.wait_until("the " + row_name + " page", lambda: settled(app) and probe(app), PAGE_TIMEOUT)


def back_control(app, page):
    """The page's Back button, which must sit at the left of its bar."""
    back = app.find("the Back control of the " + page + " page", button("Back"), PAGE_TIMEOUT)
    bar = back.parent
    if bar is None or bar.getRole() != pyatspi.ROLE_TOOL_BAR:
        raise JourneyFailed("the Back control of the " + page + " page is not in its app bar")
    left = back.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x
    for i in range(bar.childCount):
        other = bar.getChildAtIndex(i)
        if other is not None and App.showing(other) and \
                other.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x < left:
            raise JourneyFailed("on the " + page + " page, " + repr(other.name) + " is left of the Back control")
    return back


def leave(app, name, way):
    """Leaves the page and each it was opened from, the same way each time."""
    rows = chain(name)
    for depth in range(len(rows) - 1, -1, -1):
        row_name, _, _, _, key = rows[depth]
        if way == "button":
            app.activate(back_control(app, row_name), "the Back control")
        else:
            app.key(key)
        if depth > 0:
            parent_name, _, _, parent_probe, _ = rows[depth - 1]
            app.wait_until("the " + parent_name + " page after leaving the " + row_name + " page",
                           lambda: settled(app) and parent_probe(app), PAGE_TIMEOUT)
    how = "its Back control" if way == "button" else rows[-1][4]
    app.wait_until("the home screen after leaving the " + name + " page by " + how,
                   lambda: at_home(app), HOME_TIMEOUT)


def back_home(app):
    """After a failed row: the back keys until the home screen shows."""
    for _ in range(4):
        if app.wait_until_quiet(lambda: at_home(app), 3):
            return True
        app.key("Escape")
    return bool(app.wait_until_quiet(lambda: at_home(app), 5))


def journey(app):
    app.wait_until("the home screen", lambda: at_home(app), 60)
    failures = []
    for name, _, _, _, _ in PAGES:
        for way in ("button", "key"):
            try:
                try:
                    open_page(app, name)
                except JourneyFailed:
                    opened = False
                    raise
                opened = True
                if name == "reader" and way == "button":
                    read_a_sentence(app)
                leave(app, name, way)
                print("row passed: %s (%s)" % (name, way), flush=True)
            except JourneyFailed as failure:
                failures.append("%s (%s): %s" % (name, way, str(failure).splitlines()[0]))
                print("row failed:", failures[-1], flush=True)
                if not back_home(app):
                    raise JourneyFailed("\n".join(failures) + "\nthe home screen did not come back:\n"
                                        + app.dump())
                if not opened:
                    break  # the other way out would wait for the same page again
    if failures:
        raise JourneyFailed("%d ways out failed:\n%s" % (len(failures), "\n".join(failures)))


def main():
    # The advanced settings row shows once they are unlocked.
    run_beside_stand_in(journey, {"is_ee_unlocked": True})


if __name__ == "__main__":
    main()
