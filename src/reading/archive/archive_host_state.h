#pragma once

#include "store/model/archive.h"
#include "store/repo/database.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <optional>

// What every screen that shows one paged listing shares: the archive shown,
// the busy flag, the title, the read-mark refresh and the load rule.
//
// Loads are never cancelled, but only the newest request may change the
// screen: an answer that arrives after a later request was made (a site
// switch while the old site's page still loads) is dropped. A failing query
// (an error result or an exception) shows the empty page.
class ArchiveHostState : public QObject {
  Q_OBJECT
  Q_PROPERTY(Archive archive READ archiveOrEmpty NOTIFY changed)
  Q_PROPERTY(bool hasArchive READ hasArchive NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  // The busy state as drawn: only once a load has run for kBusyDelayMs, so a
  // quick page change neither flashes a spinner nor draws a dimmed frame.
  Q_PROPERTY(bool showBusy READ showBusy NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool loadRunning READ loadRunning NOTIFY changed)
  Q_PROPERTY(bool lastLoadFailed READ lastLoadFailed NOTIFY changed)
  // Grows by one each time the shown list should go back to its top.
  Q_PROPERTY(int scrollTopRequests READ scrollTopRequests NOTIFY changed)

public:
  using ArchiveQuery = std::function<QCoro::Task<DbResult<Archive>>()>;
  static constexpr int kBusyDelayMs = 300;

  explicit ArchiveHostState(QObject *parent = nullptr);

  const std::optional<Archive> &archive() const { return m_archive; }
  Archive archiveOrEmpty() const { return m_archive.value_or(Archive()); }
  bool hasArchive() const { return m_archive.has_value(); }
  bool isLoading() const { return m_isLoading; }
  bool showBusy() const { return m_showBusy; }
  virtual QString title() const { return m_title; }
  bool loadRunning() const { return m_running > 0; }
  bool lastLoadFailed() const { return m_lastLoadFailed; }
  int scrollTopRequests() const { return m_scrollTopRequests; }
  int requestSerial() const { return m_serial; }

  // The read-change callback of the cards: the shown page's read marks are
  // read again; the list keeps its place.
  Q_INVOKABLE void onReadChanged() { reloadHasRead(); }
  QCoro::Task<> reloadHasRead();

  // Runs a query, wrapping failures: none on an error or exception (logged).
  static QCoro::Task<std::optional<Archive>> guardedQuery(ArchiveQuery query, QString what);

signals:
  void changed();

protected:
  // One request: only when it is still the newest does its answer reach
  // `apply` (which takes the archive: empty after a failure). Gives whether
  // it applied.
  QCoro::Task<bool> request(ArchiveQuery query, QString what, std::function<void(Archive, bool failed)> apply);
  void setArchive(Archive archive) { m_archive = std::move(archive); }
  void setIsLoading(bool value);
  void setTitle(const QString &title);
  void requestScrollTop() { ++m_scrollTopRequests; }

private:
  std::optional<Archive> m_archive;
  bool m_isLoading = false;
  bool m_showBusy = false;
  QTimer m_busyDelay;
  bool m_lastLoadFailed = false;
  QString m_title;
  int m_serial = 0;
  int m_running = 0;
  int m_scrollTopRequests = 0;
};
