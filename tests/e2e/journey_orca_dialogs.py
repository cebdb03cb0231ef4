"""What Orca says of a dialog: the playlist import and the album page's
"Delete?" question are each announced once, as one named dialog with its
text, take the focus, keep Tab inside them, leave the page behind them off
the bus while open, and give the focus back on closing. Every server is the
local stand-in, on loopback. Orca runs beside the program, in this session
only (see OrcaBeside)."""

import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, run, shown  # noqa: E402
from journey_audio import StandIn, click, type_into  # noqa: E402

SPEECH_TIMEOUT = 45.0
_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'")
# Orca's launcher finds every Orca of this user by its process name, on any
# display, and kills them (--replace) or refuses to start: this one loads
# the launcher under a name of its own and sees no other Orca.
_LAUNCH = ("import importlib.machinery, importlib.util, sys\n"
           "loader = importlib.machinery.SourceFileLoader('orca_launcher', '/usr/bin/orca')\n"
           "spec = importlib.util.spec_from_loader('orca_launcher', loader)\n"
           "launcher = importlib.util.module_from_spec(spec)\n"
           "loader.exec_module(launcher)\n"
           "launcher.otherOrcas = lambda: []\n"
           "launcher.setProcessName = lambda name: None\n"
           "sys.argv = ['orca-journey'] + sys.argv[1:]\n"
           "sys.exit(launcher.main())\n")


class OrcaBeside:
    """Orca 43 and a window manager in this journey's session; what Orca
    says is every SPEECH OUTPUT line of its debug log (spoken into a silent
    sound card). Phrases are compared in the normal form NFC."""

    def __init__(self, root):
        self.app = None  # the program, once started
        self.log_path = os.path.join(root, "orca.log")
        self._mark = 0
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    "DefaultModule espeak-ng\n")
        with open(os.path.join(os.environ["HOME"], ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Through a pseudo-terminal the log is written line by line; its input
        # stays open, or script would end Orca.
        command = "/usr/bin/python3 -c \"$ORCA_LAUNCH\" --debug-file=/dev/stdout"
        self.orca = subprocess.Popen(["script", "-q", "-f", "-c", command, self.log_path],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, ORCA_LAUNCH=_LAUNCH))
        deadline = time.monotonic() + 60
        while not any("Screen reader on" in p for p in self._phrases(0)):
            if time.monotonic() > deadline:
                raise JourneyFailed("Orca did not start:\n" + "\n".join(self._lines()[-20:]))
            time.sleep(0.2)

    def close(self):
        for process in (self.orca, self.wm):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()

    def _lines(self):
        try:
            with open(self.log_path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        return data.decode("utf-8", errors="replace").replace("\r", "").split("\n")

    def _phrases(self, since):
        found = (_SPEECH.search(line) for line in self._lines()[since:])
        return [unicodedata.normalize("NFC", m.group(1)) for m in found if m]

    def mark(self):
        """Later questions look only at what Orca says from now on."""
        self._mark = max(0, len(self._lines()) - 1)

    def heard(self):
        return self._phrases(self._mark)

    def _fail(self, what):
        said = "\n".join("  " + repr(p) for p in self.heard()[-60:]) or "  (nothing)"
        raise JourneyFailed("Orca never said %s; it said since the mark:\n%s\n%s" % (what, said, self.app.log_tail(15)))

    def wait_for(self, phrase, timeout=SPEECH_TIMEOUT):
        """The first phrase since the mark that holds the text."""
        phrase = unicodedata.normalize("NFC", phrase)
        deadline = time.monotonic() + timeout
        while True:
            for spoken in self.heard():
                if phrase in spoken:
                    return spoken
            if time.monotonic() > deadline or self.app.process.poll() is not None:
                self._fail(repr(phrase))
            time.sleep(0.2)

    def wait_for_quiet(self, seconds=1.5, timeout=SPEECH_TIMEOUT):
        """Until Orca has said nothing new for a while."""
        deadline = time.monotonic() + timeout
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            now = os.path.getsize(self.log_path)
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= seconds:
                return
            time.sleep(0.2)

    def never_said(self, phrase):
        for spoken in self.heard():
            if phrase in spoken:
                raise JourneyFailed("Orca said %r, which holds %r" % (spoken, phrase))

IMPORT_TEXT = "You can create a album from any youtube playlist"
PAGE_CONTROLS = ("Back push button", "Album menu push button", "Download all audio push button",
                 "Refresh push button")


def spoken_once(orca, text):
    """The text was spoken, in one phrase only."""
    holding = [p for p in orca.heard() if text in p]
    if len(holding) != 1:
        raise JourneyFailed("Orca should say %r once; it said it in %d phrases:\n%s"
                            % (text, len(holding), "\n".join("  " + repr(p) for p in orca.heard()[-40:])))
    return holding[0]


def no_unnamed_dialog(orca):
    """A dialog without a name is spoken as a phrase that starts with the role."""
    for phrase in orca.heard():
        if re.match(r"dialog\b", phrase):
            raise JourneyFailed("Orca spoke an unnamed dialog: %r" % phrase)


def modal_dialog(app, name):
    node = app.with_tree("the dialog %r" % name,
                         lambda: (app.find_all(shown(pyatspi.ROLE_DIALOG, name)) or [None])[0])
    if not node.getState().contains(pyatspi.STATE_MODAL):
        raise JourneyFailed("the dialog %r is not modal on the bus" % name)
    return node


def journey(app, orca):
    orca.app = app
    app.press(app.find("the Audio tab",
                       lambda n: n.getRole() in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON)
                       and n.name == "Audio", 60))
    app.press(app.find("the home page's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Menu"), 30))
    item = app.find("the menu's playlist import", shown(name="Add Youtube Playlist"), 30)
    orca.mark()
    click(item)  # the menu's items offer no press action on the bus
    modal_dialog(app, "Create custom album")
    orca.wait_for("Create custom album dialog")
    orca.wait_for("Playlist URL")
    orca.wait_for_quiet()
    spoken_once(orca, IMPORT_TEXT)
    no_unnamed_dialog(orca)
    if app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "Menu")):
        raise JourneyFailed("the home page stays on the bus under the import dialog")

    # The demo playlist becomes an album; its page opens.
    with open(os.path.join(sys.argv[2], "dev_server.log")) as f:
        link = re.search(r"https://www\.youtube\.com/playlist\?list=\S+", f.read()).group(0)
    type_into(app, app.find("the link field", shown(name="Playlist URL"), 10), link)
    App.key("Return")
    # The album menu from the keyboard, as its user opens it.
    menu_button = app.find("the album page's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Album menu"), 60)
    app.wait_until("the focus on the album menu",
                   lambda: menu_button.getState().contains(pyatspi.STATE_FOCUSED)
                   or menu_button.queryComponent().grabFocus() and False, 15)
    App.key("Return")
    item = app.find("the menu's Delete Playlist", shown(name="Delete Playlist"), 30)
    orca.mark()
    click(item)
    question = modal_dialog(app, "Delete?")
    text = question.description or ""
    if not text.startswith("This will delete ") or not text.endswith(" from your device"):
        raise JourneyFailed("the question's text on the bus: %r" % text)
    orca.wait_for("Delete? dialog")
    orca.wait_for_quiet()
    spoken_once(orca, "Delete? dialog")
    spoken_once(orca, "from your device")
    no_unnamed_dialog(orca)
    if app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "Album menu")):
        raise JourneyFailed("the album page stays on the bus under the question")

    # Tab and Shift+Tab stay inside: Confirm and Cancel, nothing of the page.
    orca.mark()
    for key in ("Tab", "Tab", "Tab", "shift+Tab"):
        App.key(key)
        orca.wait_for_quiet(1.0)
    orca.wait_for("Cancel push button")
    orca.wait_for("Confirm push button")
    for control in PAGE_CONTROLS:
        orca.never_said(control)

    # Escape closes it; the focus is back on the menu's button.
    orca.mark()
    App.key("Escape")
    app.wait_until("the question to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Delete?")), 30)
    orca.wait_for("Album menu push button")


def main():
    for tool in ("orca", "openbox", "script", "speech-dispatcher"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    orca = None
    try:
        # Orca first, so it hears the program's window come up.
        orca = OrcaBeside(sys.argv[2])
        run(lambda app: journey(app, orca))
    finally:
        if orca:
            orca.close()
        stand_in.close()


if __name__ == "__main__":
    main()
