"""A blind reader's post, with Orca beside the program (run_journey.sh
--orca): a card of the demo content opens the reader, Orca announces the
article, say-all (keypad +) reads it from the title to its last block, and
Up and Down then move through it line by line. The judge is what Orca says:
its announcements ("SPEECH OUTPUT") and what say-all hands to the speech
server ("SAY ALL", which Orca logs instead of "SPEECH OUTPUT" for say-all)."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run  # noqa: E402
from journey_audio import StandIn  # noqa: E402
from orca import Orca  # noqa: E402


def words(text):
    return " ".join(text.split())


def body_lines(app, page):
    """The body's blocks as the tree shows them once all are built; the
    author box, the neighbour links and the footer below the body are no
    article."""
    def blocks():
        found = []
        ended = []

        def walk(n):
            for i in range(n.childCount):
                if ended:
                    return
                child = n.getChildAtIndex(i)
                name = child.name or ""
                if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and found and (
                        name in ("Back", "Original Content Link") or name.startswith(("Previous", "Next"))):
                    ended.append(True)
                    return
                if child.getRole() in (pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_HEADING) and name and name != "BY":
                    found.append(name)
                walk(child)
        walk(page)
        return found
    seen = []

    def settled():
        now = blocks()
        steady = bool(seen) and now == seen[-1]
        seen.append(now)
        return steady and now
    texts = app.wait_until("the body to be built", settled, 90, every=1.0)
    lines = [words(line) for text in texts for line in text.split("\n") if line.strip()]
    if len(lines) < 4:
        raise JourneyFailed("the article shows too few blocks: %r" % texts)
    return lines


def journey(app):
    orca = Orca(app)
    blog = app.find("the Blog tab",
                    lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON) and n.name == "Blog", 90)
    app.press(blog)
    card = app.find("an article card", lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                    and n.description == "Article" and App.showing(n), 90)
    orca.mark()
    app.press(card)

    # The article is one text with the keyboard focus, named after its title.
    page = app.find("the reader page", lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and App.showing(n)
                    and n.name and n.name != "Blog", 60)
    title = page.name
    orca.wait_for(title + " label.")
    lines = body_lines(app, page)
    orca.wait_for_quiet()

    # Say-all from the top reads the title and every block, in order, to the last one.
    orca.mark()
    app.key("KP_Add")
    # A line of several sentences is read in several pieces.
    app.wait_until("say-all to read the article's last line",
                   lambda: lines[-1] in " ".join(words(t) for t, _, _ in orca.read_all()), 240, every=0.5)
    pieces = orca.read_all()
    if not pieces or pieces[0][1] != 0 or not words(pieces[0][0]).startswith(words(title)):
        raise JourneyFailed("say-all did not start at the title: %r" % pieces[:2])
    for (_, _, end), (_, start, _) in zip(pieces, pieces[1:]):
        if start > end + 1:
            raise JourneyFailed("say-all skipped the text from %d to %d" % (end, start))
    read = " ".join(words(t) for t, _, _ in pieces)
    at = 0
    for line in lines:
        found = read.find(line, at)
        if found < 0:
            raise JourneyFailed("say-all skipped %r; it read:\n%s" % (line, read))
        at = found + len(line)
    orca.wait_for_quiet()

    # Say-all leaves the caret at the end: Up reads a line before, Down the last again.
    orca.mark()
    app.key("Up")
    before = orca.wait_for(a_line(read, lines[-1], before=True), timeout=60)
    orca.mark()
    app.key("Down")
    orca.wait_for(a_line(read, lines[-1], before=False), timeout=60)
    print("Orca read %d pieces; Up read %r" % (len(pieces), before))


def a_line(read, last, before):
    """A test of a phrase: a line of what say-all read, before its last line or the last."""
    def test(spoken):
        said = words(spoken)
        if not said or said not in read:
            return False
        return (last not in said) if before else (said in last or last in said)
    test.__doc__ = "a line %s the last" % ("before" if before else "of")
    return test


def main():
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    try:
        run(journey)
    finally:
        stand_in.close()


if __name__ == "__main__":
    main()
