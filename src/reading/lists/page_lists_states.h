#pragma once

#include "store/helper/methods_db.h"
#include "store/model/author.h"
#include "store/model/content.h"
#include "store/model/post.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <optional>

// The three index pages of the current site. Each reads its list again 200 ms
// after the last change of its filter box. Loads overlap; only the newest one
// started may change the page (an older answer arriving late is dropped), and
// a failed query shows an empty list and ends the busy state.

// The rows of the content list, numbered from the count down. Replaced whole
// when a load answers; a list view then builds only the rows it shows, so a
// type with thousands of posts opens as fast as one with ten.
class ContentListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by PageListsState")

public:
  enum Role { titleRole = Qt::UserRole + 1, subtitleRole, postIdRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  // Nothing shown for none.
  void setContent(const std::optional<Content> &content);

private:
  Content m_content;
};

// "/lists": every post of one post type, numbered from the count down.
class PageListsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString postType READ postType NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QString filter READ filter NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  Q_PROPERTY(ContentListModel *rowModel READ rowModel CONSTANT)

public:
  static constexpr int kDebounceMs = 200;
  using ContentCall = std::function<QCoro::Task<DbResult<Content>>(QString, QString, QString)>;

  explicit PageListsState(QObject *parent = nullptr);

  // Every build: the first load while nothing is loaded.
  Q_INVOKABLE void build();
  Q_INVOKABLE void filterEdited(const QString &text);
  Q_INVOKABLE void selectPostType(const QString &postType);
  Q_INVOKABLE void openRow(int index);
  QCoro::Task<> _load(QString site, QString postType, QString filter);

  QString postType() const { return m_postType; }
  bool isLoading() const { return m_isLoading; }
  QString filter() const { return m_filter; }
  const std::optional<Content> &content() const { return m_content; }
  int count() const { return m_content ? m_content->count : 0; }
  // title "count − i. post title", subtitle the author, id.
  QVariantList rows() const;
  // The same rows for the view: empty while a load runs.
  ContentListModel *rowModel() { return &m_model; }
  // The site's post types without "page"; none when only one is left.
  QVariantList chips() const;
  static QString rowTitle(int count, int index, const QString &postTitle);
  bool debouncePending() const { return m_debounce.isActive(); }

  void setContentCallForTest(ContentCall call) { m_call = std::move(call); }

signals:
  void changed();

private:
  QString m_postType = QStringLiteral("post");
  std::optional<Content> m_content;
  bool m_isLoading = true;
  QString m_filter;
  QString m_boxText;
  QTimer m_debounce;
  quint64 m_latestRequest = 0;
  ContentCall m_call;
  ContentListModel m_model;
};

// The rows of the author list: replaced whole when a page arrives, so the
// view builds only the delegates it shows, and only then.
class AuthorListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by PageAuthorListState")

public:
  enum Role { displayNameRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_names.size()); }
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{displayNameRole, "displayName"}}; }
  void setAuthors(const QList<Author> &authors);

private:
  QStringList m_names;
};

// "/author": the site's authors, 40 a page.
class PageAuthorListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(int page READ page NOTIFY changed)
  Q_PROPERTY(QString filter READ filter NOTIFY changed)
  Q_PROPERTY(QString boxText READ boxText NOTIFY changed)
  Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
  Q_PROPERTY(QVariantList authors READ authors NOTIFY changed)
  Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
  Q_PROPERTY(bool showPageButtons READ showPageButtons NOTIFY changed)
  Q_PROPERTY(QList<int> pageNumbers READ pageNumbers NOTIFY changed)
  Q_PROPERTY(AuthorListModel *authorModel READ authorModel CONSTANT)

public:
  static constexpr int kDebounceMs = 200;
  static inline const QString kEmptyText = QStringLiteral("No Author Found");
  using AuthorsCall = std::function<QCoro::Task<DbResult<AuthorListData>>(int, QString, QString)>;

  explicit PageAuthorListState(QObject *parent = nullptr);

  Q_INVOKABLE void build();
  Q_INVOKABLE void filterEdited(const QString &text);
  Q_INVOKABLE void choosePage(int page);
  Q_INVOKABLE void openAuthor(int index);
  QCoro::Task<> getAuthors(int page, QString filter, QString site);

  bool isLoading() const { return m_isLoading; }
  int page() const { return m_page; }
  QString filter() const { return m_filter; }
  QString boxText() const { return m_boxText; }
  int totalPages() const { return m_data.totalPages; }
  const AuthorListData &data() const { return m_data; }
  QVariantList authors() const;
  bool showEmpty() const { return !m_boxText.isEmpty() && !m_isLoading && m_data.authors.isEmpty(); }
  bool showPageButtons() const { return !m_isLoading && !m_data.authors.isEmpty() && m_data.totalPages > 1; }
  QList<int> pageNumbers() const;
  // The shown rows: empty while loading.
  AuthorListModel *authorModel() { return &m_model; }
  bool debouncePending() const { return m_debounce.isActive(); }

  void setAuthorsCallForTest(AuthorsCall call) { m_call = std::move(call); }

signals:
  void changed();

private:
  AuthorListData m_data{1, {}};
  QTimer m_debounce;
  bool m_isLoading = true;
  bool m_didLoad = false;
  int m_page = 1;
  QString m_filter;
  QString m_boxText; // the filter box's text (its controller)
  quint64 m_latestRequest = 0;
  AuthorsCall m_call;
  AuthorListModel m_model;
};

// "/category": the site's categories with their post counts.
class PageCategoryListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QVariantList categories READ categoryRows NOTIFY changed)

public:
  static constexpr int kDebounceMs = 200;
  using CategoriesCall = std::function<QCoro::Task<QList<Category>>(QString, QString)>;

  explicit PageCategoryListState(QObject *parent = nullptr);

  Q_INVOKABLE void build();
  Q_INVOKABLE void filterEdited(const QString &text);
  Q_INVOKABLE void openCategory(int index);
  QCoro::Task<> _loadCategories(QString site, QString filter);

  bool isLoading() const { return m_isLoading; }
  const QList<Category> &categories() const { return m_categories; }
  QVariantList categoryRows() const;
  // The length of the stored JSON array of post IDs; 0 for a text that is
  // not a JSON array.
  static int postCount(const QString &postIdsJson);
  bool debouncePending() const { return m_debounce.isActive(); }

  void setCategoriesCallForTest(CategoriesCall call) { m_call = std::move(call); }

signals:
  void changed();

private:
  QList<Category> m_categories;
  QTimer m_debounce;
  bool m_isLoading = true;
  bool m_didLoad = false;
  QString m_boxText;
  quint64 m_latestRequest = 0;
  CategoriesCall m_call;
};
