"""A reader's first visit: the Blog tab, a card, the article read to its
end, back to the list, where the card now carries its read mark."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run  # noqa: E402


def is_card(node):
    return node.getRole() == pyatspi.ROLE_PUSH_BUTTON and (node.description or "").startswith("Article") and App.showing(node)


def journey(app):
    blog = app.find("the Blog tab",
                    lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON) and n.name == "Blog", 60)
    app.press(blog)

    card = app.find("an article card", is_card, 60)
    title = card.name
    if title.endswith(", Read"):
        raise JourneyFailed("a fresh profile shows a card already read: " + title)
    app.press(card)

    back = app.find("the reader's Back button",
                    lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Back", 30)
    # Read to the end with the keyboard; the mark is written on the way.
    app.key("End", 3)
    app.wait_until("the article to be marked read",
                   lambda: app.find_all(lambda n: n.name == "Article marked as read" and App.showing(n)), 30)
    app.press(back)

    app.find("the card marked read",
             lambda n: is_card(n) and n.name == title + ", Read", 30)


if __name__ == "__main__":
    run(journey)
