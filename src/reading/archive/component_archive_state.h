#pragma once

#include "reading/article/article_cards.h"
#include "shell/constants/enum.h"
#include "store/model/archive.h"

#include <QObject>
#include <QQuickItem>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The rules of one page button and of the page rows.
class Pagination : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static constexpr int kShufflePage = 0;
  static constexpr int kButtonHeight = 35;

  explicit Pagination(QObject *parent = nullptr) : QObject(parent) {}

  // "..." for a gap, "Shuffle" for the shuffled page, else the number.
  Q_INVOKABLE static QString label(int page);
  Q_INVOKABLE static QString styleKey(int page) { return page == kShufflePage ? QStringLiteral("p3") : QStringLiteral("p"); }
  // 0: the style's own line height.
  Q_INVOKABLE static double lineHeight(int page) { return page == kShufflePage ? 2 : 0; }
  Q_INVOKABLE static bool isGap(int page) { return page == PageNumberExt::dotDotDot; }
  Q_INVOKABLE static bool isCurrent(int page, int currentPage) { return page == currentPage; }
  // What a screen reader says for the button.
  Q_INVOKABLE static QString accessibleName(int page, int currentPage);
  // The buttons shown for a listing: none for a single page of results.
  static bool showButtons(int totalCount) { return totalCount > 9; }
  // A page chosen from the keyboard (a page button, or the page-jump
  // dialog opened from one) in the row of buttons holding button: once the
  // new page shows, its button takes the focus, even when the row was made
  // anew meanwhile.
  Q_INVOKABLE static void noteChosen(QQuickItem *button);
  // button shows the current page now: it takes the focus chosen for it.
  Q_INVOKABLE static void claimFocus(QQuickItem *button);
};

// The paged archive's rules (ComponentArchive): the card style, the tool
// row, the cards of the page, its buttons and the footer. The host keeps the
// archive and loads the pages the component asks for (pageChange).
class ComponentArchiveState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Archive archive READ archive WRITE setArchive NOTIFY changed)
  Q_PROPERTY(bool isHomePage READ isHomePage WRITE setIsHomePage NOTIFY changed)
  Q_PROPERTY(bool vertical READ vertical NOTIFY changed)
  Q_PROPERTY(bool spreadTools READ spreadTools NOTIFY changed)
  Q_PROPERTY(bool showViewAllLatest READ showViewAllLatest NOTIFY changed)
  Q_PROPERTY(bool showStyleSwitcher READ showStyleSwitcher NOTIFY changed)
  Q_PROPERTY(bool showSiteSwitch READ showSiteSwitch NOTIFY changed)
  Q_PROPERTY(QString siteTitle READ siteTitle NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(QString pageKind READ pageKind NOTIFY changed)
  Q_PROPERTY(bool showPageButtons READ showPageButtons NOTIFY changed)
  // Its own signal: the button row is made again only when the numbers change.
  Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
  Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
  Q_PROPERTY(int maxPage READ maxPage NOTIFY changed)
  Q_PROPERTY(bool showFooter READ showFooter NOTIFY changed)
  // Grows with every new archive; the cards' bindings read it.
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  // The cards of the page, updated in place.
  Q_PROPERTY(ArticleCardModel *cards READ cards CONSTANT)

public:
  explicit ComponentArchiveState(QObject *parent = nullptr);

  Archive archive() const { return m_archive; }
  void setArchive(const Archive &archive);
  bool isHomePage() const { return m_isHomePage; }
  void setIsHomePage(bool value);

  // The magazine site always has vertical cards and no switcher.
  static ArticleCardStyle cardStyle(bool isMagazineSite, ArticleCardStyle stored);
  bool vertical() const;
  bool spreadTools() const;
  bool showViewAllLatest() const { return m_isHomePage; }
  bool showStyleSwitcher() const;
  // Home only, and only while the hidden feature switch is on.
  bool showSiteSwitch() const;
  QString siteTitle() const;
  int count() const { return int(std::min<qsizetype>(m_archive.countOnPage(), m_archive.posts().size())); }
  QString pageKind() const { return m_archive.pageName(); }
  bool showPageButtons() const { return Pagination::showButtons(m_archive.totalCount()); }
  QVariantList pages() const;
  int currentPage() const { return m_archive.currentPage(); }
  int maxPage() const { return m_archive.maxPage(); }
  bool showFooter() const { return m_archive.totalCount() > 0; }

  int revision() const { return m_revision; }
  bool refreshing() const { return m_refreshing; }
  ArticleCardModel *cards() { return &m_cards; }

  Q_INVOKABLE QVariant postAt(int index) const;
  // The narration of post index, or null.
  Q_INVOKABLE QVariant mediaAt(int index) const;

  // A page button's choice.
  Q_INVOKABLE void choosePage(int page) { emit pageChange(page); }
  // The cards' read-change callback.
  Q_INVOKABLE void onReadChanged() { emit readChanged(); }
  Q_INVOKABLE void changeCardStyle(bool vertical);
  Q_INVOKABLE void openLatest();
  // The site-switching page; after its own sync it asks for the shown page
  // again (the route's callback).
  Q_INVOKABLE void openSiteSwitch();
  // Pull-to-refresh: the sync, then the shown page again.
  Q_INVOKABLE void refresh();

signals:
  void changed();
  void pagesChanged();
  void pageChange(int page);
  void readChanged();

private:
  Archive m_archive;
  ArticleCardModel m_cards;
  bool m_isHomePage = false;
  bool m_refreshing = false;
  int m_revision = 0;
};
