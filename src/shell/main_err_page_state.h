#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// The fatal start-up error screen: the error and a way to mail it to us.
class MainErrPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString errorText READ errorText WRITE setErrorText NOTIFY changed)
  Q_PROPERTY(QString contactAddress READ contactAddress CONSTANT)
  Q_PROPERTY(QString reportText READ reportText CONSTANT)

public:
  explicit MainErrPageState(QObject *parent = nullptr);

  QString errorText() const { return m_errorText; }
  void setErrorText(const QString &text);
  QString contactAddress() const;
  QString reportText() const { return QStringLiteral("Please report to: ") + contactAddress(); }

  // mailto:<contact>?subject=velisto&body=<greeting, new line, error>, the
  // body fully percent-encoded so an "&" or "#" in the error cannot cut it.
  static QUrl emailUri(const QString &contactAddress, const QString &errorText);

  Q_INVOKABLE void sendEmail();

signals:
  void changed();

private:
  QString m_errorText;
};
