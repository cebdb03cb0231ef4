#pragma once

#include "shell/model/app_theme_data.h"
#include "store/model/post.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

// The theme picker: one palette always, or a light and a dark one that
// follow the desktop; a random post underneath as the live preview.
class PageThemePickerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasSamplePost READ hasSamplePost NOTIFY changed)
  Q_PROPERTY(QVariant samplePost READ samplePostValue NOTIFY changed)
  Q_PROPERTY(QString sampleTitle READ sampleTitle NOTIFY changed)
  Q_PROPERTY(bool isSyncWithDevice READ isSyncWithDevice NOTIFY changed)
  Q_PROPERTY(QString directTheme READ directTheme NOTIFY changed)
  Q_PROPERTY(QString lightTheme READ lightTheme NOTIFY changed)
  Q_PROPERTY(QString darkTheme READ darkTheme NOTIFY changed)
  Q_PROPERTY(QStringList directList READ directList CONSTANT)
  Q_PROPERTY(QStringList lightList READ lightList CONSTANT)
  Q_PROPERTY(QStringList darkList READ darkList CONSTANT)
  Q_PROPERTY(QUrl postBodyUrl READ postBodyUrl CONSTANT)

public:
  explicit PageThemePickerState(QObject *parent = nullptr);

  static QStringList lightList();
  static QStringList darkList();
  static QStringList directList();
  Q_INVOKABLE static QString displayName(const QString &paletteName);
  // The reader's body view, loaded by address (the shell does not import the
  // reading module); empty while that module is not linked in.
  static QUrl postBodyUrl();

  // A stand-in for tests; by default a random post of the main site.
  std::function<QCoro::Task<std::optional<Post>>()> randomPost;

  bool hasSamplePost() const { return m_samplePost.has_value(); }
  const std::optional<Post> &samplePost() const { return m_samplePost; }
  QVariant samplePostValue() const { return m_samplePost ? QVariant::fromValue(*m_samplePost) : QVariant(); }
  QString sampleTitle() const { return m_samplePost ? m_samplePost->postTitle : QString(); }
  const AppThemeData &choice() const { return m_choice; }
  bool isSyncWithDevice() const { return m_choice.isSyncWithDevice; }
  QString directTheme() const { return m_choice.directTheme; }
  QString lightTheme() const { return m_choice.lightTheme; }
  QString darkTheme() const { return m_choice.darkTheme; }

  Q_INVOKABLE void build();
  Q_INVOKABLE void setSyncWithDevice(bool on);
  Q_INVOKABLE void chooseDirect(const QString &name) { choose(QStringLiteral("direct"), name); }
  Q_INVOKABLE void chooseLight(const QString &name) { choose(QStringLiteral("light"), name); }
  Q_INVOKABLE void chooseDark(const QString &name) { choose(QStringLiteral("dark"), name); }

  QCoro::Task<> _load();
  // which: "direct", "light" or "dark"; a name outside its list is ignored.
  QCoro::Task<> choose(QString which, QString name);

signals:
  void changed();

private:
  std::optional<Post> m_samplePost;
  AppThemeData m_choice = AppThemeData::DEFAULT;
  bool m_loading = false;
  bool m_loadedOnce = false;
};
