/*
 * Rewrites the digits in the kBengaliZero to kBengaliNine range as ASCII digits in text bound for
 * the accessibility bus. forBus converts a string. mappedTextEvent builds a replacement insert,
 * remove or update event when the event's text contains such digits. It returns null otherwise, so
 * the caller keeps the original event.
 */
#include "shell/spoken_text.h"

#include <QAccessible>

#include <algorithm>

namespace SpokenText {

namespace {
constexpr char16_t kBengaliZero = 0x09E6;
constexpr char16_t kBengaliNine = 0x09EF;
// The range is inclusive and covers ten code points.
bool isBengaliDigit(QChar c) { return c.unicode() >= kBengaliZero && c.unicode() <= kBengaliNine; }
} // namespace

bool needsMapping(const QString &text) { return std::any_of(text.cbegin(), text.cend(), isBengaliDigit); }

QString forBus(QString text) {
  if (!needsMapping(text)) return text;
  for (QChar &c : text)
    if (isBengaliDigit(c)) c = QChar(u'0' + (c.unicode() - kBengaliZero));
  return text;
}

std::unique_ptr<QAccessibleEvent> mappedTextEvent(QAccessibleEvent *event) {
  if (!event->object()) return nullptr;
  // The bridge reads these texts from the event itself, not through the interface.
  switch (event->type()) {
  case QAccessible::TextInserted: {
    auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
    // Null means there is nothing to map, so the original event goes on unchanged.
    if (!needsMapping(inserted->textInserted())) return nullptr;
    auto mapped = std::make_unique<QAccessibleTextInsertEvent>(event->object(), inserted->changePosition(),
                                                  forBus(inserted->textInserted()));
    // The child is copied so the new event still points to the same element.
    mapped->setChild(event->child());
    return mapped;
  }
  case QAccessible::TextRemoved: {
    auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
    if (!needsMapping(removed->textRemoved())) return nullptr;
    auto mapped =
        std::make_unique<QAccessibleTextRemoveEvent>(event->object(), removed->changePosition(), forBus(removed->textRemoved()));
    mapped->setChild(event->child());
    return mapped;
  }
  case QAccessible::TextUpdated: {
    auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
    // The event is mapped if either side has digits. forBus leaves the side without digits
    // unchanged.
    if (!needsMapping(updated->textRemoved()) && !needsMapping(updated->textInserted())) return nullptr;
    auto mapped = std::make_unique<QAccessibleTextUpdateEvent>(event->object(), updated->changePosition(),
                                                  forBus(updated->textRemoved()), forBus(updated->textInserted()));
    mapped->setChild(event->child());
    return mapped;
  }
  default:
    // Events of any other type are never mapped.
    return nullptr;
  }
}

} // namespace SpokenText
