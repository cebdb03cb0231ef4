"""What a screen reader reads on the reading screens: a card's name with
its date, the reader named after its post, the search box holding the
caret, the search status line with its count, the chosen site chip
checked, and the Latest information dialog with its title and text."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, page, run, shown  # noqa: E402

INFO_TEXT = "This page contains recent contents from all blogs."
# "December 23, 2025" or "3 days ago" after the title.
DATED = re.compile(r", ([A-Z][a-z]+ \d{1,2}, \d{4}|\d+ \w+ ago)(, Read)?$")


def is_box(name):
    return lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and n.name == name and App.showing(n)


def is_card(node):
    return node.getRole() == pyatspi.ROLE_PUSH_BUTTON and (node.description or "").startswith("Article") and App.showing(node)


def is_text(name):
    # A page's own texts are paragraphs (they label nothing); a popup's are labels.
    return lambda n: n.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL, pyatspi.ROLE_PARAGRAPH) \
        and n.name == name and App.showing(n)


def back(app):
    app.key("Escape")
    app.find("the home screen", shown(pyatspi.ROLE_PUSH_BUTTON, "Open navigation menu"), 30)
    app.wait_until("the page to close",
                   lambda: not app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "Back")), 30)


def journey(app):
    blog = app.find("the Blog tab",
                    lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON) and n.name == "Blog", 60)
    app.press(blog)

    # A card says its date after its title.
    card = app.find("an article card", is_card, 60)
    match = DATED.search(card.name or "")
    if not match:
        raise JourneyFailed("the card's name carries no date: " + repr(card.name))
    title = card.name[:match.start()]

    # The reader page is named after its post.
    app.press(card)
    app.find("the reader page named after its post", page(title), 30)
    back(app)

    # Search opens with the caret in its box: keys typed at once land there.
    app.press(app.find("the home menu button", shown(pyatspi.ROLE_PUSH_BUTTON, "Menu"), 30))
    app.press(app.find("the menu entry Search", shown(pyatspi.ROLE_MENU_ITEM, "Search"), 30))
    app.find("the search box", is_box("Search"), 30)
    app.wait_until("the box to take the focus", lambda: app.find_all(
        lambda n: is_box("Search")(n) and n.getState().contains(pyatspi.STATE_FOCUSED)), 30)
    for key in ("z", "q", "x", "Return"):
        app.key(key)
    app.find("the status line with its count", is_text("'zqx' - Found 0 items"), 30)

    # The site chips are one-of-many: the chosen one is read as checked, the
    # others are not (the language choices beside them are left aside).
    languages = {"All", "Bangla", "English"}

    def chips():
        return app.find_all(lambda n: n.getRole() in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
                                                       pyatspi.ROLE_TOGGLE_BUTTON)
                            and App.showing(n) and n.name not in languages)
    found = app.with_tree("the site chips", chips, 30)
    chosen = [c.name for c in found if c.getState().contains(pyatspi.STATE_CHECKED)]
    if chosen != ["Velisto"]:
        raise JourneyFailed("expected the main site's chip alone checked, got %r of %r"
                            % (chosen, [c.name for c in found]))
    back(app)

    # The Latest information dialog carries its title and its text.
    app.press(app.find("the Blog tab", lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Blog" and App.showing(n), 30))
    app.press(app.find("View All Latest", shown(pyatspi.ROLE_PUSH_BUTTON, "View All Latest"), 30))
    app.press(app.find("the information button", shown(pyatspi.ROLE_PUSH_BUTTON, "About this page"), 30))
    dialog = app.find("the information dialog", shown(pyatspi.ROLE_DIALOG, "Latest"), 30)
    texts = []
    pending = [dialog]
    while pending:
        node = pending.pop()
        texts.append(node.name or "")
        pending.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    if INFO_TEXT not in texts and dialog.description != INFO_TEXT:
        raise JourneyFailed("the dialog does not read its text: %r" % texts)
    app.press(app.find("the dialog's OK", shown(pyatspi.ROLE_PUSH_BUTTON, "OK"), 30))
    app.wait_until("the dialog to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Latest")), 30)


if __name__ == "__main__":
    run(journey)
