"""The settings pages as a screen reader meets them: the names, states and
values of their controls are read back over the accessibility bus. The
zoom's value, the tab-bar sheet as a named dialog with its two choices
marked checked or not, the theme picker's switch and palette options, the
font picker's options and its sliders' real ranges."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from journey import App, JourneyFailed, page, run, shown  # noqa: E402

TIMEOUT = 30


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def expect(what, value, wanted):
    if value != wanted:
        raise JourneyFailed("%s: %r, expected %r" % (what, value, wanted))


def press(app, what, predicate):
    app.press(app.find(what, predicate, TIMEOUT))


def wait_for(app, what, probe):
    app.wait_until(what, probe, TIMEOUT)


def settings_page(app):
    press(app, "the drawer button", shown(pyatspi.ROLE_PUSH_BUTTON, "Open navigation menu"))
    press(app, "the drawer entry Settings", shown(pyatspi.ROLE_MENU_ITEM, "Settings"))
    app.find("the Settings page", page("Settings"), TIMEOUT)


def zoom(app):
    app.find("the App Zoom value", shown(name="App Zoom 1.0"), TIMEOUT)
    press(app, "Zoom in", shown(pyatspi.ROLE_PUSH_BUTTON, "Zoom in"))
    app.find("the App Zoom value after Zoom in", shown(name="App Zoom 1.1"), TIMEOUT)
    press(app, "Reset zoom", shown(pyatspi.ROLE_PUSH_BUTTON, "Reset zoom"))
    app.find("the App Zoom value after Reset", shown(name="App Zoom 1.0"), TIMEOUT)


def tab_bar_sheet(app):
    press(app, "the Tab-Bar Position row", shown(pyatspi.ROLE_PUSH_BUTTON, "Tab-Bar Position, top"))
    sheet = app.find("the tab-bar sheet as a dialog", shown(pyatspi.ROLE_DIALOG, "Choose Tab-Bar Position"), TIMEOUT)
    expect("the sheet's text", sheet.description, "(Home Page)")
    top = app.find("the Top choice", shown(pyatspi.ROLE_RADIO_BUTTON, "Top"), TIMEOUT)
    bottom = app.find("the Bottom choice", shown(pyatspi.ROLE_RADIO_BUTTON, "Bottom"), TIMEOUT)
    expect("Top checked", App.checked(top), True)
    expect("Bottom checked", App.checked(bottom), False)
    app.press(bottom)
    # The row reads the new choice and has the focus back from the sheet.
    wait_for(app, "the row after choosing Bottom, focused",
             lambda: [n for n in app.find_all(shown(pyatspi.ROLE_PUSH_BUTTON, "Tab-Bar Position, bottom"))
                      if focused(n)])
    press(app, "the Tab-Bar Position row", shown(pyatspi.ROLE_PUSH_BUTTON, "Tab-Bar Position, bottom"))
    wait_for(app, "Bottom checked in the sheet opened again",
             lambda: [n for n in app.find_all(shown(pyatspi.ROLE_RADIO_BUTTON, "Bottom")) if App.checked(n)])
    top = app.find("the Top choice", shown(pyatspi.ROLE_RADIO_BUTTON, "Top"), TIMEOUT)
    app.press(top)
    app.find("the row after choosing Top", shown(pyatspi.ROLE_PUSH_BUTTON, "Tab-Bar Position, top"), TIMEOUT)


def theme_picker(app):
    press(app, "the Theme row", shown(pyatspi.ROLE_PUSH_BUTTON, prefix="Theme,"))
    app.find("the theme picker", page("Theme"), TIMEOUT)
    sync = app.find("the Sync with Device switch", shown(pyatspi.ROLE_CHECK_BOX, "Sync with Device"), TIMEOUT)
    expect("Sync with Device checked", App.checked(sync), False)
    # The checked state alone says on or off.
    expect("Sync with Device reads", sync.description, "")
    green = app.find("the Green option", shown(pyatspi.ROLE_RADIO_BUTTON, "Green"), TIMEOUT)
    expect("Green checked", App.checked(green), True)
    # Named, not read out as colour codes.
    expect("Green has no colour codes", green.description, "")
    sepia = app.find("the Sepia option", shown(pyatspi.ROLE_RADIO_BUTTON, "Sepia"), TIMEOUT)
    expect("Sepia checked", App.checked(sepia), False)
    app.press(sync)
    wait_for(app, "Sync with Device on",
             lambda: [n for n in app.find_all(shown(pyatspi.ROLE_CHECK_BOX, "Sync with Device"))
                      if App.checked(n)])
    app.find("the preferred light list", shown(pyatspi.ROLE_RADIO_BUTTON, "Dark Blue"), TIMEOUT)
    sync = app.find("the Sync with Device switch", shown(pyatspi.ROLE_CHECK_BOX, "Sync with Device"), TIMEOUT)
    app.press(sync)
    wait_for(app, "Sync with Device off",
             lambda: [n for n in app.find_all(shown(pyatspi.ROLE_CHECK_BOX, "Sync with Device"))
                      if not App.checked(n)])
    app.key("Escape")
    app.find("the Settings page again", page("Settings"), TIMEOUT)


def font_picker(app):
    press(app, "the Font row", shown(pyatspi.ROLE_PUSH_BUTTON, prefix="Font,"))
    app.find("the font picker", page("Font"), TIMEOUT)
    noto = app.find("the Noto Sans option", shown(pyatspi.ROLE_RADIO_BUTTON, "Noto Sans"), TIMEOUT)
    expect("Noto Sans checked", App.checked(noto), True)
    atma = app.find("the Atma option", shown(pyatspi.ROLE_RADIO_BUTTON, "Atma"), TIMEOUT)
    expect("Atma checked", App.checked(atma), False)
    ranges = {"Font Size": (12, 30), "Line Height": (1.2, 3), "Text Brightness": (50, 255)}
    for title, (low, high) in ranges.items():
        slider = app.find("the " + title + " slider", shown(pyatspi.ROLE_SLIDER, title), TIMEOUT)
        value = slider.queryValue()
        expect(title + " minimum", round(value.minimumValue, 3), low)
        expect(title + " maximum", round(value.maximumValue, 3), high)
        if not low <= value.currentValue <= high:
            raise JourneyFailed("%s value %r outside its range" % (title, value.currentValue))
    justify = app.find("the Justify Content switch", shown(pyatspi.ROLE_CHECK_BOX, "Justify Content"), TIMEOUT)
    expect("Justify Content checked", App.checked(justify), False)
    app.press(justify)
    wait_for(app, "Justify Content on",
             lambda: [n for n in app.find_all(shown(pyatspi.ROLE_CHECK_BOX, "Justify Content")) if App.checked(n)])
    app.press(app.find("the Justify Content switch", shown(pyatspi.ROLE_CHECK_BOX, "Justify Content"), TIMEOUT))
    app.key("Escape")
    app.find("the Settings page again", page("Settings"), TIMEOUT)


def journey(app):
    settings_page(app)
    zoom(app)
    tab_bar_sheet(app)
    theme_picker(app)
    font_picker(app)


if __name__ == "__main__":
    run(journey)
