"""What Orca says, for journeys that run beside it (run_journey.sh --orca).

Orca writes its debug log to $ORCA_LOG; every line
``SPEECH OUTPUT: '...'`` is one phrase it spoke. A journey marks the log,
does something, and waits for a phrase spoken after the mark:

    from orca import Orca

    def journey(app):
        orca = Orca(app)
        orca.mark()
        app.key("Tab")
        orca.wait_for("Sync push button")           # a part of one phrase
        orca.wait_for(re.compile(r"page \\d+ of"))  # or a pattern
        orca.wait_for(lambda spoken: spoken.isupper())  # or a test of its own
        heard = orca.heard()                         # every phrase since the mark

A wait that times out fails the journey with every phrase heard since the
mark (and the program's last lines), so the failure says what Orca did say.
Waits are generous: speech comes late on a loaded machine, and a phrase that
comes sooner ends the wait at once. Phrases are compared as Orca spoke them
(its own quoting undone), after the normal form NFC on both sides, as the bus
may hand Bengali text over decomposed.

    orca.mark()                 remember where the log ends now
    orca.heard(since=None)      the phrases after the mark (or after a mark given)
    orca.wait_for(phrase, timeout=SPEECH_TIMEOUT, since=None)
                                the first phrase after the mark that holds
                                `phrase` (a text or a compiled pattern)
    orca.wait_for_all(phrases)  each of them, in any order
    orca.read_all(since=None)   what say-all read after the mark: (text, start,
                                end) pieces, its offsets in the object read
    orca.wait_for_quiet(seconds)
                                until Orca has said nothing new for a while
    orca.said_once(phrase, since=None)
                                the phrase said, and in one phrase only once
                                Orca has fallen quiet
    orca.never_said(phrase, since=None)
                                fails when a phrase after the mark holds it
    orca.whole_run_spoken()     checked after every journey beside Orca: no
                                Bengali digit said, speech lasted
    orca.speech_lasts()         fails when the speech server's output module
                                died (every later phrase is then silent,
                                though Orca still logs it)
"""

import os
import re
import time
import unicodedata

from journey import SLOWDOWN, JourneyFailed

SPEECH_TIMEOUT = 90.0
BENGALI_DIGIT = re.compile("[\u09e6-\u09ef]")
# Orca may follow the phrase with its voice settings: "... '{'established': False}".
_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\s*\{[^{}]*\})?\s*$")
_SPEECH_LINES = re.compile(_SPEECH.pattern, re.S)
# Say-all's pieces are logged as "SAY ALL: [object] 'text' (start-end, current ...".
_SAY_ALL = re.compile(r"SAY ALL: \[[^\]]*\] '(.*?)' \((\d+)-(\d+), current", re.S)


def _nfc(text):
    return unicodedata.normalize("NFC", text)


class Orca:
    def __init__(self, app, log_path=None):
        self.app = app
        self.log_path = log_path or os.environ["ORCA_LOG"]
        self._mark = 0

    def _lines(self):
        with open(self.log_path, "rb") as f:
            data = f.read()
        # The log is written through a pseudo-terminal: CR LF line ends.
        return data.decode("utf-8", errors="replace").replace("\r", "").split("\n")

    def _phrases(self, since):
        lines = self._lines()
        phrases = []
        # A phrase with a line break in it (a toast of two lines) spans log
        # lines: it is read on until its closing quote.
        pending = None
        for line in lines[since:]:
            if pending is not None and "SPEECH OUTPUT: '" in line:
                pending = None  # a phrase that never closed: the next one starts
            if pending is not None:
                pending += "\n" + line
                found = _SPEECH_LINES.search(pending)
                if found:
                    phrases.append(_nfc(found.group(1)))
                    pending = None
                elif len(pending) > 10000:
                    pending = None
                continue
            found = _SPEECH.search(line)
            if found:
                phrases.append(_nfc(found.group(1)))
            elif "SPEECH OUTPUT: '" in line:
                pending = line
        return phrases

    def mark(self):
        """Later waits look only at what Orca says from now on; gives the
        mark, for heard(since=...)."""
        self._mark = max(0, len(self._lines()) - 1)
        return self._mark

    def heard(self, since=None):
        return self._phrases(self._mark if since is None else since)

    def read_all(self, since=None):
        # A piece may span lines: the pattern runs over the text, not line by line.
        text = "\n".join(self._lines()[self._mark if since is None else since:])
        return [(_nfc(t), int(a), int(b)) for t, a, b in _SAY_ALL.findall(text)]

    @staticmethod
    def _holds(spoken, phrase):
        if callable(phrase):
            return bool(phrase(spoken))
        if isinstance(phrase, re.Pattern):
            return phrase.search(spoken) is not None
        return _nfc(phrase) in spoken

    def _fail(self, what, since):
        heard = self.heard(since)
        said = "\n".join("  " + repr(p) for p in heard[-60:]) or "  (nothing)"
        raise JourneyFailed("Orca never said %s; it said since the mark:\n%s\n%s"
                            % (what, said, self.app.log_tail(15)))

    def wait_for(self, phrase, timeout=SPEECH_TIMEOUT, since=None):
        """The first phrase after the mark that holds `phrase`."""
        start = self._mark if since is None else since
        deadline = time.monotonic() + timeout * SLOWDOWN
        while True:
            self.app.alive("Orca to say %r" % (phrase,))
            for spoken in self._phrases(start):
                if self._holds(spoken, phrase):
                    return spoken
            if time.monotonic() > deadline:
                self._fail(getattr(phrase, "__doc__", None) if callable(phrase) else
                           repr(phrase if not isinstance(phrase, re.Pattern) else phrase.pattern), start)
            time.sleep(0.2)

    def wait_for_all(self, phrases, timeout=SPEECH_TIMEOUT, since=None):
        return [self.wait_for(p, timeout, since) for p in phrases]

    def wait_for_quiet(self, seconds=1.5, timeout=SPEECH_TIMEOUT):
        """Until the log has not grown for `seconds` (Orca is done talking).
        While events keep flowing in (a track playing moves its slider many
        times a second) the log never rests: then until Orca has spoken
        nothing new for four times as long."""
        deadline = time.monotonic() + timeout * SLOWDOWN
        seconds *= SLOWDOWN
        marker = b"SPEECH OUTPUT: "
        size = os.path.getsize(self.log_path)
        grown = said = time.monotonic()
        while time.monotonic() < deadline:
            self.app.alive("Orca to fall quiet")
            now = time.monotonic()
            if os.path.getsize(self.log_path) != size:
                # Only what came since: the log grows to megabytes.
                start = max(0, size - len(marker) + 1)
                with open(self.log_path, "rb") as f:
                    f.seek(start)
                    new = f.read()
                size, grown = start + len(new), now
                if marker in new:
                    said = now
            if now - grown >= seconds or now - said >= 4 * seconds:
                return
            time.sleep(0.2)

    def said_once(self, phrase, since=None):
        """The phrase said, then, once Orca is quiet, said in no second phrase."""
        self.wait_for(phrase, since=since)
        self.wait_for_quiet()
        holding = [p for p in self.heard(since) if self._holds(p, phrase)]
        if len(holding) != 1:
            raise JourneyFailed("Orca should say %r once; it said it in %d phrases:\n%s"
                                % (phrase, len(holding), "\n".join("  " + repr(p) for p in self.heard(since)[-40:])))
        return holding[0]

    def module_death(self):
        """The speech server's line saying its output module died, or None."""
        root = os.path.dirname(self.app.log_path)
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

    def whole_run_spoken(self):
        """Over the whole run: no phrase held a Bengali digit (they stop
        espeak-ng's voice; the program hands them over as ASCII ones) and
        the speech server kept speaking."""
        self.never_said(BENGALI_DIGIT, since=0)
        self.speech_lasts()

    def speech_lasts(self):
        death = self.module_death()
        if death:
            raise JourneyFailed("the speech server's output module died: %r; Orca said last:\n%s"
                                % (death, "\n".join("  " + repr(p) for p in self.heard()[-20:])))

    def never_said(self, phrase, since=None):
        start = self._mark if since is None else since
        for spoken in self._phrases(start):
            if self._holds(spoken, phrase):
                raise JourneyFailed("Orca said %r, which holds %r" % (spoken, phrase))
