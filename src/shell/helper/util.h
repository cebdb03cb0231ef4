#pragma once

#include "shell/app_router.h"
#include "shell/model/color_palette.h"
#include "store/helper/paging.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class Post;
class WindowAccess;

// What the standard app bars look like in a palette; the QML bars bind to it.
class AppBarData {
  Q_GADGET
  QML_VALUE_TYPE(appBarData)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString titleStyle MEMBER titleStyle CONSTANT)
  Q_PROPERTY(int titleWeight MEMBER titleWeight CONSTANT)
  Q_PROPERTY(bool centerTitle MEMBER centerTitle CONSTANT)
  Q_PROPERTY(bool titleTappable MEMBER titleTappable CONSTANT)
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor CONSTANT)
  Q_PROPERTY(QColor iconColor MEMBER iconColor CONSTANT)
  Q_PROPERTY(QColor shadowColor MEMBER shadowColor CONSTANT)
  Q_PROPERTY(QColor borderColor MEMBER borderColor CONSTANT)
  Q_PROPERTY(double borderWidth MEMBER borderWidth CONSTANT)
  Q_PROPERTY(QColor statusBarColor MEMBER statusBarColor CONSTANT)
  Q_PROPERTY(bool statusBarDarkIcons MEMBER statusBarDarkIcons CONSTANT)
  Q_PROPERTY(double titleRadius MEMBER titleRadius CONSTANT)
  Q_PROPERTY(QColor titleHoverColor MEMBER titleHoverColor CONSTANT)
  Q_PROPERTY(QColor titleSplashColor MEMBER titleSplashColor CONSTANT)
  Q_PROPERTY(double titlePaddingH MEMBER titlePaddingH CONSTANT)
  Q_PROPERTY(double titlePaddingV MEMBER titlePaddingV CONSTANT)
  Q_PROPERTY(bool floating MEMBER floating CONSTANT)
  Q_PROPERTY(bool snap MEMBER snap CONSTANT)
  Q_PROPERTY(double toolbarHeight MEMBER toolbarHeight CONSTANT)
  Q_PROPERTY(double bottomAreaHeight MEMBER bottomAreaHeight CONSTANT)

public:
  QString title; // "" when none
  QString titleStyle = QStringLiteral("h4");
  int titleWeight = 0; // 0: the style's own weight
  bool centerTitle = true;
  bool titleTappable = true; // the scrolling bar's title does nothing on tap
  QColor backgroundColor;
  QColor iconColor;
  QColor shadowColor;
  QColor borderColor;
  double borderWidth = 0.5; // 0.25 on dark palettes
  QColor statusBarColor;
  bool statusBarDarkIcons = true;
  double titleRadius = 5;
  QColor titleHoverColor; // hover and highlight
  QColor titleSplashColor;
  double titlePaddingH = 5;
  double titlePaddingV = 2.5;
  // The scrolling bar only.
  bool floating = false;
  bool snap = false;
  double toolbarHeight = 56;
  double bottomAreaHeight = 0;

  bool operator==(const AppBarData &) const = default;
};

namespace Util {

// The short-link host of the video service, unless the preference
// "video_service_short_link_host" names another.
inline const QString DEFAULT_VIDEO_SERVICE_SHORT_LINK_HOST = QStringLiteral("youtu.be");

// Parses leniently; text that is no URI is logged and opens nothing.
QCoro::Task<> launchURLInSystem(QString url);
// Opens the URI in the desktop's handler; a refusal, or no handler program
// to start, is logged and toasted ("Could not open url, err; " + why).
QCoro::Task<> launchURIInSystem(QUrl uri);
// Why the link opener cannot be started (not installed, not executable), or none.
std::optional<QString> openerMissing();
// A tap on the reader's thumbnail.
void onImageTap(const QString &url);

// A link tapped in an article of site: a stored post opens in the reader,
// anything else in the desktop's handler.
QCoro::Task<> tryPostLaunchByUrl(ReadChangedCallback onReadChanged, QString site, std::optional<QString> link);
// The stored post a web link of site points to.
QCoro::Task<std::optional<Post>> getPostFromWebUrl(QString site, QString link);
// "/id/123" and "/ID/123" give 123.
std::optional<qint64> getPostIDFromWebUrl(const QString &link);
// The 11-character video id of a link to the video service.
std::optional<QString> getYoutubeVideoIdFromUrl(const QString &link);
// The host names the video id rule accepts: main (without "www.") and short.
QString videoServiceMainHost();
QString videoServiceShortLinkHost();

// Copies to the clipboard, then the toast when toastMsg is given, else the
// snack bar snackMsg, else the snack bar "Copied".
void copyToCB(const QString &text, std::optional<QString> snackMsg = std::nullopt,
              std::optional<QString> toastMsg = std::nullopt);
void snack(const QString &message);

AppBarData defaultAppBar(const PaletteColors &palette, std::optional<QString> title);
AppBarData defaultSliverAppBar(const PaletteColors &palette, std::optional<QString> title);

// Applies the window title and the remembered geometry once, then sets
// bootDone. The window access must outlive the call (it never suspends).
QCoro::Task<> bootScreen(WindowAccess *window);

Paging::PageAndOffset getPageAndOffset(int page, bool firstPageOnly);
QString maxString(const QString &text, qsizetype n);
// Six characters of a-z and 0-9.
QString getRandomStr();
// From 0 to n inclusive.
int randRanged(int n);

} // namespace Util

// Util for QML.
class UtilQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Util)
  QML_SINGLETON

public:
  explicit UtilQml(QObject *parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE void launchURLInSystem(const QString &url);
  Q_INVOKABLE void copyToCB(const QString &text, const QString &snackMsg = QString(),
                            const QString &toastMsg = QString());
  Q_INVOKABLE AppBarData defaultAppBar(const PaletteColors &palette, const QString &title = QString());
  Q_INVOKABLE AppBarData defaultSliverAppBar(const PaletteColors &palette, const QString &title = QString());
  Q_INVOKABLE QString maxString(const QString &text, int n) { return Util::maxString(text, n); }
};
