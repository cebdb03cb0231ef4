#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include "shell/spoken_note.h"

// The global toast and snack bar overlay: shows what ToastService is asked
// to show, so code without a view can toast. A new toast replaces the one on
// screen; likewise a new snack bar replaces the current one.
class ToastOverlayState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString toastText READ toastText NOTIFY changed)
  Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY changed)
  Q_PROPERTY(QString snackText READ snackText NOTIFY changed)
  Q_PROPERTY(bool snackVisible READ snackVisible NOTIFY changed)
  Q_PROPERTY(bool snackIsError READ snackIsError NOTIFY changed)
  Q_PROPERTY(QColor toastColor READ toastColor CONSTANT)
  Q_PROPERTY(QColor snackColor READ snackColor NOTIFY changed)
  Q_PROPERTY(QColor snackTextColor READ snackTextColor NOTIFY changed)
  Q_PROPERTY(QString snackStyleKey READ snackStyleKey NOTIFY changed)
  // What a screen reader says of each toast and snack bar, once as it shows.
  Q_PROPERTY(SpokenNote *toastNote READ toastNote CONSTANT)
  Q_PROPERTY(SpokenNote *snackNote READ snackNote CONSTANT)

public:
  // Vertical alignment of a toast: -1 is the top edge, 1 the bottom edge.
  static constexpr double kToastAlignY = 0.618;

  explicit ToastOverlayState(QObject *parent = nullptr);

  QString toastText() const { return m_toastText; }
  bool toastVisible() const { return m_toastVisible; }
  QString snackText() const { return m_snackText; }
  bool snackVisible() const { return m_snackVisible; }
  bool snackIsError() const { return m_snackIsError; }
  QColor toastColor() const;
  // A snack bar is the palette's on-accent colour on its accent colour in
  // style "p"; an error snack bar is white on red in style "p2".
  QColor snackColor() const;
  QColor snackTextColor() const;
  QString snackStyleKey() const;
  SpokenNote *toastNote() { return &m_toastNote; }
  SpokenNote *snackNote() { return &m_snackNote; }

  // The top of a box of height h aligned at alignY inside a height H.
  Q_INVOKABLE static double alignedY(double outerHeight, double innerHeight, double alignY = kToastAlignY);

  void showToast(const QString &text, int durationMs);
  void showSnack(const QString &text, int durationMs, bool isError);

signals:
  void changed();

private:
  QTimer m_toastTimer;
  QTimer m_snackTimer;
  SpokenNote m_toastNote;
  SpokenNote m_snackNote;
  QString m_toastText;
  QString m_snackText;
  bool m_toastVisible = false;
  bool m_snackVisible = false;
  bool m_snackIsError = false;
};
