#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The outlined text box's rules: when the clear button shows, what a clear
// and a submit report and in which order.
class InputBox1State : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
  Q_PROPERTY(bool hasController READ hasController WRITE setHasController NOTIFY hasControllerChanged)
  Q_PROPERTY(bool showClearButton READ showClearButton NOTIFY showClearButtonChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // A page that would refuse the text keeps the keys in the box on Return,
  // so what is typed next is not lost.
  Q_PROPERTY(bool keepsFocusOnSubmit MEMBER m_keepsFocusOnSubmit NOTIFY keepsFocusOnSubmitChanged)
public:
  static constexpr double kDefaultRadius = 5;

  explicit InputBox1State(QObject *parent = nullptr) : QObject(parent) {}

  QString text() const { return m_text; }
  void setText(const QString &text);
  bool enabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  // A box whose text the page keeps (a controller) can be cleared; one that
  // only reports its changes cannot.
  bool hasController() const { return m_hasController; }
  void setHasController(bool value);
  // A disabled box refuses a clear, so it shows no clear button either.
  bool showClearButton() const { return m_hasController && m_enabled && !m_text.isEmpty(); }
  double radius() const { return m_radius; }
  // A negative radius is not a radius: the default applies.
  void setRadius(double radius);

  // The user typed: the text is taken and reported.
  Q_INVOKABLE void edit(const QString &text);
  // The clear button: empties the text, reports "" then the clear, and puts
  // the keys back in the box (the button itself goes away with the text).
  Q_INVOKABLE void clear();
  // Return pressed: drops focus (unless it keeps it) and reports the text.
  Q_INVOKABLE void submit();

signals:
  void textChanged();
  void enabledChanged();
  void radiusChanged();
  void hasControllerChanged();
  void showClearButtonChanged();
  void edited(const QString &text);
  void submitted(const QString &text);
  void cleared();
  void focusReleased();
  void focusRequested();
  void keepsFocusOnSubmitChanged();

private:
  QString m_text;
  bool m_enabled = true;
  bool m_hasController = true;
  double m_radius = kDefaultRadius;
  bool m_keepsFocusOnSubmit = false;
};
