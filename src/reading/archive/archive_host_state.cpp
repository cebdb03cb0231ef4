/*
 * Holds a listing screen's loading state: a busy flag raised only after kBusyDelayMs of loading,
 * and queries run through guardedQuery, which logs an error result or exception and turns it into
 * no archive. Each request takes a new m_serial, so only the newest one's answer reaches apply.
 * reloadHasRead refreshes the shown archive's read marks unless a request began meanwhile.
 */
#include "reading/archive/archive_host_state.h"

#include "store/helper/logger.h"
#include "store/helper/methods_db.h"

#include <exception>

ArchiveHostState::ArchiveHostState(QObject *parent) : QObject(parent) {
  m_busyDelay.setSingleShot(true);
  m_busyDelay.setInterval(kBusyDelayMs);
  connect(&m_busyDelay, &QTimer::timeout, this, [this] {
    // Loading may have ended before the timeout, so both flags are checked again.
    if (!m_isLoading || m_showBusy) return;
    m_showBusy = true;
    emit changed();
  });
}

void ArchiveHostState::setIsLoading(bool value) {
  if (m_isLoading == value) return;
  m_isLoading = value;
  if (value) m_busyDelay.start();
  else {
    m_busyDelay.stop();
    // Stopping clears showBusy at once, so the spinner never outlives the load.
    m_showBusy = false;
  }
  emit changed();
}

void ArchiveHostState::setTitle(const QString &title) {
  if (m_title == title) return;
  m_title = title;
  emit changed();
}

QCoro::Task<std::optional<Archive>> ArchiveHostState::guardedQuery(ArchiveQuery query, QString what) {
  std::optional<QString> failure;
  std::optional<Archive> archive;
  try {
    QCoro::Task<DbResult<Archive>> querying = query();
    DbResult<Archive> result = co_await std::move(querying);
    if (result.error) failure = *result.error;
    else archive = std::move(result.value);
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown failure");
  }
  if (failure) {
    logsErr(what + QStringLiteral(" failed: ") + *failure);
    co_return std::nullopt;
  }
  co_return archive;
}

QCoro::Task<bool> ArchiveHostState::request(ArchiveQuery query, QString what,
                                           std::function<void(Archive, bool)> apply) {
  QPointer<ArchiveHostState> self(this);
  // Example: A takes serial 1 and B takes 2; when A answers, 1 != 2 and its answer is dropped.
  const int serial = ++m_serial;
  ++m_running;
  emit changed();
  QCoro::Task<std::optional<Archive>> guarded = guardedQuery(std::move(query), what);
  const std::optional<Archive> answer = co_await std::move(guarded);
  // The object was destroyed during the wait, so no member is touched, not even m_running.
  if (!self) co_return false;
  --m_running;
  if (serial != m_serial) {
    logs(what + QStringLiteral(": a newer request is running, this answer is dropped"));
    emit changed();
    co_return false;
  }
  m_lastLoadFailed = !answer.has_value();
  // After a failure, apply gets an empty Archive with failed set to true.
  apply(answer.value_or(Archive()), m_lastLoadFailed);
  emit changed();
  co_return true;
}

QCoro::Task<> ArchiveHostState::reloadHasRead() {
  if (!m_archive) co_return;
  QPointer<ArchiveHostState> self(this);
  // The serial is read, not incremented: any request started during the wait makes this refresh
  // drop its result.
  const int serial = m_serial;
  const Archive shown = *m_archive;
  std::optional<Archive> fresh;
  try {
    // The lookup is made outside the co_await expression (see the archive pages).
    Archive::ReadMarkLookup lookup = [](Post post) { return Methods::hasPostMarkedAsRead(std::move(post)); };
    QCoro::Task<Archive> reading = shown.reloadHasRead(std::move(lookup));
    fresh = co_await std::move(reading);
  } catch (...) {
    logsErr(QStringLiteral("reloadHasRead failed"));
  }
  // A page requested meanwhile replaces this one anyway.
  if (!self || !fresh || serial != m_serial) co_return;
  m_archive = std::move(*fresh);
  emit changed();
}
