/*
 * Carries the app's network work through a single Net instance: the content sync, the download and
 * merge of a site database archive, a host lookup used as the online test, and token-bearing
 * requests to a download mirror. Every request goes through send, which wraps a QNetworkReply with
 * a transfer time-out, an optional byte limit and an optional cancel key matched against
 * databaseDownloadCancelled. It can also stream the body to a file that BodySink writes on one
 * pool thread. The sync notes every key of the feed in SyncKeys under the content write turn,
 * queues each save and delete into one DbBatch and commits it once, then stores the newest change
 * time plus a second. A download runs downloadDatabase and then unzipAndCopyDB, which extracts the
 * expected entry off the UI thread and hands it to copyDownloadedDBToMainDB.
 */
#include "store/helper/net.h"

#include "store/constants/const.h"
#include "store/file_util/file_util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/off_thread.h"
#include "store/helper/os_specific.h"
#include "store/helper/safe_path.h"
#include "store/helper/search_index.h"
#include "store/helper/user_pref.h"
#include "store/helper/yt_playlist_client.h"
#include "store/repo/repo.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <zip.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// shared() makes the instance on first use with no parent; resetForTest schedules its deletion and
// clears this pointer, so the next call makes a fresh one.
Net *g_net = nullptr;

// The preference key under which a sync stores its last fetched time, in utcText's form.
const QString kLastFetchedTime = QStringLiteral("last_fetched_time");

// The plural suffix: empty for 0 and 1, and "s" from 2 upward.
QString plural(qsizetype n) { return n >= 2 ? QStringLiteral("s") : QString(); }

// The body of a large answer, written to its file as it arrives: the bytes
// pass through the UI thread a chunk at a time, and the disk is written on
// one writer thread, in order.
QThreadPool &bodyWriter() {
  // Made once and never deleted; its single thread runs every sink's chunks in the order they were
  // submitted, across all downloads.
  static QThreadPool *pool = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(1);
    return p;
  }();
  return *pool;
}

// Collects a reply's bytes and hands them to the writer pool in pieces of at least kChunk; the
// file is opened on the writer thread at the first write. The State is shared with every queued
// task, so the tasks stay valid after the sink is gone. After the first error, later chunks are
// dropped, and finish reports that first error.
class BodySink {
public:
  explicit BodySink(QString path) : m_state(std::make_shared<State>()) { m_state->path = std::move(path); }

  void add(QByteArray bytes) {
    // Bytes are held until at least a mebibyte has gathered; for example, 64 KiB reads queue one
    // task for every 16 reads.
    m_pending += bytes;
    if (m_pending.size() >= kChunk) flush();
  }
  // Everything written and the file closed; none or why it failed.
  QFuture<std::optional<QString>> finish() {
    // The last partial chunk is queued before the finishing task, so the single writer thread
    // writes it first.
    flush();
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> done = promise->future();
    promise->start();
    bodyWriter().start([state = m_state, promise] {
      // A body with no bytes never opened the file; opening it here still creates it, empty.
      if (!state->error && !state->file) open(*state);
      if (state->file && !state->error && !state->file->flush()) state->error = state->file->errorString();
      // Resetting closes the file on the writer thread before the promise is settled, so the
      // caller may remove or move it as soon as the await returns.
      state->file.reset();
      promise->addResult(state->error);
      promise->finish();
    });
    return done;
  }

private:
  static constexpr qsizetype kChunk = 1024 * 1024;
  struct State {
    QString path;
    std::unique_ptr<QFile> file; // made and used on the writer thread only
    // The first failure; once it is set, later chunks are skipped.
    std::optional<QString> error;
  };
  static void open(State &state) {
    state.file = std::make_unique<QFile>(state.path);
    // Truncate, so a file already at that path is replaced rather than appended to.
    if (!state.file->open(QIODevice::WriteOnly | QIODevice::Truncate))
      state.error = QStringLiteral("Could not write ") + state.path + QStringLiteral(": ") + state.file->errorString();
  }
  void flush() {
    if (m_pending.isEmpty()) return;
    // std::exchange moves the buffer into the task and leaves an empty one for the next bytes,
    // without copying.
    bodyWriter().start([state = m_state, chunk = std::exchange(m_pending, QByteArray())] {
      if (state->error) return;
      if (!state->file) open(*state);
      if (state->error) return;
      // A short write counts as an error, and the rest of the body is then dropped.
      if (state->file->write(chunk) != chunk.size())
        state->error = QStringLiteral("Could not write ") + state->path + QStringLiteral(": ") + state->file->errorString();
    });
  }
  std::shared_ptr<State> m_state;
  QByteArray m_pending;
};

// Unlinking a file of hundreds of megabytes keeps the file system busy for a while.
QFuture<bool> removeOffUiThread(QString path) {
  // Runs QFile::remove on a pool thread; the future's value is whether the removal succeeded.
  return offUiThread([path] { return QFile::remove(path); });
}

struct ReplyDeleter {
  // The reply is deleted by the event loop rather than here, as Qt expects for an object that may
  // still be delivering signals to the lambdas connected in send.
  void operator()(QNetworkReply *reply) const {
    if (reply) reply->deleteLater();
  }
};

// The archive read from memory; closed (and its source freed) on every way out.
struct ZipArchive {
  zip_t *archive = nullptr;
  // zip_discard frees the archive without writing anything back, which suits an archive opened
  // read-only.
  ~ZipArchive() {
    if (archive) zip_discard(archive);
  }
};

// One media table of a change feed, queued in the answer's order; each
// record's line goes to *lines and its change time may raise *newest.
template <class Record>
QCoro::Task<> queueMedia(DbBatch *batch, SyncKeys *keys, QString table, QList<Record> records, QString Record::*label,
                         QString noun, QStringList *lines, QDateTime *newest) {
  // Records are queued in the feed's order, so a deletion and a save of the same id keep that
  // order in the batch.
  for (const Record &record : records) {
    // A set deletion time marks a deleted record; the deletion goes through SyncKeys, so later
    // saves of that id see it as gone.
    if (record.deletedAt) {
      MethodsDBUpgrades::deleteMediaStuff(batch, keys, table, record.id);
      *lines << QStringLiteral("deleted ") + noun + QStringLiteral(": ") + record.*label;
    } else {
      co_await MethodsDBUpgrades::shared().saveMediaStuff(batch, keys, table, record.toDBRow());
      *lines << QStringLiteral("saved ") + noun + QStringLiteral(": ") + record.*label;
    }
    // Deleted records raise the newest change time as well.
    if (record.updatedAt > *newest) *newest = record.updatedAt;
  }
}

// An empty list passes; each entry must be exactly four ASCII digits, e.g. "0042" passes while
// "42" and "0042/" fail.
bool validYears(const QStringList &years) {
  static const QRegularExpression year(QStringLiteral("^[0-9]{4}$"));
  for (const QString &y : years)
    if (!year.match(y).hasMatch()) return false;
  return true;
}

} // namespace

// The mirror list is read once from the preferences, when the instance is made.
Net::Net(QObject *parent) : QObject(parent), m_mirrors(UserPref::shared().downloadMirrorUrls()) {
  // Mirror requests follow no redirect that could carry the token elsewhere.
  m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

Net &Net::shared() {
  if (!g_net) g_net = new Net(nullptr);
  return *g_net;
}

void Net::resetForTest() {
  if (g_net) g_net->deleteLater();
  g_net = nullptr;
}

void Net::setSyncing(bool on) {
  // The signal is emitted only when the value really changes.
  if (m_syncing == on) return;
  m_syncing = on;
  emit syncingChanged();
}

QString Net::decodeText(const QByteArray &body, const QString &contentType) {
  // Takes the charset parameter, quoted or not, up to a quote, semicolon or space; for example,
  // text/html; charset="ISO-8859-1" gives ISO-8859-1.
  static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto match = charset.match(contentType);
  if (match.hasMatch()) {
    const QByteArray name = match.captured(1).toLatin1();
    // A charset unknown to Qt and a missing charset both fall back to UTF-8.
    if (const auto encoding = QStringConverter::encodingForName(name.constData())) {
      QStringDecoder decoder(*encoding);
      return decoder.decode(body);
    }
  }
  return QString::fromUtf8(body);
}

QCoro::Task<Net::Reply> Net::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                  std::chrono::milliseconds timeout, qint64 maxBytes, QString cancelKey,
                                  QString saveTo) {
  // The transfer time-out aborts when no data moves for that long, not after a total duration. Qt
  // then reports OperationCanceledError, which is read below as the server not answering in time.
  request.setTransferTimeout(int(timeout.count()));
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      verb == "POST" ? m_nam.post(request, body) : m_nam.get(request));
  std::shared_ptr<BodySink> sink;
  if (!saveTo.isEmpty()) {
    sink = std::make_shared<BodySink>(saveTo);
    QNetworkReply *raw = reply.get();
    // Each readyRead drains the reply into the sink, so a streamed body never collects in the
    // reply's buffer; the reply is the connection's context.
    connect(raw, &QNetworkReply::readyRead, raw, [raw, sink] { sink->add(raw->readAll()); });
  }
  auto tooLarge = std::make_shared<bool>(false);
  if (maxBytes > 0) {
    QNetworkReply *raw = reply.get();
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBytes, tooLarge](qint64 received, qint64 total) {
      // Either the received bytes or the announced total passing the limit aborts, so a large
      // declared size stops the transfer before its body arrives.
      if (received > maxBytes || total > maxBytes) {
        *tooLarge = true;
        // abort also ends in OperationCanceledError; the flag is what tells this case apart from a
        // time-out below.
        raw->abort();
      }
    });
  }
  auto cancelled = std::make_shared<bool>(false);
  if (!cancelKey.isEmpty()) {
    QNetworkReply *raw = reply.get();
    // Only a signal with the matching key cancels; the connection ends when the reply goes.
    connect(this, &Net::databaseDownloadCancelled, raw, [raw, cancelKey, cancelled](const QString &key) {
      if (key != cancelKey) return;
      *cancelled = true;
      raw->abort();
    });
  }
  // The wait is skipped for a reply that has already finished.
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  std::optional<QString> saveError;
  if (sink) {
    // Bytes that arrived after the last readyRead are added before the sink is finished.
    sink->add(reply->readAll());
    // Awaited on every way out: the caller may remove the file next.
    QFuture<std::optional<QString>> saving = sink->finish();
    saveError = co_await saving;
  }

  Reply out;
  // The error is chosen in this order: cancel, size limit, time-out, no HTTP status, then a save
  // failure. An HTTP error status alone is not an error here; the caller checks status.
  out.cancelled = *cancelled;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  out.status = status.isValid() ? status.toInt() : 0;
  out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  if (*cancelled) {
    out.error = QStringLiteral("Cancelled");
  } else if (*tooLarge) {
    out.error = QStringLiteral("The answer is larger than %1 MB").arg(maxBytes / (1024 * 1024));
  } else if (reply->error() == QNetworkReply::OperationCanceledError) {
    out.error = QStringLiteral("The server did not answer in time");
  } else if (out.status == 0) {
    out.error = reply->errorString();
  } else if (saveError) {
    out.error = saveError;
  } else if (!sink) {
    out.body = reply->readAll();
  }
  co_return out;
}

// ---------------------------------------------------------------- content sync

QCoro::Task<bool> Net::syncAllAppData(bool showToast) {
  // Returns true only when the sync moved the stored last fetched time forward; an overlapping
  // call returns false at once.
  if (m_syncing) {
    logs(QStringLiteral("already syncing"));
    co_return false;
  }
  setSyncing(true);
  // Cleared on every way out, whatever happens below.
  struct Clear {
    Net *net;
    ~Clear() { net->setSyncing(false); }
  } clear{this};

  logs(QStringLiteral("Net.getAllAppData()"));
  const bool online = co_await hasInternet(showToast);
  if (!online) co_return false;

  auto failed = [showToast](const QString &error) {
    if (showToast) long_toast(QStringLiteral("Error in fetching data, please try again (") + error + QLatin1Char(')'));
    logsErr(QStringLiteral("Error in getAllAppData: ") + error);
  };

  const QStringList sites = co_await Repo::shared().activeSites();
  const QDateTime lastFetched = co_await UserPref::shared().lastFetchedTime();
  // The downloaded magazine years, the active sites and the last fetched time all go into the
  // request address.
  const QList<int> yearNumbers = co_await Methods::getBrenmossDownloadedMagazineYears();
  QStringList years;
  for (int y : yearNumbers) years << QString::number(y);

  const QUrl uri = Const::getV2AllUri(years, sites, lastFetched);
  logs(QStringLiteral("fetching all app data, uri: ") + uri.toString() + QStringLiteral(", lft: ") +
       MethodsDBUpgrades::utcText(lastFetched));
  // Every argument is a named value: no temporary is made inside the co_await.
  const QNetworkRequest request(uri);
  const QByteArray verb("GET"), noBody;
  const QString noCancelKey;
  // A limit of -1 and no cancel key: the whole answer is held in memory.
  QCoro::Task<Reply> sending = send(request, verb, noBody, m_timeout, -1, noCancelKey);
  const Reply reply = co_await std::move(sending);
  if (reply.error) {
    failed(*reply.error);
    co_return false;
  }
  // Any status other than 200 fails, and the body is logged decoded with its declared charset.
  if (reply.status != 200) {
    if (showToast)
      long_toast(QStringLiteral("Error in fetching data, please try again (") + QString::number(reply.status) +
                 QLatin1Char(')'));
    logsErr(QStringLiteral("Error in getAllAppData, body: ") + decodeText(reply.body, reply.contentType));
    co_return false;
  }

  // A first sync brings megabytes of posts: decoding and reading them takes
  // longer than a frame, so it runs on a pool thread.
  QFuture<Result<V2AllResp>> parsing = offUiThread(
      [body = reply.body, type = reply.contentType] { return V2AllResp::fromRawJson(decodeText(body, type).toUtf8()); });
  // The body and content type are copied into the task, so parsing does not depend on the reply.
  const Result<V2AllResp> parsed = co_await parsing;
  if (parsed.isError()) {
    failed(parsed.errMsg());
    co_return false;
  }
  logs(QStringLiteral("got response from v2/all"));
  // Unreadable records were skipped rather than failing the sync, so the rest of the feed is still
  // written.
  if (!parsed.data->skipped.isEmpty())
    logsErr(QStringLiteral("Skipped unreadable records of v2/all:\n") + parsed.data->skipped.join(QLatin1Char('\n')));

  const Result<QDateTime> written = co_await _syncUpdatesToMainDB(*parsed.data, showToast, sites);
  if (written.isError()) {
    failed(written.errMsg());
    co_return false;
  }
  // The newest written change time plus one second becomes the candidate last fetched time; for
  // example, a post modified at 10:00:00.400 gives 10:00:01.400.
  const QDateTime newest = written.data->addSecs(1);
  const QDateTime current = co_await UserPref::shared().lastFetchedTime();
  // Stored only when it moves the time forward; a feed with no posts leaves newest near the
  // earliest fetch time, so the stored value is kept.
  if (newest > current) {
    const QString stored = MethodsDBUpgrades::utcText(newest);
    logs(QStringLiteral("setting lastFetchedTime: ") + stored);
    // Without a preference store the time is not saved, yet the call still returns true.
    if (PrefStore *prefs = UserPref::shared().prefs()) co_await prefs->setString(kLastFetchedTime, stored);
    co_return true;
  }
  co_return false;
}

// Lines are joined with newlines, and media lines appear only with features unlocked; for example,
// 0 posts and 2 albums give a summary that starts with a newline.
QString Net::syncSummary(int posts, int albums, int contents, bool featuresUnlocked) {
  // A sync that brought only media still reports its media lines.
  QString summary = posts == 0 ? QString() : QString::number(posts) + QStringLiteral(" post") + plural(posts);
  if (featuresUnlocked && albums > 0)
    summary += QStringLiteral("\n") + QString::number(albums) + QStringLiteral(" media album") + plural(albums);
  if (featuresUnlocked && contents > 0)
    summary += QStringLiteral("\n") + QString::number(contents) + QStringLiteral(" media content") + plural(contents);
  return summary;
}

// The write turn is held until this coroutine ends, so no merge reads keys or commits between the
// look-up and the commit below.
QCoro::Task<Result<QDateTime>> Net::_syncUpdatesToMainDB(V2AllResp answer, bool showToast, QStringList activeSites) {
  // From the key look-up to the commit: a downloaded merge waits meanwhile.
  const MethodsDBUpgrades::WriteTurn turn = co_await MethodsDBUpgrades::contentWriteTurn();
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return Result<QDateTime>::errStr(QStringLiteral("The content database is not open"));
  MethodsDBUpgrades &upgrades = MethodsDBUpgrades::shared();
  const QString mediaAuthors = QStringLiteral("media_authors");
  const QString mediaAlbums = QStringLiteral("media_albums");
  const QString mediaContents = QStringLiteral("media_contents");
  const QString users = QStringLiteral("users");
  const QString categories = QStringLiteral("categories");
  const QString posts = QStringLiteral("posts");
  const QString id = QStringLiteral("id");
  const QString ID = QStringLiteral("ID");
  const QString slug = QStringLiteral("slug");

  // Every key of the feed is looked up at once, one statement per table.
  SyncKeys keys;
  // All keys are noted before the single read, so each table is queried once; media keys carry no
  // site.
  for (const MediaAuthor_V2AllResp &author : answer.mediaAuthors) keys.want(mediaAuthors, id, {}, author.id);
  for (const MediaAlbum_V2AllResp &album : answer.mediaAlbums) keys.want(mediaAlbums, id, {}, album.id);
  for (const MediaContent_V2AllResp &content : answer.mediaContents) keys.want(mediaContents, id, {}, content.id);
  for (const QString &site : activeSites) {
    // Only the active sites' parts of the feed are used; records for any other site are left out.
    for (const PostAuthor_V2AllResp &author : answer.postAuthors.value(site)) keys.want(users, ID, site, author.id);
    for (const PostCategory_V2AllResp &category : answer.postCategories.value(site))
      keys.want(categories, slug, site, category.slug);
    for (const Post_V2AllResp &post : answer.posts.value(site)) keys.want(posts, ID, site, post.id);
  }
  // A failed read ends the sync before any write is queued.
  const std::optional<QString> keysError = co_await keys.read(*main);
  if (keysError) co_return Result<QDateTime>::errStr(*keysError);

  DbBatch batch;
  // The same time that earliestFetchTime gives, so a feed with no posts returns it unchanged.
  QDateTime newest(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
  auto raise = [&newest](const QDateTime &time) {
    if (time > newest) newest = time;
  };
  // One line per record, written out together: a flushed write per record
  // would cost more than the record's own work.
  QStringList lines;

  // Media tables are queued authors, then albums, then contents, all before the site tables.
  co_await queueMedia(&batch, &keys, mediaAuthors, answer.mediaAuthors, &MediaAuthor_V2AllResp::name,
                      QStringLiteral("author"), &lines, &newest);
  co_await queueMedia(&batch, &keys, mediaAlbums, answer.mediaAlbums, &MediaAlbum_V2AllResp::title,
                      QStringLiteral("album"), &lines, &newest);
  co_await queueMedia(&batch, &keys, mediaContents, answer.mediaContents, &MediaContent_V2AllResp::title,
                      QStringLiteral("content"), &lines, &newest);

  int postCount = 0;
  for (const QString &site : activeSites) {
    // Within each site, users and categories are queued before posts.
    for (const PostAuthor_V2AllResp &author : answer.postAuthors.value(site))
      co_await upgrades.saveSiteStuff(&batch, &keys, site, users, ID, author.toDBRow(site));
    for (const PostCategory_V2AllResp &category : answer.postCategories.value(site))
      co_await upgrades.saveSiteStuff(&batch, &keys, site, categories, slug, category.toDBRow(site));
    for (const Post_V2AllResp &post : answer.posts.value(site)) {
      const QString tail = QStringLiteral(", ") + site + QStringLiteral(", ") + QString::number(post.id);
      if (post.deletedAt) {
        MethodsDBUpgrades::deleteSiteStuff(&batch, &keys, site, posts, ID, post.id);
        lines << QStringLiteral("deleted post: ") + post.postTitle + tail;
      } else {
        co_await upgrades.saveSiteStuff(&batch, &keys, site, posts, ID, post.toDBRow(site));
        lines << QStringLiteral("saved post: ") + post.postTitle + tail;
      }
      ++postCount;
      // Authors and categories do not raise the newest time; posts raise it whether saved or
      // deleted.
      raise(post.postModified);
    }
  }
  if (!lines.isEmpty()) logs(lines.join(QLatin1Char('\n')));

  // The search index gets the same batch, so whatever it queues commits together with the posts.
  if (postCount > 0) SearchIndex::addNewRows(*main, &batch);
  // An empty batch is not committed at all.
  if (batch.size() > 0) {
    const DbResult<QVariantList> committed = co_await main->commit(std::move(batch));
    if (!committed.ok()) co_return Result<QDateTime>::errStr(*committed.error);
  }

  // The album and content counts are the feed's record counts, deletions included, just as the
  // post count includes deleted posts.
  const QString summary = syncSummary(postCount, int(answer.mediaAlbums.size()), int(answer.mediaContents.size()),
                                      UserPref::shared().isFeaturesUnlocked());
  // A summary is shown even when showToast is false; only the up-to-date message depends on it.
  if (!summary.isEmpty())
    long_toast(QStringLiteral("Synced ") + summary);
  else if (showToast)
    toast(QStringLiteral("Already up to date!"));
  co_return Result<QDateTime>::ok(newest);
}

// ---------------------------------------------------------------- site databases

QString Net::expectedEntryName(const QStringList &years, const QString &site) {
  // For this one site key, the years joined by underscores follow its prefix; every other site
  // gives its key plus ".db".
  if (site == QStringLiteral("brenmoss"))
    return QStringLiteral("brenmoss_") + years.join(QLatin1Char('_')) + QStringLiteral(".db");
  return site + QStringLiteral(".db");
}

QString Net::downloadKey(const QString &site, const QStringList &years) {
  // Pairs a site with its years in their given order; for example, site s with years a and b gives
  // "s|a,b".
  return site + QLatin1Char('|') + years.join(QLatin1Char(','));
}

void Net::cancelDatabaseDownload(const QString &site, const QStringList &years) {
  const QString key = downloadKey(site, years);
  // Recorded as well as signalled, so a run between requests sees the cancel at its next check.
  m_cancelledDownloads.insert(key);
  emit databaseDownloadCancelled(key);
}

QCoro::Task<bool> Net::downloadDatabase(QStringList years, OnStep onStep, QString site) {
  const QString key = downloadKey(site, years);
  m_cancelledDownloads.remove(key); // a cancel belongs to the run it was meant for
  QPointer<Net> self(this);
  // Held through QPointer, so a check after Net is gone reads as not cancelled.
  auto cancelledNow = [self, key] {
    if (!self || !self->m_cancelledDownloads.contains(key)) return false;
    logs(QStringLiteral("downloadDatabase cancelled: ") + key);
    return true;
  };
  const bool online = co_await hasInternet(true);
  if (cancelledNow()) co_return false;
  if (!online) {
    toast(QStringLiteral("No internet connection!"));
    co_return false;
  }
  auto failed = [](const QString &error) {
    logsErr(QStringLiteral("Error in downloadDatabase: ") + error);
    long_toast(QStringLiteral("Exception: ") + error);
  };
  // Both end up in file names.
  if (!Const::isSiteKey(site) || !validYears(years)) {
    failed(QStringLiteral("Unknown site or magazine year"));
    co_return false;
  }
  const QUrl uri = Const::urlGetDatabaseZip(site, years);
  logs(QStringLiteral("downloading database: ") + uri.toString());
  // Downloads started in the same millisecond (several magazine years) must
  // not write one file: the run's own number keeps the names apart.
  static quint64 runs = 0;
  const QString name = site + QString::number(QDateTime::currentDateTime().toMSecsSinceEpoch() * 1000) +
                       QLatin1Char('-') + QString::number(++runs) + QStringLiteral(".zip");
  const QString path = co_await FileUtil::shared().getTempFile(name);
  // The archive goes to its file as it arrives: up to 512 MB are never held
  // in memory nor copied on the UI thread at once.
  const QNetworkRequest request(uri);
  const QByteArray verb("GET"), noBody;
  // The archive streams to path, may be cancelled under key, and is aborted beyond kMaxZipBytes.
  QCoro::Task<Reply> sending = send(request, verb, noBody, m_timeout, kMaxZipBytes, key, path);
  Reply reply = co_await std::move(sending);
  // A cancel delivered through the signal and one recorded after the reply ended both count.
  const bool cancelled = reply.cancelled || cancelledNow();
  // On a cancel, an error or a non-200 status, the partial file is removed before returning.
  if (cancelled || reply.error || reply.status != 200) QFile::remove(path); // what arrived of it
  if (cancelled) co_return false;
  if (reply.error) {
    failed(*reply.error);
    co_return false;
  }
  if (reply.status != 200) {
    toast(QStringLiteral("Failed to fetch database, StatusCode: ") + QString::number(reply.status));
    co_return false;
  }
  logs(QStringLiteral("Writing database to: ") + path);
  if (onStep) onStep(QStringLiteral("Unzipping"));
  // unzipAndCopyDB removes the archive itself on some failures; the removal below then finds no
  // file.
  const bool merged = co_await unzipAndCopyDB(years, onStep, site, path, key);
  // The archive is of no use once merged (or refused): it must not pile up.
  QFuture<bool> removing = removeOffUiThread(path);
  co_await removing;
  co_return merged;
}

// Returns none once the entry named exactly expected has been written to outPath, and otherwise
// why not. It is called on a pool thread. An archive with several entries of that name uses the
// first one that passes the name checks.
std::optional<QString> Net::extractArchiveEntry(const QString &zipFile, const QString &expected, const QString &rootDir,
                                               qint64 maxEntryBytes, const QString &outPath) {
  {
    // Read from the file and copied in pieces: neither the archive nor the
    // database is held in memory whole.
    int openError = 0;
    ZipArchive zip;
    // The archive is read from its file; openError receives libzip's code when opening fails.
    zip.archive = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &openError);
    if (!zip.archive) {
      zip_error_t error;
      // The code is turned into a libzip error only to get its message, which is then released.
      zip_error_init_with_code(&error, openError);
      const QString reason = QString::fromUtf8(zip_error_strerror(&error));
      zip_error_fini(&error);
      return QStringLiteral("The downloaded file is not a zip archive (") + reason + QLatin1Char(')');
    }

    const zip_int64_t count = zip_get_num_entries(zip.archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      // An entry that cannot be stated or has no name is skipped rather than failing the
      // extraction.
      if (zip_stat_index(zip.archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
      const QString name = QString::fromUtf8(st.name);
      if (name.endsWith(QLatin1Char('/'))) continue; // a directory
      // Names with a directory part, "..", or a NUL never reach the file system.
      if (!SafePath::join(rootDir, name) || name != expected) continue;
      // The size the archive directory states must be known and within the limit; this is checked
      // before any byte is read.
      if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(maxEntryBytes)) {
        return QStringLiteral("The database in the archive is larger than %1 MB").arg(maxEntryBytes / (1024 * 1024));
      }
      zip_file_t *entry = zip_fopen_index(zip.archive, zip_uint64_t(i), 0);
      if (!entry) {
        return QStringLiteral("Could not open ") + name + QStringLiteral(": ") +
               QString::fromUtf8(zip_strerror(zip.archive));
      }
      QFile out(outPath);
      // The entry is closed on this path too; the archive itself closes through ZipArchive on
      // every return.
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(entry);
        return QStringLiteral("Could not write ") + outPath + QStringLiteral(": ") + out.errorString();
      }
      // Copied through a 256 KiB buffer.
      QByteArray chunk(256 * 1024, Qt::Uninitialized);
      zip_uint64_t total = 0;
      bool writeFailed = false;
      bool readFailed = false;
      while (true) {
        const zip_int64_t read = zip_fread(entry, chunk.data(), zip_uint64_t(chunk.size()));
        // A negative count is a read or inflate error.
        if (read < 0) {
          readFailed = true;
          break;
        }
        if (read == 0) break;
        // libzip inflates past the size the directory states: stop there, or a
        // small claim lets a zip bomb fill the disk before the check below.
        if (total + zip_uint64_t(read) > st.size) {
          readFailed = true;
          break;
        }
        total += zip_uint64_t(read);
        if (out.write(chunk.constData(), read) != read) {
          writeFailed = true;
          break;
        }
      }
      zip_fclose(entry);
      // flush is tried only when no write failed, so the error text belongs to the first failure.
      if (!writeFailed && !out.flush()) writeFailed = true;
      const QString why = out.errorString();
      out.close();
      if (writeFailed) {
        QFile::remove(outPath);
        return QStringLiteral("Could not write ") + outPath + QStringLiteral(": ") + why;
      }
      // A read that failed or overran, or a total that differs from the stated size, leaves a
      // partial file that is removed; for example, an entry claiming 100 bytes that inflates to 90
      // counts as damaged.
      if (readFailed || total != st.size) {
        QFile::remove(outPath);
        return QStringLiteral("The archive entry ") + name + QStringLiteral(" is damaged");
      }
      return std::nullopt;
    }
  }
  // Reached when no entry passes the name checks, even if the archive opened.
  return QStringLiteral("The archive holds no ") + expected;
}

QCoro::Task<bool> Net::unzipAndCopyDB(QStringList years, OnStep onStep, QString site, QString zipFile,
                                      QString cancelKey) {
  // Every failure here logs, shows a toast and removes the archive.
  auto failed = [&zipFile](const QString &error) {
    logsErr(QStringLiteral("Error in unzipAndCopyDB: ") + error);
    long_toast(QStringLiteral("Download Failed, Exception: ") + error);
    // A bad archive is of no further use.
    QFile::remove(zipFile);
  };

  // The archive's size on disk is held to the same limit as the download.
  if (QFileInfo(zipFile).size() > kMaxZipBytes) {
    failed(QStringLiteral("The downloaded archive is larger than %1 MB").arg(kMaxZipBytes / (1024 * 1024)));
    co_return false;
  }

  const QString expected = expectedEntryName(years, site);
  const QString tempDir = FileUtil::shared().dirDatabasesPath();
  // The expected name must be a plain file name under the databases directory; it is also the
  // exact name the extraction matches.
  if (!SafePath::join(tempDir, expected)) {
    failed(QStringLiteral("Invalid database name: ") + expected);
    co_return false;
  }

  const QString dbPath = FileUtil::shared().getTempDBPath(years, site);
  // Extraction runs on a pool thread, with the paths copied into the task.
  QFuture<std::optional<QString>> extracting = offUiThread(
      [zipFile, expected, tempDir, dbPath] { return extractArchiveEntry(zipFile, expected, tempDir, kMaxEntryBytes, dbPath); });
  const std::optional<QString> extractError = co_await extracting;
  if (extractError) {
    failed(*extractError);
    co_return false;
  }
  // A cancel that arrived during extraction stops the run before the merge, and both files are
  // removed.
  if (!cancelKey.isEmpty() && m_cancelledDownloads.contains(cancelKey)) {
    logs(QStringLiteral("downloadDatabase cancelled before the merge: ") + cancelKey);
    QFile::remove(dbPath);
    QFile::remove(zipFile);
    co_return false;
  }

  if (onStep) onStep(QStringLiteral("Copying"));
  // After the merge, whether it succeeded or not, the extracted database is removed off the UI
  // thread.
  const std::optional<QString> error = co_await MethodsDBUpgrades::shared().copyDownloadedDBToMainDB(dbPath);
  QFuture<bool> removing = removeOffUiThread(dbPath);
  co_await removing;
  if (error) {
    // A merge error shows as a plain toast rather than through failed, so the archive is left for
    // downloadDatabase to remove.
    toast(*error);
    co_return false;
  }
  toast(QStringLiteral("Downloaded database"));
  co_return true;
}

QUrl Net::pdfUrl(qint64 postId, const QString &site) {
  // The site goes into the query percent-encoded, so its characters cannot add parameters.
  QUrl url(UserPref::shared().contentApiBaseUrl() + QStringLiteral("v1/pdf/") + QString::number(postId));
  url.setQuery(QStringLiteral("site=") + QString::fromLatin1(QUrl::toPercentEncoding(site)));
  return url;
}

// The address is handed to the system to open; nothing is downloaded here.
void Net::downloadPDF(const Post &post, const QString &site) { OsSpecific::launchUri(pdfUrl(post.id, site)); }

// Online means the media storage host resolves to at least one non-null address within m_timeout;
// no connection is made.
QCoro::Task<bool> Net::hasInternet(bool showToast) {
  const QString host = QUrl(UserPref::shared().mediaStorageBaseUrl()).host();
  auto promise = std::make_shared<QPromise<QHostInfo>>();
  QFuture<QHostInfo> future = promise->future();
  promise->start();
  auto done = std::make_shared<bool>(false);
  // done lets whichever comes first, the lookup result or the time-out, settle the promise; the
  // later one does nothing.
  auto finish = [promise, done](const QHostInfo &info) {
    if (*done) return;
    *done = true;
    promise->addResult(info);
    promise->finish();
  };
  const int id = QHostInfo::lookupHost(host, this, finish);
  // The resolver has no time-out of its own that we control.
  QTimer::singleShot(m_timeout, this, [finish, id, done] {
    if (*done) return;
    QHostInfo::abortHostLookup(id);
    // On time-out, the await receives an error result built here with the lookup id.
    QHostInfo timedOut(id);
    timedOut.setError(QHostInfo::UnknownError);
    timedOut.setErrorString(QStringLiteral("The host lookup timed out"));
    finish(timedOut);
  });
  const QHostInfo info = co_await future;
  if (info.error() != QHostInfo::NoError) {
    if (showToast) toast(QStringLiteral("No internet connection!"));
    logsErr(QStringLiteral("Error in hasInternet: ") + info.errorString());
    co_return false;
  }
  const QList<QHostAddress> addresses = info.addresses();
  // A lookup with no error but no usable address returns false without a toast.
  if (!addresses.isEmpty() && !addresses.first().isNull()) {
    logs(QStringLiteral("hasInternet: true"));
    co_return true;
  }
  co_return false;
}

QCoro::Task<> Net::tryFeatureUnlock() {
  // Sets the unlock flag when it is not already set; without a preference store nothing changes.
  if (UserPref::shared().isFeaturesUnlocked()) {
    logs(QStringLiteral("feature is already unlocked"));
    co_return;
  }
  logs(QStringLiteral("auto-unlocking feature"));
  if (PrefStore *prefs = UserPref::shared().prefs()) co_await prefs->setBool(QStringLiteral("is_features_unlocked"), true);
}

// ---------------------------------------------------------------- download mirrors

QString Net::ytAuthToken() const { return UserPref::shared().downloadMirrorToken(); }

// Allows https to any host, and plain http only to the name localhost or a loopback IP literal;
// any other scheme, or an invalid URL, is refused.
bool Net::mayCarryToken(const QUrl &url) {
  if (!url.isValid()) return false;
  if (url.scheme() == QStringLiteral("https")) return true;
  if (url.scheme() != QStringLiteral("http")) return false;
  const QString host = url.host();
  if (host == QStringLiteral("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Tries each mirror in order and returns the first whose health check answers 200 with the body
// "ok" in any case, ignoring surrounding spaces. When none answers, it returns the first mirror
// anyway, or an empty text for an empty list.
QCoro::Task<QString> Net::getActiveApiUrl(QStringList mirrors) {
  for (const QString &base : mirrors) {
    const QString trimmed = base.trimmed();
    QNetworkRequest request(QUrl(trimmed + QStringLiteral("/health")));
    // Redirects are not followed, so a redirect status counts as not healthy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray verb("GET"), noBody;
    const QString noCancelKey;
    QCoro::Task<Reply> sending = send(request, verb, noBody, kHealthTimeout, -1, noCancelKey);
    const Reply reply = co_await std::move(sending);
    if (reply.error) {
      logsErr(QStringLiteral("Error in getting active url: ") + *reply.error);
      continue;
    }
    if (reply.status == 200 && decodeText(reply.body, reply.contentType).trimmed().toLower() == QStringLiteral("ok")) {
      logs(QStringLiteral("Active url found: ") + trimmed);
      co_return trimmed;
    }
    logsErr(QStringLiteral("Error in getting active url: status ") + QString::number(reply.status));
  }
  const QString first = mirrors.value(0).trimmed();
  logs(QStringLiteral("No active url found, using default one: ") + first);
  co_return first;
}

QCoro::Task<HttpResponse> Net::_callYoutubeApi(QByteArray jsonBody) {
  QPointer<Net> self(this);
  const bool online = co_await hasInternet(false);
  if (!online) co_return ErrRespModel::generateErrResp(QStringLiteral("No internet connection"));
  // self is checked after each await, since Net may have been deleted in the meantime through
  // resetForTest.
  if (!self) co_return ErrRespModel::generateErrResp(QStringLiteral("Failed to connect to server"));
  // The mirror is chosen once per instance and kept, even if it later stops answering.
  if (m_activeMirror.isEmpty()) {
    const QString chosen = co_await getActiveApiUrl(m_mirrors);
    if (!self) co_return ErrRespModel::generateErrResp(QStringLiteral("Failed to connect to server"));
    m_activeMirror = chosen;
  }
  const QUrl url(m_activeMirror + QStringLiteral("/v1/download-prepare"));
  if (!mayCarryToken(url)) {
    logsErr(QStringLiteral("exception: the download mirror is neither https nor on this machine"));
    co_return ErrRespModel::generateErrResp(QStringLiteral("The download mirror must use https"));
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Accept", "application/json");
  // The token is sent as the raw Authorization value, with no scheme prefix added.
  request.setRawHeader("Authorization", ytAuthToken().toUtf8());
  // A redirect would take the token with it.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  const QByteArray verb("POST");
  const QString noCancelKey;
  QCoro::Task<Reply> sending = send(request, verb, jsonBody, m_timeout, -1, noCancelKey);
  const Reply reply = co_await std::move(sending);
  // Only transport errors become an error response here; an HTTP error status is passed on for the
  // caller to parse.
  if (reply.error) {
    logsErr(QStringLiteral("client exception: ") + *reply.error);
    co_return ErrRespModel::generateErrResp(QStringLiteral("Failed to connect to server"));
  }
  HttpResponse response;
  response.status = reply.status;
  response.body = reply.body;
  response.contentType = reply.contentType;
  co_return response;
}

QCoro::Task<YTVideoDownloadStatus> Net::prepareSingleVideoDownload(QString videoUrl) {
  // Every field except the URL is fixed, and the ordered JSON keeps the keys in this order in the
  // body.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["url"] = videoUrl.toStdString();
  body["is_video"] = false;
  body["video_format"] = 360;
  const QByteArray encoded = QByteArray::fromStdString(body.dump());
  const HttpResponse response = co_await _callYoutubeApi(encoded);
  YTVideoDownloadStatus status;
  // An error parsed from the response takes precedence; otherwise the decoded body is the
  // preparation status, such as "ready".
  if (auto error = ErrRespModel::tryParseFromResponse(response)) {
    status.status = QStringLiteral("server_error");
    status.error = std::move(error);
  } else {
    status.status = decodeText(response.body, response.contentType);
  }
  co_return status;
}

QUrl Net::getYtDownloadUri(const QString &videoUrl) const {
  QUrl url(m_activeMirror + QStringLiteral("/v1/download"));
  // Encoded, so the video address's own "&" and "=" stay inside its value.
  url.setQuery(QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(videoUrl)) +
                   QStringLiteral("&is_video=false&video_format=360"),
               QUrl::StrictMode);
  return url;
}

QMap<QByteArray, QByteArray> Net::getYtDownloadHeaders() const {
  return {{QByteArrayLiteral("Authorization"), ytAuthToken().toUtf8()}};
}

QCoro::Task<Result<QNetworkRequest>> Net::buildYoutubeAudioDownloadRequest(MediaContent item) {
  if (!item.youtubeUrl || item.youtubeUrl->isEmpty())
    co_return Result<QNetworkRequest>::errStr(QStringLiteral("Content is not a youtube item, ") + item.title);
  const YTVideoDownloadStatus status = co_await prepareSingleVideoDownload(*item.youtubeUrl);
  if (status.error) co_return Result<QNetworkRequest>::err(*status.error);
  // Only the status "ready" builds a request; any other status becomes an error that names it in
  // upper case.
  if (status.status == QStringLiteral("ready")) {
    const QUrl uri = getYtDownloadUri(*item.youtubeUrl);
    if (!mayCarryToken(uri))
      co_return Result<QNetworkRequest>::errStr(QStringLiteral("The download mirror must use https"));
    QNetworkRequest request(uri);
    const auto headers = getYtDownloadHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key(), it.value());
    // Asks for no content coding, and redirects stay within the same origin, so the Authorization
    // header does not leave it.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(int(m_timeout.count()));
    co_return Result<QNetworkRequest>::ok(request);
  }
  co_return Result<QNetworkRequest>::errStr(QStringLiteral("Preparation Status: ") + status.status.toUpper() +
                                            QStringLiteral(" for `") + item.title +
                                            QStringLiteral("`, Please try again."));
}

QCoro::Task<Result<YTExplodePlaylist>> Net::fetchYoutubePlaylist(QString playlistUrlOrId) {
  // The playlist client lives only for this call; an error is logged and returned unchanged.
  YtPlaylistClient client;
  const Result<YTExplodePlaylist> result = co_await client.fetch(playlistUrlOrId);
  if (result.isError()) logsErr(QStringLiteral("Failed to fetch youtube playlist: ") + result.errMsg());
  co_return result;
}
