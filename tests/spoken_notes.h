#pragma once

#include <QAccessible>
#include <QObject>
#include <QQuickItem>
#include <QStringList>

#include <utility>

// What Orca 43 speaks of its own accord: a notification as it starts showing
// (its text alone when it sits in a status bar). The recorder watches every
// such item (SpokenNoteItem) under a root and notes the text each time one
// starts showing, so a test can ask what was said and how often. (The
// offscreen platform has no accessibility bridge to catch the events on.)
class SpokenNotes {
public:
  explicit SpokenNotes(QObject *root) {
    for (QQuickItem *note : root->findChildren<QQuickItem *>(QStringLiteral("spokenNote"))) {
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(note);
      if (!face || face->role() != QAccessible::Notification || !face->parent() ||
          face->parent()->role() != QAccessible::StatusBar)
        m_faults << QStringLiteral("a note that is no notification in a status bar");
      QObject::connect(note, &QQuickItem::visibleChanged, note, [this, note] {
        if (note->isVisible()) m_said << QAccessible::queryAccessibleInterface(note)->text(QAccessible::Name);
      });
      ++m_notes;
    }
  }

  int notes() const { return m_notes; }
  QStringList faults() const { return m_faults; }
  // The texts said since the last call.
  QStringList take() { return std::exchange(m_said, {}); }

private:
  QStringList m_said;
  QStringList m_faults;
  int m_notes = 0;
};
