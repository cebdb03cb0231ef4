"""A blind reader's post, with Orca beside the program: a card of the demo
content opens the reader, Orca announces the article, say-all (keypad +)
reads it from the title to its last block, and Down and Up then move
through it line by line. The judge is what Orca says, read from its debug
log: what it announces ("SPEECH OUTPUT") and what say-all hands to the
speech server ("SAY ALL" lines, which Orca 43 logs instead of
"SPEECH OUTPUT" for say-all)."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, shown  # noqa: E402
from journey_audio import StandIn  # noqa: E402

SAY_ALL = re.compile(r"SAY ALL: \[[^\]]*\] '(.*?)' \((\d+)-(\d+), current", re.S)
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'", re.S)


class Orca:
    """Orca 43 with its debug log, speaking into a null sound card."""

    def __init__(self, root):
        home = os.environ["HOME"]
        config = os.environ["XDG_CONFIG_HOME"]
        os.makedirs(os.path.join(config, "speech-dispatcher"), exist_ok=True)
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\n')
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.log_path = os.path.join(root, "orca.log")
        self.wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        # The debug log goes to a pipe read line by line (Orca buffers a file).
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(["orca", "--debug-file=/dev/stdout"], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while "Screen reader on" not in self.text():
            if self.process.poll() is not None:
                # Orca refuses to start beside another Orca of the same user.
                raise JourneyFailed("Orca ended at its start:\n" + self.text()[-2000:])
            if time.monotonic() > deadline:
                raise JourneyFailed("Orca did not start")
            time.sleep(0.2)

    def text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def said(self):
        return [s for s in SPOKEN.findall(self.text())]

    def say_all(self, since=0):
        return [(text, int(start), int(end)) for text, start, end in SAY_ALL.findall(self.text()[since:])]

    def close(self):
        for process in (self.process, self.wm):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        self.log.close()


def words(text):
    return " ".join(text.split())


def journey(app, orca):
    blog = app.find("the Blog tab",
                    lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON) and n.name == "Blog", 60)
    app.press(blog)
    card = app.find("an article card", lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                    and n.description == "Article" and App.showing(n), 60)
    app.press(card)

    # The article is one text with the keyboard focus, named after its title.
    page = app.find("the reader page", lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and App.showing(n)
                    and n.name and n.name != "Blog", 30)
    title = page.name
    app.wait_until("Orca to announce the article", lambda: any(s == title + " label." for s in orca.said()), 30)

    # The body's blocks as the tree shows them once all are built; the author
    # box, the neighbour links and the footer below the body are no article.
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
    texts = app.wait_until("the body to be built", settled, 60, every=1.0)
    lines = [words(line) for text in texts for line in text.split("\n") if line.strip()]
    if len(lines) < 4:
        raise JourneyFailed("the article shows too few blocks: %r" % texts)

    # Say-all from the top reads the title and every block, in order, to the last one.
    mark = len(orca.text())
    App.key("KP_Add")
    # A line of several sentences is read in several pieces.
    app.wait_until("say-all to read the article's last line",
                   lambda: lines[-1] in " ".join(words(t) for t, _, _ in orca.say_all(mark)), 180)
    pieces = orca.say_all(mark)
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

    # Say-all leaves the caret at the end: Up reads the line before, Down the last again.
    time.sleep(1)
    spoken = len(orca.said())
    App.key("Up")
    before = app.wait_until("Up to read the line before the last", lambda: [
        s for s in orca.said()[spoken:] if words(s) and words(s) in read and lines[-1] not in words(s)], 30)
    spoken = len(orca.said())
    App.key("Down")
    app.wait_until("Down to read the last line",
                   lambda: any(lines[-1] in words(s) for s in orca.said()[spoken:]), 30)
    print("Orca read %d pieces; Up read %r" % (len(pieces), before[0]))


def main():
    binary, root = sys.argv[1], sys.argv[2]
    if not shutil.which("orca"):
        print("SKIP: Orca is not installed")
        sys.exit(0)
    server = os.path.join(os.path.dirname(os.path.abspath(binary)), "tools", "dev_server", "velisto_dev_server")
    started = time.monotonic()
    orca = Orca(root)
    stand_in = StandIn(server, root)
    app = App(binary, root)
    try:
        app.application()
        journey(app, orca)
    except JourneyFailed as failure:
        print("FAIL:", failure)
        print("Say-all read:", "\n".join(" ".join(t.split()) for t, _, _ in orca.say_all()[-5:]))
        print("Orca said:", "\n".join(orca.said()[-30:]))
        sys.exit(1)
    finally:
        app.close()
        stand_in.close()
        orca.close()
    print("PASS in %.1f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
