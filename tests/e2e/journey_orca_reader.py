"""A blind reader's post, with Orca beside the program (run_journey.sh
--orca): a card of the demo content opens the reader, Orca announces the
article, say-all (keypad +) reads it from the title to its last block, and
Up and Down then move through it line by line. The judge is what Orca says:
its announcements ("SPEECH OUTPUT") and what say-all hands to the speech
server ("SAY ALL", which Orca logs instead of "SPEECH OUTPUT" for say-all)."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed  # noqa: E402
from journey_audio import run_beside_stand_in  # noqa: E402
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


UNSPOKEN = re.compile(r"^[\W\d_]*$")


def journey(app):
    orca = Orca(app)
    # Orca follows only the active window: a window manager slow to hand it
    # over under load is asked to.
    try:
        orca.wait_for("Velisto frame", timeout=30)
    except JourneyFailed:
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Velisto$", "windowactivate"],
                       check=False, timeout=30)
        orca.wait_for("Velisto frame")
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

    # Down and Up read the line the caret moves to.
    orca.mark()
    app.key("Down")
    # The text is its own object, outside the tree a walk sees: its second line is the author or the date.
    second = orca.wait_for(lambda spoken: words(spoken) and words(spoken) != words(title)
                           and "page tab" not in spoken and "label" not in spoken, timeout=60)
    orca.mark()
    app.key("Up")
    orca.wait_for(lambda spoken: words(spoken) == words(title), timeout=60)

    # Say-all from the top reads the title and every block, in order.
    orca.wait_for_quiet()
    orca.mark()
    app.key("KP_Add")
    app.wait_until_quiet(lambda: lines[-1] in " ".join(words(t) for t, _, _ in orca.read_all()), 240)
    orca.wait_for_quiet(5, timeout=240)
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
            break
        at = found + len(line)
    else:
        # Say-all read to the end and left the caret there: Up reads a line before.
        orca.mark()
        app.key("Up")
        before = orca.wait_for(a_line(read, lines[-1], before=True), timeout=60)
        print("say-all read %d pieces to the end; Up read %r" % (len(pieces), before))
        return
    # Say-all stops for good at a piece the synthesizer has no sound for
    # (Bengali digits alone, under an English voice): no word of it comes
    # back, so Orca stays in say-all and shows later caret moves in braille
    # alone. No piece with a letter may stop it.
    last = pieces[-1][0]
    if not UNSPOKEN.match(last.strip()):
        raise JourneyFailed("say-all stopped at %r, a piece with words, before %r; it read:\n%s"
                            % (last, line, read))
    orca.mark()
    app.key("Up")
    shown = orca.app.wait_until("Orca's braille line for the line before", lambda: [
        b for b in braille_lines(orca) if words(b) and words(b) in read], 60)
    orca.never_said(lambda spoken: words(spoken) and words(spoken) in read and spoken.strip() != "Up")
    print("say-all read %d pieces and stopped at %r; after Up the braille shows %r; Down earlier read %r"
          % (len(pieces), last, shown[0], second))


def braille_lines(orca):
    """What Orca's braille display shows after the mark, the title it puts first left out."""
    found = []
    for line in orca._lines()[orca._mark:]:
        at = line.find("VISIBLE:  '")
        if at >= 0:
            found.append(line[at + len("VISIBLE:  '"):].rsplit("'", 1)[0].replace("$l", "").replace("rdonly", ""))
    return found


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
    run_beside_stand_in(journey)


if __name__ == "__main__":
    main()
