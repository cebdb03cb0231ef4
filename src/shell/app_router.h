#pragma once

#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class QPromise;

// Called after the reader changed a post's read mark; the opener re-reads
// the read marks of its list.
using ReadChangedCallback = std::function<void()>;

// The named routes and the navigator's stack. It drives the one StackView
// through pushRequested/replaceRequested/popRequested and reports every push
// and pop to the route observer. The router itself is the navigator that code
// without a view reaches (there is one window, so one navigator).
//
// A page reads its route through its StackView.index: routeNameAt,
// argumentsAt. Pages that are not written yet open PagePlaceholder.qml.
class AppRouter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString initialRoute READ initialRoute CONSTANT)
  Q_PROPERTY(QUrl initialRouteUrl READ initialRouteUrl CONSTANT)
  Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
  Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)

public:
  // One page on the navigator.
  struct Route {
    int id = 0;
    QString name;     // empty for a plain page
    QString pageName; // the page's QML type, e.g. "PageSingle"
    QUrl page;
    QVariantMap arguments;
    ReadChangedCallback onReadChanged;
    std::shared_ptr<QPromise<QVariant>> completion;
  };

  static AppRouter &shared();
  static void resetForTest();
  static AppRouter *create(QQmlEngine *, QJSEngine *);

  static QString singleRouteName() { return QStringLiteral("/single"); }
  static QString initialRoute() { return QStringLiteral("/onboarding"); }
  static QUrl initialRouteUrl() { return routeUrl(initialRoute()); }

  // The thirteen named routes, in table order, and the page type of each.
  static QStringList routeNames();
  static QString routePageName(const QString &name);
  // The page of a route name; empty for an unknown name (the reader's
  // "/single" is no named route).
  Q_INVOKABLE static QUrl routeUrl(const QString &name);
  // The page's QML file in its module, or the placeholder while the module
  // does not ship that page.
  static QUrl pageUrl(const QString &pageName);
  static QUrl placeholderUrl();
  // A view another page hosts in a Loader (a tab, a dialog body): its QML
  // file in its module, or empty while the module does not ship it.
  Q_INVOKABLE static QUrl viewUrl(const QString &name);
  // One line "key: value" per argument, in key order; records by their
  // identifying fields.
  static QString argumentsSummary(const QVariantMap &arguments);

  QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last().name; }
  int depth() const { return int(m_stack.size()); }
  // The route names from the bottom to the top.
  QStringList stack() const;
  const Route *routeAt(int index) const;
  const Route *top() const { return m_stack.isEmpty() ? nullptr : &m_stack.last(); }
  // Whether the route of that id is the one shown (the route observer names
  // routes only, and plain pages have no name).
  bool isTopRoute(int routeId) const { return routeId != 0 && top() && top()->id == routeId; }

  Q_INVOKABLE QString routeNameAt(int index) const;
  Q_INVOKABLE QVariantMap argumentsAt(int index) const;
  // The route's name, or its page type for a plain page.
  Q_INVOKABLE QString titleAt(int index) const;
  Q_INVOKABLE QString argumentsSummaryAt(int index) const;
  // Runs the read-change callback the page at index was opened with.
  Q_INVOKABLE void reportReadChanged(int index) const;

  // The navigator showed its initial route.
  Q_INVOKABLE void reportInitialRoute();
  // Gives false for an unknown route (nothing is pushed).
  Q_INVOKABLE bool pushNamed(const QString &name, const QVariantMap &arguments = {});
  // The top route is replaced (the start-up page by "/"); false for an unknown route.
  Q_INVOKABLE bool pushReplacementNamed(const QString &name, const QVariantMap &arguments = {});
  // Gives false when only one route is left. The popped route completes with result.
  Q_INVOKABLE bool pop(const QVariant &result = {});
  // The reader's Back: pops while the top route is "/single" (never the last
  // route), so one tap leaves every reader stacked by links. Gives the count.
  Q_INVOKABLE int popSingles();
  // A page's Back: popSingles on a reader, else one pop.
  Q_INVOKABLE int back();

  // A push of a named route or a plain page (empty name); the future
  // completes with the pop's result, or at once (no result) for an unknown
  // named route.
  QFuture<QVariant> push(const QString &name, const QString &pageName, QVariantMap arguments,
                         ReadChangedCallback onReadChanged = {});
  QFuture<QVariant> pushNamedRoute(const QString &name, QVariantMap arguments = {});

  // The navigation operations. Lookups that find nothing toast and push nothing.
  static QFuture<QVariant> author(Author author, QString site);
  static QFuture<QVariant> category(Category category);
  static void pushSingle(std::optional<QString> highlightText, bool openedFromMediaContent,
                         ReadChangedCallback onReadChanged, Post post,
                         std::optional<MediaContent> mediaContent = std::nullopt);
  static QCoro::Task<> singleById(qint64 id, ReadChangedCallback onReadChanged, QString site);
  static QCoro::Task<> singleByPostTypeSlug(ReadChangedCallback onReadChanged, QString site, QString slug);
  static QCoro::Task<> pushSingleFromMediaContent(MediaContent content, ReadChangedCallback onReadChanged);
  static QFuture<QVariant> pushSingleAlbum(MediaAlbum album);
  static QCoro::Task<> pushSingleAlbumForAContent(MediaContent content);
  static QFuture<QVariant> pushQariList();
  static QFuture<QVariant> pushSettings();
  static QFuture<QVariant> pushSearch();

signals:
  void pushRequested(const QUrl &url);
  void replaceRequested(const QUrl &url);
  // Pop until the navigator holds depth pages.
  void popRequested(int depth);
  void currentRouteChanged();
  // The route on top is shown again after the one above it popped.
  void routeShownAgain(int routeId, const QString &routeName);

private:
  explicit AppRouter(int token);
  Route makeRoute(const QString &name, const QString &pageName, QVariantMap arguments,
                  ReadChangedCallback onReadChanged);
  bool popOne(const QVariant &result);

  QList<Route> m_stack;
  int m_nextId = 1;
};
