#pragma once

#include "reading/archive/archive_host_state.h"
#include "store/model/author.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <optional>

// The archive of one post type of the current site, opened from the drawer
// as a plain page with the argument "postType". It loads page 1 once the
// theme and site states are loaded and does not follow a later site switch.
class PageSinglePostTypeState : public ArchiveHostState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY changed)
  Q_PROPERTY(QString postType READ postType WRITE setPostType NOTIFY changed)
public:
  explicit PageSinglePostTypeState(QObject *parent = nullptr);

  int routeIndex() const { return m_routeIndex; }
  void setRouteIndex(int index);
  QString postType() const { return m_postType; }
  void setPostType(const QString &postType);
  bool didLoadInitialPage() const { return m_didLoadInitialPage; }

  // "Page " + page + ", " + the site's name of the type ("..." without one).
  static QString titleFor(int page, const QString &postType, const QString &site);

  Q_INVOKABLE void build();
  QCoro::Task<> loadFirstPage(QString site, bool withLoading = false);
  QCoro::Task<> load(QString site, int page, bool withLoading);
  Q_INVOKABLE void choosePage(int page);
  Q_INVOKABLE void tapTitle();

private:
  int m_routeIndex = -1;
  QString m_postType;
  bool m_didLoadInitialPage = false;
  bool m_connected = false;
};

// The archive of one category ("/single-category", argument "category").
class PageSingleCategoryState : public ArchiveHostState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY changed)
public:
  static inline const QString kCategoryPrefix = QStringLiteral("ক্যাটাগরি - ");

  explicit PageSingleCategoryState(QObject *parent = nullptr);

  int routeIndex() const { return m_routeIndex; }
  void setRouteIndex(int index);
  void setCategory(Category category);
  const std::optional<Category> &category() const { return m_category; }
  static QString titleFor(int page, const Category &category);

  QCoro::Task<> load(QString site, int page);
  Q_INVOKABLE void choosePage(int page);

private:
  int m_routeIndex = -1;
  std::optional<Category> m_category;
  bool m_didLoad = false;
};

// The archive of one author ("/single-author", arguments "author", "site").
// There is no busy state: the previous page stays until the next arrives.
class PageSingleAuthorState : public ArchiveHostState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY changed)
public:
  static inline const QString kAuthorPrefix = QStringLiteral("লেখক - ");
  static inline const QString kPagePrefix = QStringLiteral("পৃষ্ঠা ");

  explicit PageSingleAuthorState(QObject *parent = nullptr);

  int routeIndex() const { return m_routeIndex; }
  void setRouteIndex(int index);
  void setAuthor(Author author, QString site);
  static QString titleFor(int page, const Author &author);

  QCoro::Task<> load(int page);
  Q_INVOKABLE void choosePage(int page) { load(page); }

private:
  int m_routeIndex = -1;
  std::optional<Author> m_author;
  QString m_site;
};
