"""What Orca 43 says, not what the bus holds: a toast spoken once as it
shows (and the keys still in the folder name box after a refused Enter),
the folder colours a named group whose arrow keys choose and say the new
colour once, the focus on the next folder row after a delete is confirmed
(with the toast "Folder deleted!" said once), and the search status line
said once when the search ends.

Orca runs beside the program with its debug log; every line it speaks is
a `SPEECH OUTPUT: '...'` line there."""

import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed  # noqa: E402

TIMEOUT = 30
FOLDER = "Spoken shelf"
# The text, then the voice settings Orca logs after it.
SAID = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{'|$)")


def nfc(text):
    return unicodedata.normalize("NFC", text or "")


class Orca:
    """Orca with speech into a null sound card, its log line-buffered."""

    def __init__(self, root):
        self.log_path = os.path.join(root, "orca.log")
        config = os.environ.get("XDG_CONFIG_HOME", os.path.join(root, "config"))
        os.makedirs(os.path.join(config, "speech-dispatcher"), exist_ok=True)
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\n')
        with open(os.path.join(os.environ.get("HOME", root), ".asoundrc"), "w") as sound:
            sound.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.others = []
        # A window manager gives the program's window the keyboard, as a desktop does.
        if subprocess.run(["sh", "-c", "command -v openbox"], stdout=subprocess.DEVNULL).returncode == 0:
            self.others.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # `script` gives Orca a terminal, so its log is written line by line.
        self.process = subprocess.Popen(["script", "-q", "-f", "-c", "orca --replace --debug-file=/dev/stdout",
                                         self.log_path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while "Screen reader on" not in " ".join(self.said()):
            if time.monotonic() > deadline:
                raise JourneyFailed("Orca did not start")
            time.sleep(0.2)

    def close(self):
        # Kept for a look when asked (the journey's folder goes with it).
        keep = os.environ.get("VELISTO_KEEP_ORCA_LOG")
        if keep and os.path.exists(self.log_path):
            shutil.copyfile(self.log_path, keep)
        for process in [self.process] + self.others:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()

    def said(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return [nfc(m.group(1)) for m in map(SAID.search, log) if m]
        except FileNotFoundError:
            return []

    def mark(self):
        return len(self.said())

    def since(self, mark):
        return self.said()[mark:]

    def wait_said(self, app, what, probe, mark, timeout=TIMEOUT):
        """Waits until probe(lines said since mark) holds."""
        try:
            return app.wait_until(what, lambda: probe(self.since(mark)), timeout)
        except JourneyFailed as failure:
            raise JourneyFailed("%s\nOrca said: %r" % (failure, self.since(mark)))


def focused_node(app):
    found = app.find_all(lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))
    return found[-1] if found else None


def shown(role=None, name=None):
    def test(n):
        if role is not None and n.getRole() != role:
            return False
        return App.showing(n) and (name is None or nfc(n.name) == nfc(name))
    return test


def tab_to(app, what, predicate, key="Tab", most=80):
    for _ in range(most):
        node = app.wait_until_quiet(lambda: focused_node(app), 2)
        try:
            if node is not None and predicate(node):
                return node
        except Exception:
            pass
        app.key(key)
    raise JourneyFailed("Tab never reached " + what)


def wait_focus(app, what, predicate):
    return app.with_tree(what, lambda: (lambda n: n if n is not None and predicate(n) else None)(focused_node(app)))


def count(lines, text):
    return sum(1 for line in lines if text in line)


def spoken_once(orca, app, text, mark):
    """The text said, then held to see it said no second time."""
    orca.wait_said(app, "Orca to say %r" % text, lambda lines: count(lines, text) >= 1, mark)
    time.sleep(2.5)
    lines = orca.since(mark)
    if count(lines, text) != 1:
        raise JourneyFailed("Orca said %r %d times: %r" % (text, count(lines, text), lines))
    return lines


def folder_editor(orca, app):
    tab_to(app, "the Bookmark tab", shown(pyatspi.ROLE_PAGE_TAB, "Bookmark"))
    app.key("Return")
    tab_to(app, "the add-folder button", shown(pyatspi.ROLE_PUSH_BUTTON, "Add folder"))
    app.key("Return")
    app.find("the folder editor", shown(pyatspi.ROLE_DIALOG, "Create new folder"), TIMEOUT)
    box = wait_focus(app, "the folder name box", lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                     and n.name == "Folder name")

    # Enter with no name: the toast is said once and the keys stay in the box.
    mark = orca.mark()
    app.key("Return")
    spoken_once(orca, app, "Enter a folder name!", mark)
    for key in FOLDER:
        app.key("space" if key == " " else key)

    def typed():
        text = box.queryText()
        return text.getText(0, text.characterCount) == FOLDER
    app.wait_until("the name typed after the refused Enter in the box", typed, TIMEOUT)

    # Tab enters the named colour group at the chosen colour; an arrow
    # chooses the next one, said once as chosen.
    mark = orca.mark()
    first = tab_to(app, "the chosen colour", lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON)
    if not App.checked(first):
        raise JourneyFailed("Tab reached the colour %r, not the chosen one" % first.name)
    orca.wait_said(app, "Orca to name the group on entering it",
                   lambda lines: any("Folder color" in line for line in lines), mark)
    mark = orca.mark()
    app.key("Right")
    second = wait_focus(app, "the next colour", lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON
                        and n.name != first.name)
    app.with_tree("the next colour chosen", lambda: App.checked(focused_node(app)))
    orca.wait_said(app, "Orca to say the next colour", lambda lines: any(second.name in line for line in lines), mark)
    time.sleep(2.0)
    lines = orca.since(mark)
    states = [line for line in lines if "selected" in line or "checked" in line]
    if len(states) != 1 or "not " in states[0]:
        raise JourneyFailed("the new colour's state was not said once as chosen: %r" % lines)

    tab_to(app, "the Create button", shown(pyatspi.ROLE_PUSH_BUTTON, "Create"))
    app.key("Return")
    app.wait_until("the editor to close", lambda: not app.find_all(shown(pyatspi.ROLE_DIALOG, "Create new folder")),
                   TIMEOUT)
    app.find("the new folder's row", shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER), TIMEOUT)


def delete_folder(orca, app):
    tab_to(app, "the new folder's menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Folder menu of " + FOLDER))
    app.key("Return")
    wait_focus(app, "the menu's first entry", shown(pyatspi.ROLE_MENU_ITEM, "Edit"))
    app.key("Down")
    wait_focus(app, "the menu's Delete", shown(pyatspi.ROLE_MENU_ITEM, "Delete"))
    app.key("Return")
    wait_focus(app, "the dialog's Cancel", shown(pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    tab_to(app, "the dialog's Confirm", shown(pyatspi.ROLE_PUSH_BUTTON, "Confirm"), key="shift+Tab")
    mark = orca.mark()
    app.key("Return")
    app.wait_until("the folder to go", lambda: not app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, FOLDER)), TIMEOUT)
    row = wait_focus(app, "the keys on the next folder row",
                     lambda n: n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX)
                     and n.name not in ("", "Confirm", "Cancel") and not n.name.startswith("Folder menu"))
    lines = spoken_once(orca, app, "Folder deleted!", mark)
    if not any(nfc(row.name) in line for line in lines):
        raise JourneyFailed("Orca did not say the row %r that took the keys: %r" % (row.name, lines))


def search(orca, app):
    tab_to(app, "the home menu", shown(pyatspi.ROLE_PUSH_BUTTON, "Menu"))
    app.key("Return")
    wait_focus(app, "the menu's Search", shown(pyatspi.ROLE_MENU_ITEM, "Search"))
    app.key("Return")
    box = wait_focus(app, "the search box", lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    mark = orca.mark()
    subprocess.run(["xdotool", "type", "--delay", "150", "বই"], check=False)

    def status():
        found = app.find_all(lambda n: App.showing(n) and (n.name or "").startswith("'")
                             and " - Found " in (n.name or ""))
        return found[0].name if found else None
    text = app.with_tree("the status line", status, TIMEOUT)
    if not nfc(text).startswith("'বই' - Found "):
        raise JourneyFailed("the status line reads %r" % text)
    spoken_once(orca, app, nfc(text), mark)
    del box


def main():
    binary, root = sys.argv[1], sys.argv[2]
    started = time.monotonic()
    orca = None
    app = None
    try:
        orca = Orca(root)
        app = App(binary, root)
        app.application()
        folder_editor(orca, app)
        delete_folder(orca, app)
        search(orca, app)
    except JourneyFailed as failure:
        print("FAIL:", failure)
        sys.exit(1)
    finally:
        if app:
            app.close()
        if orca:
            orca.close()
    print("PASS in %.1f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
