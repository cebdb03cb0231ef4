"""A blind reader's post, with Orca beside the program (run_journey.sh
--orca): a card of the demo content opens the reader, Orca announces the
article, say-all (keypad +) reads it from the title to its last block and
the post is marked read, Up and Down move through it line by line, and
Bengali text reaches Orca with its language. A speech server whose
output module dies fails the journey, naming the piece it died on. The judge is what Orca says:
its announcements ("SPEECH OUTPUT") and what say-all hands to the speech
server ("SAY ALL", which Orca logs instead of "SPEECH OUTPUT" for say-all)."""

import os
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, page as a_page  # noqa: E402
from journey_audio import run_beside_stand_in  # noqa: E402
from orca import Orca  # noqa: E402


BENGALI_DIGITS = str.maketrans("০১২৩৪৫৬৭৮৯", "0123456789")
# Texts of the page that the article does not hold, paragraphs on the bus as
# every page's own text: the site badge beside the categories, and the read
# banner's Undo (no button while no mark is undone).
NOT_ARTICLE = ("BY", "Velisto", "Undo")


def words(text):
    # Orca's log is compared after NFC (orca.py); the tree keeps the text as
    # stored (a precomposed ড় among it). The reading document hands Bengali
    # digits to the screen reader as ASCII ones.
    return " ".join(unicodedata.normalize("NFC", text).translate(BENGALI_DIGITS).split())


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
                if child.getRole() in (pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_HEADING) and name \
                        and name not in NOT_ARTICLE:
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
    # The app bar repeats the title above the article's own.
    while len(lines) > 1 and lines[1] == lines[0]:
        del lines[1]
    if len(lines) < 4:
        raise JourneyFailed("the article shows too few blocks: %r" % texts)
    return lines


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
                    and (n.description or "").startswith("Article") and App.showing(n), 90)
    orca.mark()
    app.press(card)

    # The article is one text with the keyboard focus, named after its title.
    reader = a_page()
    page = app.find("the reader page", lambda n: reader(n) and n.name and n.name != "Blog", 60)
    title = page.name
    orca.wait_for(title + " label.")
    lines = body_lines(app, page)
    orca.wait_for_quiet()

    # Down and Up scroll the article a step at a time; the caret follows the
    # first line shown, and Orca reads it once it is a new one: a body line
    # on the way down, the title again on the way back up.
    def spoken_line(spoken):
        said = words(spoken)
        return bool(said) and any(said in line or line in said for line in lines[1:6])
    orca.mark()
    for _ in range(40):
        app.key("Down")
        if any(spoken_line(p) for p in orca.heard()):
            break
    orca.wait_for(spoken_line, timeout=60)
    orca.mark()
    for _ in range(40):
        app.key("Up")
        if any(words(p) == words(title) for p in orca.heard()):
            break
    orca.wait_for(lambda spoken: words(spoken) == words(title), timeout=60)

    # Say-all from the top reads the title and every block, in order, and
    # marks the post read once it has read the last one.
    orca.wait_for_quiet()
    orca.mark()
    app.key("KP_Add")
    pieces, death = follow_say_all(app, orca, lines)
    if not pieces or pieces[0][1] != 0 or not words(pieces[0][0]).startswith(words(title)):
        raise JourneyFailed("say-all did not start at the title: %r" % pieces[:2])
    for (_, _, end), (_, start, _) in zip(pieces, pieces[1:]):
        if start > end + 1:
            raise JourneyFailed("say-all skipped the text from %d to %d" % (end, start))
    read = " ".join(words(t) for t, _, _ in pieces)
    missing = first_unread(read, lines)
    if death:
        # Everything up to the piece where the speech server lost its voice
        # was read in order; the journey still fails, naming the death.
        raise JourneyFailed("the speech server's output module died while say-all read %r (piece %d of the "
                            "article, the next line %r): %s\nit read:\n%s"
                            % (pieces[-1][0], len(pieces), missing, death, read))
    if missing is not None:
        raise JourneyFailed("say-all stopped at %r before %r, the speech server alive; it read:\n%s\nthe lines:\n%s"
                            % (pieces[-1][0], missing, read, "\n".join(lines)))
    orca.wait_for("Article marked as read")
    orca.wait_for_quiet(3)

    # Say-all left the caret on the last line: Up reads a line before it.
    orca.mark()
    app.key("Up")
    before = orca.wait_for(a_line(read, lines[-1], before=True), timeout=60)
    # Bengali text reaches Orca with its language.
    if not any("language='bn'" in line for line in orca._lines()):
        raise JourneyFailed("Orca never asked for a Bengali voice: the text carries no language")
    print("say-all read %d pieces to the end and marked the post; Up read %r" % (len(pieces), before))


def first_unread(read, lines):
    """The first line of the article missing from what say-all read, in order."""
    at = 0
    for line in lines:
        found = read.find(line, at)
        if found < 0:
            return line
        at = found + len(line)
    return None


def module_death(root):
    """The speech server's line saying its output module died, or None."""
    path = os.path.join(root, "runtime", "speech-dispatcher", "log", "speech-dispatcher.log")
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return None
    for line in text.splitlines():
        if "Terminating..." in line:
            return None  # the session's own end
        if "terminated abnormally" in line or "No output module working" in line:
            return line.strip()
    return None


def follow_say_all(app, orca, lines, stall=30.0, timeout=240.0):
    """What say-all read after the mark, once it has read the last line, has
    stopped getting pieces for `stall` seconds, or the speech server's module
    died; and that death (or None)."""
    root = os.path.dirname(app.log_path)
    deadline = time.monotonic() + timeout
    count, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        app.alive("say-all to read the article")
        pieces = orca.read_all()
        death = module_death(root)
        if death or first_unread(" ".join(words(t) for t, _, _ in pieces), lines) is None:
            return pieces, death
        if len(pieces) != count:
            count, since = len(pieces), time.monotonic()
        elif time.monotonic() - since > stall:
            break
        time.sleep(0.5)
    return orca.read_all(), module_death(root)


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
