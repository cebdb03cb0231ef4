#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QString>

#include <QCoroTask>

// The rules behind the small views many screens share (site footer, post-ID
// link, settings button); the views themselves are QML components.
class StaticWidget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
  Q_PROPERTY(double shortLinkIconAngleRadians READ shortLinkIconAngleRadians CONSTANT)
public:
  // The link icon of the post-ID link is turned by 40 radians.
  static constexpr double kShortLinkIconAngleRadians = 40;

  explicit StaticWidget(QObject *parent = nullptr) : QObject(parent) {}

  static QString iconFamily();
  static double shortLinkIconAngleRadians() { return kShortLinkIconAngleRadians; }
  // QML rotates in degrees.
  Q_INVOKABLE static double radiansToDegrees(double radians);

  // What the footer's site title opens: "https://" + the site's host.
  Q_INVOKABLE static QString siteHomeUrl(const QString &host);
  Q_INVOKABLE static void openSiteHome(const QString &host);
  // The post-ID link's tap: copies the post's share text with the snack bar
  // "Copied content url!", or logs when the post is not on the device.
  static QCoro::Task<> copyShortLink(QString siteKey, qint64 postId);
  Q_INVOKABLE static void requestCopyShortLink(const QString &siteKey, qint64 postId);
  Q_INVOKABLE static void openSettings();
  // A selectable text's line height: TextEdit has no property for it, so
  // every block of its document takes the factor (0 or less: single).
  Q_INVOKABLE static void applyLineHeight(QQuickTextDocument *document, double factor);
  // What a modal sheet or dialog lays over the page: black, so it darkens a
  // dark palette too, a little deeper there to show against dark cards.
  Q_INVOKABLE static QColor modalDimColor(bool isDark);
};
