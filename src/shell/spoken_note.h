#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QElapsedTimer>
#include <QTimer>

class QAccessibleEvent;

// A text a screen reader says once each time it is said, drawn or not.
// Orca 43 speaks a notification when it starts showing (Qt 6.4 has no
// announcement event), and only its text when it sits in a status bar: the
// view SpokenNoteItem is that pair, shown while `showing`. say() hides it and
// shows it again, so the same text twice is spoken twice.
// Orca drops a notification that reaches it inside a flood of other events
// (more than 50 waiting), as the views make when a page or a list fills: the
// note starts showing only once the program has sent the bus nothing for a
// moment (at most a few seconds later).
class SpokenNote : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by the state that speaks")
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool showing READ showing NOTIFY changed)
  Q_PROPERTY(int spokenCount READ spokenCount NOTIFY changed)

public:
  explicit SpokenNote(QObject *parent = nullptr);

  QString text() const { return m_text; }
  bool showing() const { return m_showing; }
  // How many times say() had something to say (for tests and logs).
  int spokenCount() const { return m_spokenCount; }

  // An empty text only takes back what was said.
  void say(const QString &text);
  void hush();

  // Counts the program's accessibility updates from now on (the first
  // SpokenNote installs it; the application may call it earlier).
  static void watchAccessibilityUpdates();
  // Whether an update goes on to the bus. A note's item shows and hides
  // with its page as well: a note said once is not told again as shown when
  // the page it sits on comes back (nor as hidden when the page goes), only
  // when it is said anew.
  static bool reachesTheBus(QAccessibleEvent *event);
  // The toast or snack bar that carried it went: a note still waiting for a
  // quiet bus is said all the same (up to its limit) and taken back a moment
  // after; one already said is taken back now.
  void release();
  // How long the bus must have been quiet before a note shows.
  static constexpr int kQuietMs = 250;
  static constexpr int kLongestWaitMs = 3000;
  // How long a released note stays shown once it is said late.
  static constexpr int kReleasedShowMs = 1000;

signals:
  void changed();

private:
  void showWhenQuiet();

  QTimer m_wait;
  QTimer m_releaseAfterShow;
  bool m_released = false;
  QElapsedTimer m_asked;
  QString m_text;
  bool m_showing = false;
  int m_spokenCount = 0;
};
