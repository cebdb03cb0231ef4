"""With Orca running beside the program: arriving on a page, Orca says the
page's name (at most) and then the focused control, never the page's other
texts (a list's excerpts, a status line, the notes under the settings' rows)
nor "layered pane". Checked back on the Blog list, on Search and on the
settings after Escape from a page opened from each, on the home after Escape
from Search and from the settings, and on the settings after a sheet closed
over them. A card says its own texts as its description. On the home tab
bar the arrows move between the tabs, and "‹tab› tab selected" is said when a
tab is chosen, never again on a return to the home. The folder editor's
colours are one Tab stop, however many the arrows visit. Every server is the
local stand-in, on loopback. Run beside Orca (run_journey.sh --orca)."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import journey_pages as pages  # noqa: E402
from journey import App, JourneyFailed, shown, wait_focus  # noqa: E402
from journey_audio import run_beside_stand_in  # noqa: E402
from orca import Orca  # noqa: E402

# A word of the sample posts' titles, searched again as the page opens.
QUERY = "\u09ac\u0987"
# The most that may come before the focused control as a page is entered.
MOST_BEFORE = 200
# A phrase that says a control (its name and role).
CONTROL = re.compile(r" (push button|page tab|radio button|check box|toggle button|text|slider|spin button)\b")


# Orca echoes the key pressed ("escape "): that is the key's, not the page's.
KEY_ECHO = re.compile(r"^(escape|return|enter|tab|left|right|up|down|shift|alt)( [a-z]+)* $")


def page_name_phrase(phrase):
    return phrase.endswith(" panel.") or phrase.endswith(" panel")


def entered(orca, since, where):
    """What Orca said since the mark, up to the focused control: the page's
    name at most, and fewer than MOST_BEFORE characters. Gives the control's
    phrase."""
    control = orca.wait_for(lambda spoken: CONTROL.search(spoken) is not None, since=since)
    orca.wait_for_quiet()
    heard = orca.heard(since)
    before = [p for p in heard[:heard.index(control)] if not KEY_ECHO.match(p)]
    said = "\n".join("  " + repr(p) for p in heard[:40])
    if sum(len(p) for p in before) >= MOST_BEFORE:
        raise JourneyFailed("%s, Orca said %d characters before the focused control:\n%s"
                            % (where, sum(len(p) for p in before), said))
    if len(before) > 1 or (before and not page_name_phrase(before[0])):
        raise JourneyFailed("%s, Orca said more than the page's name before the focused control:\n%s"
                            % (where, said))
    orca.never_said("layered pane", since=since)
    orca.never_said("tab selected", since=since)
    print("entered %s: %r" % (where, heard[:heard.index(control) + 1]), flush=True)
    return control


def quiet_mark(orca):
    orca.wait_for_quiet()
    return orca.mark()


def card_of(app):
    return app.find("an article card", lambda n: pages.button()(n) and (n.description or "").startswith("Article"),
                    pages.PAGE_TIMEOUT)


def back_from_reader(app, orca, where, probe):
    """Return on the first card opens the reader; Escape comes back to the
    list, which Orca enters by its name and the card (with the card's texts
    as its description)."""
    card = card_of(app)
    since = quiet_mark(orca)
    app.focus(card, "the first card")
    # The card's texts, said as it takes the focus: its description.
    orca.wait_for(card.description, since=since)
    app.key("Return")
    app.wait_until("the reader", lambda: pages.settled(app) and pages.reader_open(app), pages.PAGE_TIMEOUT)
    since = quiet_mark(orca)
    app.key("Escape")
    app.wait_until(where, lambda: pages.settled(app) and probe(app), pages.PAGE_TIMEOUT)
    entered(orca, since, "back on " + where + " from the reader")


def tabs(app, orca):
    """Return chooses a tab, the arrows move between them; each new tab is
    said once."""
    blog = app.find("the Blog tab", lambda n: shown(pyatspi.ROLE_PAGE_TAB, "Blog")(n) and pages.in_tab_list(n),
                    pages.PAGE_TIMEOUT)
    app.focus(blog, "the Blog tab")
    orca.wait_for("Blog page tab")
    quiet_mark(orca)
    app.key("Return")
    orca.said_once("Blog tab selected")
    for key, name in (("Right", "Bookmark"), ("Left", "Blog"), ("Left", "Audio"), ("Right", "Blog")):
        since = quiet_mark(orca)
        app.key(key)
        orca.wait_for(name + " page tab", since=since)
        orca.said_once(name + " tab selected", since=since)
        wait_focus(app, "the " + name + " tab", lambda n, name=name: n.getRole() == pyatspi.ROLE_PAGE_TAB
                   and n.name == name)


def home_after(app, orca, name):
    """The page opened from the home and left by Escape: the home is entered
    by its name and the control focused before."""
    pages.open_page(app, name)
    since = quiet_mark(orca)
    app.key("Escape")
    app.wait_until("the home screen after " + name, lambda: pages.at_home(app), pages.HOME_TIMEOUT)
    entered(orca, since, "on the home after Escape from " + name)


def settings(app, orca):
    """Back on the settings from the theme picker and after the tab-bar
    sheet: the rows' notes are the rows' own, not read with the page."""
    pages.open_page(app, "settings")
    pages.tap("the Theme row", pages.button(prefix="Theme,"))(app)
    app.wait_until("the theme picker", lambda: pages.settled(app) and pages.page_titled("Theme")(app),
                   pages.PAGE_TIMEOUT)
    since = quiet_mark(orca)
    app.key("Escape")
    app.wait_until("the settings", lambda: pages.settled(app) and pages.page_titled("Settings")(app),
                   pages.PAGE_TIMEOUT)
    entered(orca, since, "back on the settings from the theme picker")
    orca.never_said("This runs automatically", since=since)
    row = app.find("the Tab-Bar Position row", pages.button(prefix="Tab-Bar Position"), pages.PAGE_TIMEOUT)
    app.focus(row, "the Tab-Bar Position row")
    quiet_mark(orca)
    app.key("Return")
    app.find("the tab-bar sheet", shown(pyatspi.ROLE_DIALOG, "Choose Tab-Bar Position"), pages.PAGE_TIMEOUT)
    since = quiet_mark(orca)
    app.key("Escape")
    app.wait_until("the sheet to close",
                   lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Choose Tab-Bar Position")), 30)
    entered(orca, since, "on the settings after the tab-bar sheet")
    orca.never_said("This runs automatically", since=since)
    since = quiet_mark(orca)
    app.key("Escape")
    app.wait_until("the home screen after the settings", lambda: pages.at_home(app), pages.HOME_TIMEOUT)
    entered(orca, since, "on the home after Escape from the settings")


def swatches(app, orca):
    """The folder editor's colours: the arrows choose, Tab leaves the group
    to the next control and Shift+Tab comes back to the chosen colour."""
    pages.tab("Bookmark")(app)
    pages.press(app, "the add-folder button", pages.button("Add folder"))
    app.find("the folder editor", shown(pyatspi.ROLE_DIALOG, "Create new folder"), pages.PAGE_TIMEOUT)
    colour = app.find("a colour", lambda n: shown(pyatspi.ROLE_RADIO_BUTTON)(n)
                      and n.getState().contains(pyatspi.STATE_FOCUSABLE) and n.getState().contains(pyatspi.STATE_CHECKED),
                      pages.PAGE_TIMEOUT)
    app.focus(colour, "the chosen colour")
    orca.wait_for(colour.name)
    names = []
    for _ in range(3):
        since = quiet_mark(orca)
        app.key("Right")
        focused = wait_focus(app, "the next colour", lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON
                             and n.name not in names + [colour.name])
        names.append(focused.name)
        orca.wait_for(focused.name, since=since)
    since = quiet_mark(orca)
    app.key("Tab")
    after = orca.wait_for(lambda spoken: CONTROL.search(spoken) is not None, since=since)
    if "radio button" in after:
        raise JourneyFailed("Tab went on to another colour: %r" % orca.heard(since))
    since = quiet_mark(orca)
    app.key("shift+Tab")
    orca.wait_for(names[-1], since=since)
    orca.wait_for_quiet()
    # Orca says the colour's name as a phrase of its own, then its role.
    others = [colour.name] + names[:-1]
    for phrase in orca.heard(since):
        if phrase.rstrip(".") in others:
            raise JourneyFailed("Shift+Tab came back to another colour: %r" % orca.heard(since))
    app.key("Escape")
    app.wait_until("the editor to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Create new folder")),
                   30)


def journey(app):
    orca = Orca(app)
    app.wait_until("the home screen", lambda: pages.at_home(app), 90)
    orca.wait_for("Velisto")
    tabs(app, orca)
    back_from_reader(app, orca, "the Blog list", lambda a: pages.at_home(a))
    # The stored query is searched again as the page opens: "Page 1 - Search".
    searched = pages.page_ending("Search")
    pages.home_menu("Search")(app)
    app.wait_until("the Search page", lambda: pages.settled(app) and searched(app), pages.PAGE_TIMEOUT)
    app.wait_until("the search's results", lambda: app.find_all(
        lambda n: pages.button()(n) and (n.description or "").startswith("Article")), pages.PAGE_TIMEOUT)
    back_from_reader(app, orca, "the Search page", searched)
    since = quiet_mark(orca)
    app.key("Escape")
    app.wait_until("the home screen after Search", lambda: pages.at_home(app), pages.HOME_TIMEOUT)
    entered(orca, since, "on the home after Escape from Search")
    settings(app, orca)
    swatches(app, orca)
    app.alive("the program after the journey")


def main():
    run_beside_stand_in(journey, {"last_search_query": QUERY})


if __name__ == "__main__":
    main()
