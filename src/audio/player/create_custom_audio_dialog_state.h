#pragma once

#include "store/model/yt.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The playlist import dialog: checks the pasted link, fetches the playlist,
// stores it, reloads the album lists and opens the album page.
class CreateCustomAudioDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString hintText READ hintText CONSTANT)
  // The field takes one character more than a link may have: a longer paste
  // is refused as too long, not cut into another link.
  Q_PROPERTY(int fieldLength READ fieldLength CONSTANT)
public:
  using QObject::QObject;
  // Far above any playlist link, far below a text that stalls the field.
  static constexpr int kMaxLinkLength = 2048;
  static inline const QString kTooLongMessage = QStringLiteral("The link is too long");
  int fieldLength() const { return kMaxLinkLength + 1; }

  struct LinkCheck {
    QString link;                 // trimmed
    std::optional<QString> error; // the message to show
  };
  // The three web hosts of the video service: the bare domain and its
  // desktop ("www.") and mobile ("m.") sites, from the configured origin.
  static QStringList videoServiceHosts();
  // Trimmed; http/https; the host exactly one of those three; a playlist id
  // (query key "list") of the service's shape.
  static LinkCheck checkLink(const QString &text);
  static bool isPlaylistId(const QString &id);
  // The keyboard focus went from the shown dialog to the page behind it
  // (not into the dialog, nor into a pop-up over the page).
  Q_INVOKABLE static bool focusLeftForPage(QQuickItem *dialog, QQuickItem *focused);

  bool isLoading() const { return m_isLoading; }
  QString errorText() const { return m_errorText; }
  QString hintText() const;

  // The button's action; ignored while an import runs.
  Q_INVOKABLE void create(const QString &text);
  // The field's text changed: a text over the limit is refused at once.
  Q_INVOKABLE void edited(const QString &text);
  // The dialog was dismissed: a running import stores nothing.
  Q_INVOKABLE void abandon();

  QCoro::Task<> createTask(QString text);

signals:
  void changed();
  // The dialog should close.
  void finished();

private:
  void fail(const QString &message);
  static QCoro::Task<> openImportedAlbum(YTExplodePlaylist fetched);

  bool m_isLoading = false;
  QString m_errorText;
  int m_generation = 0;
};
