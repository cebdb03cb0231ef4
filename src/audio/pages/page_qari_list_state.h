#pragma once

#include "store/model/quran_data/quran_data.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>

#include <QCoroTask>

// The reciter list: the catalogue's reciters of one section, searchable,
// with the pinned reciters on top and a numbered main list.
class PageQariListState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  Q_PROPERTY(int selectedSectionId READ selectedSectionId NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
  Q_PROPERTY(QVariantList pinnedCards READ pinnedCards NOTIFY changed)
  Q_PROPERTY(QVariantList mainCards READ mainCards NOTIFY changed)
  Q_PROPERTY(bool noResults READ noResults NOTIFY changed)
  Q_PROPERTY(QString archiveSiteName READ archiveSiteName CONSTANT)
  Q_PROPERTY(int downloadsRevision READ downloadsRevision NOTIFY downloadsChanged)

public:
  static constexpr int kSearchDebounceMs = 200;

  explicit PageQariListState(QObject *parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  // --- the page's rules ---
  static bool nameMatches(const Qari &qari, const QString &search);
  // The reciters of a section shown on this page, filtered and sorted: by
  // name descending in section 2, by letter ascending elsewhere (stable).
  static QList<Qari> fill(const QuranData &catalogue, int sectionId, const QString &searchText);
  // The pinned ids in stored order, looked up in the whole catalogue.
  static QList<Qari> pinnedList(const QuranData &catalogue, const QList<qint64> &pinnedIds, const QString &search);
  static QList<Qari> mainList(const QList<Qari> &shown, const QList<qint64> &pinnedIds, const QString &search);
  // A card's title: "n. " and the first line while not searching.
  static QString cardTitle(const Qari &qari, int number, bool searching);
  static QString cardSubtitle(const Qari &qari);

  QVariantList sections() const;
  int selectedSectionId() const { return m_selectedSectionId; }
  QString searchText() const { return m_searchText; }
  QVariantList pinnedCards() const;
  QVariantList mainCards() const;
  bool noResults() const { return m_shownQaris.isEmpty(); }
  QString archiveSiteName() const;
  int downloadsRevision() const { return m_downloadsRevision; }
  const QList<Qari> &shownQaris() const { return m_shownQaris; }
  bool isSearchPending() const { return m_debounce.isActive(); }

  // A remote name with the search text marked; the rest escaped.
  Q_INVOKABLE static QString highlight(const QString &text, const QString &query);
  Q_INVOKABLE void selectSection(int sectionId);
  // Every change schedules a fill 200 ms later; submit and clear fill at once.
  Q_INVOKABLE void searchChanged(const QString &text);
  Q_INVOKABLE void searchSubmitted(const QString &text);
  Q_INVOKABLE void clearSearch();
  Q_INVOKABLE void togglePin(int qariId);
  Q_INVOKABLE void openQari(int qariId);
  Q_INVOKABLE bool albumProgressVisible(qint64 albumId) const;
  Q_INVOKABLE int albumPercent(qint64 albumId) const;
  Q_INVOKABLE QString albumCountText(qint64 albumId) const;

  QCoro::Task<> pin(int qariId);

signals:
  void changed();
  void downloadsChanged();

private:
  void setQaris(const QString &searchText);
  QVariantList cardsOf(const QList<Qari> &qaris, bool numbered) const;

  bool m_initialLoaded = false;
  QList<Qari> m_shownQaris;
  QString m_searchText;   // the box's text
  QString m_pendingText;
  int m_selectedSectionId = 1;
  QTimer m_debounce;
  int m_downloadsRevision = 0;
};
