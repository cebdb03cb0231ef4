/*
 * Allows one download run per key at a time. acquire waits while any hold exists for the key, then
 * returns a Hold that records a fresh id under it. Destroying the hold removes that id and, from
 * the event loop, emits released so waiters check again.
 */
#include "shell/settings/download_runs.h"

#include <QCoreApplication>
#include <QCoroSignal>

DownloadRuns &DownloadRuns::shared() {
  static DownloadRuns *runs = new DownloadRuns(QCoreApplication::instance());
  return *runs;
}

DownloadRuns::Hold::Hold(QString key) : m_key(std::move(key)) {
  DownloadRuns &runs = DownloadRuns::shared();
  m_id = ++runs.m_nextId;
  runs.m_busy[m_key].insert(m_id);
}

DownloadRuns::Hold &DownloadRuns::Hold::operator=(Hold &&other) noexcept {
  if (this != &other) {
    // The hold this object had is released when gone is destroyed at the end of the block.
    Hold gone(std::move(*this));
    m_key = std::exchange(other.m_key, QString());
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

DownloadRuns::Hold::~Hold() {
  if (m_key.isEmpty()) return;
  DownloadRuns &runs = DownloadRuns::shared();
  const auto held = runs.m_busy.find(m_key);
  if (held == runs.m_busy.end() || !held->remove(m_id)) return;
  if (held->isEmpty()) runs.m_busy.erase(held);
  // Told from the event loop: the run that ends is still unwinding here.
  QMetaObject::invokeMethod(
      &runs, [key = m_key] { emit DownloadRuns::shared().released(key); }, Qt::QueuedConnection);
}

QCoro::Task<DownloadRuns::Hold> DownloadRuns::acquire(QString key) {
  DownloadRuns &runs = shared();
  // A loop, because another waiter may take the key between released and this check.
  while (runs.isBusy(key)) {
    auto waiting = qCoro(&runs, &DownloadRuns::released);
    co_await std::move(waiting);
  }
  Hold hold(key);
  co_return hold;
}
