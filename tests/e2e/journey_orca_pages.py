"""With Orca running beside the program, one page of every kind is opened by
keyboard (the focus on its control, then Return) and left again (by its Back
control or a back key, by turns): Orca must name each page as it opens, and
the program must outlive every page it lets go, album pages of each kind
among them (the demo album, a shipped one, a reciter's, an imported
playlist). Pages opened from another page (the settings' pickers, a
reciter's album, the magazine years) are visited from it, so no page is
opened twice. The pages come from journey_pages.py's table. Every server is
the local stand-in, on loopback.

Orca handles the program's events in the order they come: the phrase that
names the next page is only said once Orca has taken in everything the page
left before it sent, so each leave is judged by the next wait."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import journey_pages as pages  # noqa: E402
from journey import JourneyFailed, shown  # noqa: E402
from journey_audio import DEMO_PLAYLIST, DEMO_PLAYLIST_LINK, SHIPPED_ALBUM, run_beside_stand_in, button, \
    click, same_text  # noqa: E402
from orca import Orca  # noqa: E402

# The reciter opened: the first of the list, named by its pin button.
RECITER = {}


def open_a_reciter(app):
    pin = app.find("a reciter's pin button", pages.button(prefix="Pin "), pages.PAGE_TIMEOUT)
    RECITER["title"] = pin.name[len("Pin "):]
    card = app.find("the reciter " + RECITER["title"], lambda n: pages.button(prefix=RECITER["title"])(n),
                    pages.PAGE_TIMEOUT)
    app.activate(card, "the reciter " + RECITER["title"])


def reciter_album_open(app):
    return [n for n in pages.pages_shown(app) if (n.name or "") not in ("", "Quran Audio")]


def page_phrase(title):
    """What Orca says as a page with this title takes the focus: a panel
    named after it (a list page says its page number first)."""
    return re.compile(r"(^|, | - )" + re.escape(title) + r" panel\.$")


# Only the home screen's tabs are page tabs; a page never is.
NOT_A_HOME_TAB = re.compile(r"^(?!(Audio|Blog|Bookmark) page tab).*page tab\.?$")


# What Orca says as each page opens: its title (the reader's is its post's).
SPOKEN = {
    "reader": re.compile(r"^(?!(Audio|Blog|Bookmark) ).+ panel\.$"),
    "Search": page_phrase("Search"),
    "Latest": page_phrase("Latest"),
    "content lists": page_phrase(pages.LISTS_TITLE),
    "author list": page_phrase(pages.AUTHORS_TITLE),
    "category list": page_phrase(pages.CATEGORIES_TITLE),
    "author archive": re.compile(r"(^|, )" + re.escape(pages.AUTHOR_TITLE_PREFIX) + r".+ panel\.$"),
    "category archive": re.compile(r"(^|, )" + re.escape(pages.CATEGORY_TITLE_PREFIX) + r".+ panel\.$"),
    "reading-history folder": page_phrase(pages.HISTORY_FOLDER),
    "album": page_phrase(pages.DEMO_ALBUM),
    "shipped album": page_phrase(SHIPPED_ALBUM),
    "imported album": page_phrase(DEMO_PLAYLIST),
    "reciter list": page_phrase("Quran Audio"),
    # A reciter's album is named after the reciter.
    "reciter album": re.compile(r"^(?!Quran Audio panel)(.+, )?[^,]+ panel\.$"),
    "settings": page_phrase("Settings"),
    "theme picker": page_phrase("Theme"),
    "font picker": page_phrase("Font"),
    # The advanced settings show no title; the page still names itself.
    "advanced settings": page_phrase("Advanced"),
    "site switching": page_phrase("Change Blog"),
    "magazine years": page_phrase("BrenMoss Magazines"),
}

# Rows beside journey_pages.py's: album pages of the other kinds.
EXTRA = [
    ("shipped album", None, pages.steps(pages.tab("Audio"), pages.tap(SHIPPED_ALBUM, pages.button(SHIPPED_ALBUM))),
     pages.page_titled(SHIPPED_ALBUM), "Escape"),
    ("imported album", None, pages.steps(pages.tab("Audio"), pages.tap(DEMO_PLAYLIST, pages.button(DEMO_PLAYLIST))),
     pages.page_titled(DEMO_PLAYLIST), "alt+Left"),
    ("reciter album", "reciter list", open_a_reciter, reciter_album_open, "alt+Left"),
]

# Each page once; a page opened from another is visited from it, which is
# left after its children.
VISITS = [
    ("reader", []), ("Search", []), ("Latest", []), ("content lists", []), ("author list", []),
    ("category list", []), ("author archive", []), ("category archive", []),
    ("reading-history folder", []), ("album", []), ("shipped album", []),
    ("imported album", []),
    ("reciter list", ["reciter album"]),
    ("settings", ["theme picker", "font picker", "advanced settings"]),
    # Last: the magazine years switch the site.
    ("site switching", ["magazine years"]),
]


class Walk:
    def __init__(self, app, orca):
        self.app = app
        self.orca = orca
        self.turn = 0
        self.started = time.monotonic()

    def way(self):
        self.turn += 1
        return "button" if self.turn % 2 else "key"

    def open(self, name):
        _, _, opening, probe, _ = pages.ROWS[name]
        self.orca.mark()
        opening(self.app)
        self.app.with_tree("the " + name + " page", lambda: pages.settled(self.app) and probe(self.app),
                           pages.PAGE_TIMEOUT)
        self.orca.wait_for(SPOKEN[name])
        self.orca.never_said(NOT_A_HOME_TAB)
        # A page opened from the drawer: the drawer is never an unnamed
        # dialog (Orca names it only when the focus enters it from outside).
        self.orca.never_said(re.compile(r"^dialog\b"))

    def leave(self, name):
        """One page back; the program must still run."""
        way = self.way()
        _, parent, _, _, key = pages.ROWS[name]
        self.orca.mark()
        if way == "button":
            self.app.activate(pages.back_control(self.app, name), "the Back control")
        else:
            self.app.key(key)
        if parent is None:
            self.app.wait_until("the home screen after leaving the " + name + " page",
                                lambda: pages.at_home(self.app), pages.HOME_TIMEOUT)
        else:
            probe = pages.ROWS[parent][3]
            self.app.wait_until("the " + parent + " page after leaving the " + name + " page",
                                lambda: pages.settled(self.app) and probe(self.app), pages.PAGE_TIMEOUT)
        self.app.alive("the program after leaving the " + name + " page")
        print("page passed: %s (left by %s) at %.0f s" % (name, "its Back control" if way == "button" else key,
                                                           time.monotonic() - self.started), flush=True)

    def visit(self, name, children):
        self.open(name)
        for child in children:
            self.open(child)
            self.leave(child)
        self.leave(name)


# Holds the clipboard while the program pastes from it (X has no clipboard
# of its own); off the accessibility bus, so Orca never sees it.
CLIPBOARD = """
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(sys.argv[1], -1)
print("ready", flush=True)
Gtk.main()
"""


def field_text(field):
    text = field.queryText()
    return text.getText(0, text.characterCount)


def set_link(app, field):
    """The link goes in through the bus where the field takes it; Qt 6.4's
    text fields offer no editable text there, so it is pasted: typed, each
    key would be echoed by Orca, which then lags far behind the program."""
    try:
        editable = field.queryEditableText()
    except NotImplementedError:
        editable = None
    if editable is not None and editable.setTextContents(DEMO_PLAYLIST_LINK):
        return
    env = dict(os.environ, NO_AT_BRIDGE="1", GTK_A11Y="none")
    holder = subprocess.Popen(["/usr/bin/python3", "-c", CLIPBOARD, DEMO_PLAYLIST_LINK], env=env,
                              stdout=subprocess.PIPE, text=True)
    try:
        if holder.stdout.readline().strip() != "ready":
            raise JourneyFailed("the clipboard could not be filled")
        click(field)
        subprocess.run(["xdotool", "key", "ctrl+v"], check=False)
        app.wait_until("the pasted playlist link", lambda: field_text(field) == DEMO_PLAYLIST_LINK, 30)
    finally:
        holder.terminate()
        holder.wait(10)


def import_the_playlist(app, walk):
    """The playlist import from the home menu opens the imported album's page,
    which is left as every other page. Orca is not asked to name it: the page
    takes the focus before its title comes, and Orca 43 drops the name change
    of the focused page (Qt 6.4 sends the object, not the name, with it), so
    the imported album is named when opened from its card instead."""
    pages.tab("Audio")(app)
    pages.press(app, "the home menu button", pages.button("Menu"))
    item = app.find("the menu's playlist import",
                    lambda n: (n.name or "") == "Add Youtube Playlist" and shown()(n), 30)
    click(item)  # the menu's items offer no press action on the bus
    field = app.find("the playlist link field", lambda n: (n.name or "") == "Playlist URL" and shown()(n), 30)
    set_link(app, field)
    app.press(app.find("the Create button", button(lambda name: name == "Create"), 30))
    app.wait_until("the imported album's page", lambda: pages.settled(app) and app.find_all(
        lambda n: pages.is_page(n) and same_text(n.name or "", DEMO_PLAYLIST)), 60)
    walk.leave("imported album")


def select_tabs_by_return(app, orca):
    """Return on a home tab selects it, and the new tab is said once."""
    for name in ("Blog", "Audio"):
        tab = app.find("the " + name + " tab", lambda n: shown(pyatspi.ROLE_PAGE_TAB, name)(n) and pages.in_tab_list(n),
                       pages.PAGE_TIMEOUT)
        app.focus(tab, "the " + name + " tab")
        orca.wait_for(name + " page tab")
        orca.mark()
        app.key("Return")
        orca.wait_for(name + " tab selected")
        orca.wait_for_quiet(1.0)
        said = [p for p in orca.heard() if name + " tab selected" in p]
        if len(said) != 1:
            raise JourneyFailed("Orca said the new tab %d times: %r" % (len(said), orca.heard()))


def first_start(app, orca):
    """The first start: the window has no hidden dialog in it, and the first
    sync's toast is said (Orca's flood guard drops it among too many events).
    The toast spans lines, which orca.py's phrases do not: the log is read."""
    orca.never_said("unfocused dialog", since=0)
    app.wait_until("Orca to say the first sync's toast",
                   lambda: any("SPEECH OUTPUT: 'Synced " in line for line in orca._lines()), 60)


def journey(app):
    app.by_keyboard = True
    orca = Orca(app)
    app.wait_until("the home screen", lambda: pages.at_home(app), 90)
    orca.wait_for("Velisto")
    first_start(app, orca)
    for row in EXTRA:
        pages.ROWS[row[0]] = row
    walk = Walk(app, orca)
    select_tabs_by_return(app, orca)
    import_the_playlist(app, walk)
    for name, children in VISITS:
        walk.visit(name, children)
    # The last leave is judged by what Orca says of the home screen's focus.
    orca.wait_for(re.compile(r"^(?!Back push button).* (push button|page tab|panel)\.$"))
    app.alive("the program after the last page")


def main():
    # The advanced settings row shows once they are unlocked.
    run_beside_stand_in(journey, {"is_ee_unlocked": True})


if __name__ == "__main__":
    main()
