#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QSizeF>

class QQuickItem;

// Qt's own Quick file dialog is drawn at a fixed 600 by 400 whatever the
// zoom: its larger texts then squeeze the file list, whose size and date
// columns end where the filter box ends and run into each other. This grows
// the dialog with the zoom inside the window, lets the columns span the
// row, and puts Save and Cancel below the filter when the dialog is narrow.
class QuickDialogFit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static constexpr double kWidth = 600;
  static constexpr double kHeight = 400;
  static constexpr double kMargin = 8;
  // The dialog's footer keeps this far from its left and right edges.
  static constexpr double kFooterMargin = 20;

  explicit QuickDialogFit(QObject *parent = nullptr) : QObject(parent) {}

  // The dialog's size at the zoom in a window of that size, kMargin from
  // every edge.
  static QSizeF size(double zoom, QSizeF window);
  // Whether Save and Cancel go below the filter row: the row's label, box
  // and gaps beside the buttons are wider than the dialog.
  static bool buttonsBelow(double width, double filterRow, double buttons);
  // Fits the open file dialog (a QML FileDialog) and keeps it fitted while
  // it is open; calling it again changes nothing.
  Q_INVOKABLE static void fit(QObject *dialog);
  // The dialog's own popup, found through its file list; null when it is
  // not built (a native dialog, or not yet opened).
  static QObject *implOf(QObject *dialog);
};
