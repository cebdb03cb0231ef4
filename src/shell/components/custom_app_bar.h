#pragma once

#include "shell/helper/util.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <functional>

// Lets the home page change its bar's title from outside. The bar installs
// the setter when it is first built; until then and after dispose() a
// setTitle call does nothing.
class CustomAppBarController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasSetTitle READ hasSetTitle NOTIFY setTitleChanged)
public:
  explicit CustomAppBarController(QObject *parent = nullptr) : QObject(parent) {}

  bool hasSetTitle() const { return bool(m_setTitle); }
  void installSetTitle(std::function<void(const QString &)> setter);
  // Gives whether a bar took the title.
  Q_INVOKABLE bool setTitle(const QString &title);
  Q_INVOKABLE void dispose();

signals:
  void setTitleChanged();

private:
  std::function<void(const QString &)> m_setTitle;
};

// The state of the home page's bar: the title shown, kept from its start
// (a later change of `title` does not replace it; only the controller does),
// and its look in the current palette.
class CustomAppBarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(CustomAppBarController *controller READ controller WRITE setController NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY changed)
  Q_PROPERTY(AppBarData appBar READ appBar NOTIFY changed)
  Q_PROPERTY(double preferredHeight READ preferredHeight CONSTANT)
public:
  static constexpr double kHeight = 56;

  explicit CustomAppBarState(QObject *parent = nullptr);

  CustomAppBarController *controller() const { return m_controller; }
  void setController(CustomAppBarController *controller);
  QString title() const { return m_title; }
  void setTitle(const QString &title);
  QString shownTitle() const { return m_shownTitle; }
  double preferredHeight() const { return kHeight; }

  // The standard bar's look, with a border of 1 on light palettes and 0.25
  // on dark ones, and the shown title.
  static AppBarData barData(const PaletteColors &palette, const QString &shownTitle);
  AppBarData appBar() const;

  // The state's start: the shown title from `title`, the setter installed.
  Q_INVOKABLE void start();

signals:
  void changed();

private:
  QPointer<CustomAppBarController> m_controller;
  QString m_title;
  QString m_shownTitle;
  bool m_started = false;
};
