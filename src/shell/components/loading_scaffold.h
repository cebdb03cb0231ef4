#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>

class ThemeProvider;
class SettingsProvider;

// The page frame's rules: the splash until the theme holder and the site
// holder are both loaded, then which app bar and whether the busy indicator
// stands in for the body. It follows both holders' notifications.
class LoadingScaffoldState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showSplash READ showSplash NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY changed)
  Q_PROPERTY(bool useAppBar READ useAppBar WRITE setUseAppBar NOTIFY changed)
  Q_PROPERTY(bool hasCustomAppBar READ hasCustomAppBar WRITE setHasCustomAppBar NOTIFY changed)
  Q_PROPERTY(QString appBarKind READ appBarKind NOTIFY changed)
  Q_PROPERTY(bool showBusy READ showBusy NOTIFY changed)
  Q_PROPERTY(QString splashAddress READ splashAddress CONSTANT)
  Q_PROPERTY(QUrl logoUrl READ logoUrl CONSTANT)
  Q_PROPERTY(QColor splashBackground READ splashBackground CONSTANT)
  Q_PROPERTY(QString bodyFontFamily READ bodyFontFamily CONSTANT)

public:
  static inline const QString kLogoAsset = QStringLiteral("assets/images/logo_round.png");

  // Null holders mean the application's shared ones.
  explicit LoadingScaffoldState(QObject *parent = nullptr);
  LoadingScaffoldState(ThemeProvider *theme, SettingsProvider *settings, QObject *parent = nullptr);

  // Tab walks a frame as it shows: the app bar, then the body, then the
  // bottom bar (a page frame makes them in another order).
  Q_INVOKABLE static void orderForTab(QQuickItem *header, QQuickItem *body, QQuickItem *footer);

  bool showSplash() const;
  bool isLoading() const { return m_isLoading; }
  void setIsLoading(bool value);
  bool useAppBar() const { return m_useAppBar; }
  void setUseAppBar(bool value);
  bool hasCustomAppBar() const { return m_hasCustomAppBar; }
  void setHasCustomAppBar(bool value);
  // "none", "custom" or "default"; "none" while the splash shows.
  QString appBarKind() const;
  bool showBusy() const { return !showSplash() && m_isLoading; }

  // The host of the product's address (the setting product_download_url),
  // e.g. "velisto.example".
  static QString splashAddress();
  static QUrl logoUrl();
  // White at alpha 0x1A.
  static QColor splashBackground() { return QColor(0xFF, 0xFF, 0xFF, 0x1A); }
  // The body's font fallback list, first to last.
  static QStringList bodyFontFamilies();
  static QString bodyFontFamily() { return bodyFontFamilies().first(); }

signals:
  void changed();

private:
  QPointer<ThemeProvider> m_theme;
  QPointer<SettingsProvider> m_settings;
  bool m_isLoading = false;
  bool m_useAppBar = true;
  bool m_hasCustomAppBar = false;
};
