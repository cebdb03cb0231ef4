#pragma once

#include <QObject>

// The base of the audio player state; it adds nothing of its own.
class MediaProvider : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
};
