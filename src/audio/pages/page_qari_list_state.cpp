/*
 * Backs the reciter list page: it filters the catalogue's reciters of the selected section by a
 * search text and turns them into pinned and numbered main cards for QML. setQaris stores the
 * section's filtered list, and the card getters build cards from it and from the pinned ids each
 * time they are read. Search typing goes through a single-shot debounce timer, while submit, clear
 * and section changes fill at once. Pin toggles and download changes are reported through changed
 * and downloadsChanged.
 */
#include "audio/pages/page_qari_list_state.h"

#include "audio/download/media_download_provider.h"
#include "audio/pages/album_track_model.h"
#include "audio/pages/page_audio_state.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/app_router.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"
#include "store/model/media/media_ids.h"
#include "store/model/media/media_settings.h"
#include "store/repo/repo.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

PageQariListState::PageQariListState(QObject *parent) : QObject(parent) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(kSearchDebounceMs);
  // Only the text of the last change within the interval is filled, because every change restarts
  // the timer.
  connect(&m_debounce, &QTimer::timeout, this, [this] { setQaris(m_pendingText); });
  connect(&MediaDownloadProvider::shared(), &MediaDownloadProvider::changed, this, [this] {
    ++m_downloadsRevision;
    emit downloadsChanged();
  });
}

void PageQariListState::componentComplete() {
  logs(QStringLiteral("PageQariList.build(), ") +
       (MediaProviderAudioplayers::shared().isPlaying() ? QStringLiteral("true") : QStringLiteral("false")));
  // The first completion fills the list; later ones only log.
  if (m_initialLoaded) return;
  m_initialLoaded = true;
  setQaris(QString());
}

bool PageQariListState::nameMatches(const Qari &qari, const QString &search) {
  // Case-insensitive substring match; an empty search matches every reciter.
  return search.isEmpty() || qari.name.toLower().contains(search.toLower());
}

QList<Qari> PageQariListState::fill(const QuranData &catalogue, int sectionId, const QString &searchText) {
  QList<Qari> out;
  for (const auto &entry : catalogue.qaris) {
    const Qari &q = entry.second;
    // Only reciters of the section marked for the home list are kept.
    if (q.sectionId != sectionId || !q.home) continue;
    if (!nameMatches(q, searchText)) continue;
    out << q;
  }
  if (sectionId == 2)
    std::stable_sort(out.begin(), out.end(), [](const Qari &a, const Qari &b) { return a.name > b.name; });
  else
    std::stable_sort(out.begin(), out.end(), [](const Qari &a, const Qari &b) { return a.letter < b.letter; });
  return out;
}

QList<Qari> PageQariListState::pinnedList(const QuranData &catalogue, const QList<qint64> &pinnedIds,
                                          const QString &search) {
  QList<Qari> out;
  // Follows the stored pin order. Ids not found in the catalogue are skipped, and only the first
  // catalogue entry with a given id is used.
  for (qint64 id : pinnedIds)
    for (const auto &entry : catalogue.qaris)
      if (entry.second.id == id) {
        if (nameMatches(entry.second, search)) out << entry.second;
        break;
      }
  return out;
}

QList<Qari> PageQariListState::mainList(const QList<Qari> &shown, const QList<qint64> &pinnedIds,
                                        const QString &search) {
  QList<Qari> out;
  for (const Qari &q : shown)
    if (!pinnedIds.contains(q.id) && nameMatches(q, search)) out << q;
  return out;
}

QString PageQariListState::cardTitle(const Qari &qari, int number, bool searching) {
  // For example, "Name\nCity" with number 3 gives "3. Name" and the subtitle "City"; while
  // searching it gives just "Name".
  const QString first = qari.name.section(QLatin1Char('\n'), 0, 0);
  if (searching || number <= 0) return first;
  return QString::number(number) + QStringLiteral(". ") + first;
}

QString PageQariListState::cardSubtitle(const Qari &qari) {
  const qsizetype newline = qari.name.indexOf(QLatin1Char('\n'));
  return newline < 0 ? QString() : qari.name.mid(newline + 1);
}

void PageQariListState::setQaris(const QString &searchText) {
  // The fill uses the given text, but mainCards filters again by m_searchText when the cards are
  // read.
  m_shownQaris = fill(Repo::shared().quranData, m_selectedSectionId, searchText);
  emit changed();
}

QVariantList PageQariListState::sections() const {
  QVariantList list;
  for (const auto &entry : Repo::shared().quranData.sections)
    list << QVariantMap{{QStringLiteral("id"), entry.second.id},
                        {QStringLiteral("name"), entry.second.name},
                        {QStringLiteral("selected"), entry.second.id == m_selectedSectionId}};
  return list;
}

QVariantList PageQariListState::cardsOf(const QList<Qari> &qaris, bool numbered) const {
  const QList<qint64> pinned = UserPref::shared().pinnedQariIds();
  const bool searching = !m_searchText.isEmpty();
  QVariantList list;
  // Numbers count the cards after filtering, starting at 1; pinned cards pass numbered false and
  // get no number.
  int number = 0;
  for (const Qari &q : qaris) {
    ++number;
    list << QVariantMap{{QStringLiteral("qariId"), q.id},
                        {QStringLiteral("albumId"), MediaIds::qariAlbumId(q.id)},
                        {QStringLiteral("title"), cardTitle(q, numbered ? number : 0, searching)},
                        {QStringLiteral("subtitle"), cardSubtitle(q)},
                        {QStringLiteral("pinned"), pinned.contains(q.id)}};
  }
  return list;
}

QVariantList PageQariListState::pinnedCards() const {
  return cardsOf(pinnedList(Repo::shared().quranData, UserPref::shared().pinnedQariIds(), m_searchText), false);
}

QVariantList PageQariListState::mainCards() const {
  return cardsOf(mainList(m_shownQaris, UserPref::shared().pinnedQariIds(), m_searchText), true);
}

QString PageQariListState::archiveSiteName() const {
  const QString host = QUrl(MediaSettings::quranArchiveBaseUrl()).host();
  // Falls back to a generic phrase when the base URL has no host.
  return host.isEmpty() ? QStringLiteral("the recitation archive") : host;
}

QString PageQariListState::highlight(const QString &text, const QString &query) {
  return AlbumTrackModel::highlightRich(text, query);
}

void PageQariListState::selectSection(int sectionId) {
  // The section is changed with an empty search fill; m_searchText is left as it is.
  m_selectedSectionId = sectionId;
  setQaris(QString());
}

void PageQariListState::searchChanged(const QString &text) {
  // The box's text is stored at once, but no changed is emitted until the timer fills.
  m_searchText = text;
  m_pendingText = text;
  // The lists follow the text when the pending fill runs.
  m_debounce.start();
}

void PageQariListState::searchSubmitted(const QString &text) {
  // Stopping the timer keeps a pending fill from overwriting this one with older text.
  m_debounce.stop();
  m_searchText = text;
  setQaris(text);
}

void PageQariListState::clearSearch() {
  m_debounce.stop();
  m_searchText.clear();
  setQaris(QString());
}

void PageQariListState::togglePin(int qariId) { pin(qariId); }

QCoro::Task<> PageQariListState::pin(int qariId) {
  QPointer<PageQariListState> self(this);
  QString name;
  // If several entries share the id, the name comes from the last one; it stays empty when no
  // entry matches.
  for (const auto &entry : Repo::shared().quranData.qaris)
    if (entry.second.id == qariId) name = entry.second.name;
  if (UserPref::shared().pinnedQariIds().contains(qariId)) {
    co_await UserPref::shared().removePinnedQari(qariId);
    toast(QStringLiteral("Unpinned ") + name);
  } else {
    co_await UserPref::shared().addPinnedQari(qariId);
    toast(QStringLiteral("Pinned ") + name);
  }
  // Emitted only if the page survived the preference write.
  if (self) emit changed();
}

void PageQariListState::openQari(int qariId) {
  // Opens the first reciter with the id; an unknown id does nothing.
  for (const auto &entry : Repo::shared().quranData.qaris)
    if (entry.second.id == qariId) {
      AppRouter::pushSingleAlbum(entry.second.toMediaAlbum());
      return;
    }
}

bool PageQariListState::albumProgressVisible(qint64 albumId) const {
  return PageAudioState::showsAlbumProgress(MediaDownloadProvider::shared(), albumId);
}

int PageQariListState::albumPercent(qint64 albumId) const {
  return MediaDownloadProvider::shared().albumProgress().value(albumId, -1);
}

QString PageQariListState::albumCountText(qint64 albumId) const {
  const MediaDownloadProvider &d = MediaDownloadProvider::shared();
  return QString::number(d.albumDownloadedCount().value(albumId, 0)) + QLatin1Char('/') +
         QString::number(d.albumContentsCount().value(albumId, 0));
}
