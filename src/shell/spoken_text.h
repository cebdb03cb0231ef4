#pragma once

#include <QString>

#include <memory>

class QAccessibleEvent;

// The form in which a text leaves the program for a screen reader. Orca 43
// hands what it is given to speech-dispatcher, and espeak-ng's output module
// dies on Bengali digits (U+09E6..U+09EF): every later phrase is silent. So
// every name, description, value, text and note on the bus carries ASCII
// digits, one for one (offsets stay valid); what is shown and stored keeps
// its own digits.
namespace SpokenText {

QString forBus(QString text);
bool needsMapping(const QString &text);

// A text event (inserted, removed, updated) in the same form; gives null when
// the event carries no text that needs it.
std::unique_ptr<QAccessibleEvent> mappedTextEvent(QAccessibleEvent *event);

} // namespace SpokenText
