"""With Orca running beside the program, every kind of page is opened from
the home screen by keyboard (the focus on its control, then Return) and left
again (by its Back control or a back key, by turns): Orca must name each page
as it opens, and the program must outlive every page it lets go, album pages
of each kind among them (a server album, a shipped one, a reciter's, an
imported playlist). The table of pages is journey_pages.py's. Every server
is the local stand-in, on loopback."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import journey_pages as pages  # noqa: E402
from journey import JourneyFailed, run  # noqa: E402
from journey_audio import DEMO_ALBUM, DEMO_PLAYLIST, SHIPPED_ALBUM, StandIn, \
    import_the_demo_playlist  # noqa: E402
from orca import Orca  # noqa: E402

# What Orca says when each page opens: its title (the reader's is its
# post's; the advanced settings have none).
SPOKEN = {
    "reader": re.compile(r"^(?!(Audio|Blog|Bookmark) ).+ page tab\.$"),
    "Search": "Search",
    "Latest": "Latest",
    "content lists": pages.LISTS_TITLE,
    "author list": pages.AUTHORS_TITLE,
    "category list": pages.CATEGORIES_TITLE,
    "author archive": pages.AUTHOR_TITLE_PREFIX,
    "category archive": pages.CATEGORY_TITLE_PREFIX,
    "reading-history folder": pages.HISTORY_FOLDER,
    "album": DEMO_ALBUM,
    "shipped album": SHIPPED_ALBUM,
    "imported album": DEMO_PLAYLIST,
    "reciter list": "Quran Audio",
    "settings": "Settings",
    "theme picker": "Theme",
    "font picker": "Font",
    "advanced settings": re.compile(r"^page tab\.$"),
    "site switching": "Change Blog",
    "magazine years": "BrenMoss Magazines",
}

# Album pages of the other kinds, opened from the audio home.
EXTRA = [
    ("shipped album", None, pages.steps(pages.tab("Audio"), pages.tap(SHIPPED_ALBUM, pages.button(SHIPPED_ALBUM))),
     pages.has(pages.button("Download all audio")), "Escape"),
    ("imported album", None, pages.steps(pages.tab("Audio"), pages.tap(DEMO_PLAYLIST, pages.button(DEMO_PLAYLIST))),
     pages.has(pages.button("Refresh Youtube Playlist")), "alt+Left"),
]


def visit(app, orca, name, way):
    orca.mark()
    pages.open_page(app, name)
    orca.wait_for(SPOKEN[name])
    pages.leave(app, name, way)
    app.alive("the home screen after the " + name + " page")
    print("page passed: %s (%s)" % (name, way), flush=True)


def journey(app):
    app.by_keyboard = True
    orca = Orca(app)
    app.wait_until("the home screen", lambda: pages.at_home(app), 90)
    orca.wait_for("Velisto")
    # The imported album exists from here on; its page opens at once.
    import_the_demo_playlist(app, 1)
    orca.mark()
    app.key("Escape")
    app.wait_until("the home screen after the imported album's page", lambda: pages.at_home(app), 60)
    # Orca is still echoing the typed link: the rows start once it has caught up.
    orca.wait_for(re.compile(r"^(Audio|Blog|Bookmark) page tab\.$"), timeout=240)
    for row in EXTRA:
        pages.ROWS[row[0]] = row
    names = [row[0] for row in pages.PAGES]
    # The magazine row switches the site: it stays last.
    order = names[:-1] + [row[0] for row in EXTRA] + names[-1:]
    failures = []
    for i, name in enumerate(order):
        way = "button" if i % 2 == 0 else "key"
        try:
            visit(app, orca, name, way)
        except JourneyFailed as failure:
            app.alive("the next page after a failed " + name + " page")
            failures.append("%s (%s): %s" % (name, way, failure))
            print("page failed:", failures[-1].splitlines()[0], flush=True)
            if not pages.back_home(app):
                raise JourneyFailed("\n".join(failures) + "\nthe home screen did not come back")
    if failures:
        raise JourneyFailed("%d pages failed:\n%s" % (len(failures), "\n\n".join(failures)))


def main():
    stand_in = StandIn(os.environ["VELISTO_DEV_SERVER"], sys.argv[2])
    try:
        with open(stand_in.prefs) as f:
            prefs = json.load(f)
        prefs["is_ee_unlocked"] = True
        with open(stand_in.prefs, "w") as f:
            json.dump(prefs, f)
        run(journey)
    finally:
        stand_in.close()


if __name__ == "__main__":
    main()
