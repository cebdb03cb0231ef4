"""A blind reader's post, with Orca beside the program (run_journey.sh
--orca): a card of the demo content opens the reader, Orca announces the
article, say-all (keypad +) reads it from the title to its last block and
the post is marked read after its last piece, Up reads the line before,
Down reads every line as drawn of three posts in order to the last one (a
list, a quote, a table, the closing line), the second of them marked read
once its last line is said, pictures are named by their description, and
Bengali text reaches Orca with its language. A speech server whose
output module dies fails the journey, naming the piece it died on. The judge is what Orca says:
its announcements ("SPEECH OUTPUT") and what say-all hands to the speech
server ("SAY ALL", which Orca logs instead of "SPEECH OUTPUT" for say-all)."""

import os
import re
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, page as a_page, tab_to  # noqa: E402
from journey_audio import run_beside_stand_in  # noqa: E402
from orca import Orca  # noqa: E402


BENGALI_DIGITS = str.maketrans("০১২৩৪৫৬৭৮৯", "0123456789")
# Texts of the page that the article does not hold, paragraphs on the bus as
# every page's own text: the site badge beside the categories, the author
# box's label, and the read banner with its Undo, shown once the post is
# marked.
NOT_ARTICLE = ("BY", "Velisto", "Article marked as read", "Undo")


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
                # A picture or a video reads as its own line, by its name.
                elif child.getRole() == pyatspi.ROLE_PUSH_BUTTON and found and (
                        name in ("Image", "Video") or name.startswith("Image: ")):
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
    # over under load is asked to. Under load the window may be announced
    # before its title is set ("frame."): Orca follows it all the same.
    window = re.compile(r"(^|\bVelisto )frame\.?$")
    try:
        orca.wait_for(window, timeout=30)
    except JourneyFailed:
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Velisto$", "windowactivate"],
                       check=False, timeout=30)
        orca.wait_for(window)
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
    # The mark is said after the last piece, not between two of them.
    marked = orca.wait_for("Article marked as read")
    log = orca._lines()
    said_at = max(i for i, line in enumerate(log) if "SPEECH OUTPUT: " in line and "Article marked as read" in line)
    last_piece = max(i for i, line in enumerate(log) if "SAY ALL: " in line)
    if said_at < last_piece:
        raise JourneyFailed("Orca said %r before say-all's last piece %r" % (marked, pieces[-1][0]))
    orca.wait_for_quiet(3)

    # Say-all left the caret on the last line: Up reads a line before it.
    orca.mark()
    app.key("Up")
    before = orca.wait_for(a_line(read, lines[-1], before=True), timeout=60)
    # Bengali text reaches Orca with its language.
    if not any("language='bn'" in line for line in orca._lines()):
        raise JourneyFailed("Orca never asked for a Bengali voice: the text carries no language")
    print("say-all read %d pieces to the end and marked the post; Up read %r" % (len(pieces), before))

    # Down from the title reads every line as drawn, in order, to the last.
    app.key("ctrl+Home")
    orca.wait_for_quiet()
    lines = down_through(app, orca, page, title)
    named = picture_named(app, orca, lines)
    print("Down read the %d lines of %r to its end" % (len(lines), title))
    # Two more posts, opened by their neighbour links: the first of them is
    # unread, and reaching its last line with Down marks it read.
    seen = {words(title)}

    def neighbour(node):
        name = node.name or ""
        return node.getRole() == pyatspi.ROLE_LINK and name.startswith(("Previous: ", "Next: ")) \
            and words(name.split(": ", 1)[1]) not in seen
    for n in range(2):
        link = app.find("a neighbour post's link", neighbour, 60)
        next_title = link.name.split(": ", 1)[1]
        seen.add(words(next_title))
        orca.mark()
        app.press(link)
        page = app.find("the reader of %r" % next_title,
                        lambda node: reader(node) and node.name == next_title, 60)
        orca.wait_for(words(next_title)[:20], timeout=60)
        body_lines(app, page)
        orca.wait_for_quiet()
        read = down_through(app, orca, page, next_title, expect_mark=(n == 0))
        named = named or picture_named(app, orca, read)
        print("Down read the %d lines of %r to its end" % (len(read), next_title))
    print("Tab to a picture: Orca said %r" % (named,))


def picture_named(app, orca, lines):
    """Tab to the article's first described picture: Orca says its
    description, as its line reads. What it said, or None without one."""
    pictures = [line for line in lines if line.startswith("Image: ")]
    if not pictures:
        return None
    orca.mark()
    tab_to(app, "the first picture", lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
           and words(n.name or "") == pictures[0])
    return orca.wait_for(lambda spoken: pictures[0] in words(spoken) and "push button" in spoken, timeout=60)


def down_through(app, orca, page, title, expect_mark=False):
    """Down from the title: what Orca says, press by press, reads every
    line of the article in order to the last (a line left out would leave a
    hole in some block's text); with expect_mark, "Article marked as read"
    after the last line. Gives the lines."""
    # The caret starts on the title, which the page's name has said.
    lines = body_lines(app, page)[1:]
    heard_at = orca.mark()
    said_all = []
    silent = 0
    for _ in range(40 * len(lines)):
        at = orca.mark()
        app.key("Down")
        try:
            orca.wait_for(lambda spoken: bool(words(spoken)), timeout=4)
        except JourneyFailed:
            # A tall picture keeps its line a few presses while the view moves.
            silent += 1
            if silent > 12:
                break
            continue
        silent = 0
        orca.wait_for_quiet(0.6)
        said_all.append(" ".join(words(p) for p in orca.heard(since=at) if "Article marked as read" not in p))
        if first_unread(" ".join(said_all), lines) is None:
            break
    missing = first_unread(" ".join(said_all), lines)
    if missing is not None:
        raise JourneyFailed("Down never read %r; Orca said, press by press:\n%s\nthe article:\n%s"
                            % (missing, "\n".join(said_all), "\n".join(lines)))
    if expect_mark:
        orca.wait_for("Article marked as read", since=heard_at)
    return lines


def first_unread(read, lines):
    """The first line of the article missing from what say-all read, in order."""
    at = 0
    for line in lines:
        found = read.find(line, at)
        if found < 0:
            return line
        at = found + len(line)
    return None


def follow_say_all(app, orca, lines, stall=30.0, timeout=240.0):
    """What say-all read after the mark, once it has read the last line, has
    stopped getting pieces for `stall` seconds, or the speech server's module
    died; and that death (or None)."""
    deadline = time.monotonic() + timeout
    count, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        app.alive("say-all to read the article")
        pieces = orca.read_all()
        death = orca.module_death()
        if death or first_unread(" ".join(words(t) for t, _, _ in pieces), lines) is None:
            return pieces, death
        if len(pieces) != count:
            count, since = len(pieces), time.monotonic()
        elif time.monotonic() - since > stall:
            break
        time.sleep(0.5)
    return orca.read_all(), orca.module_death()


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
