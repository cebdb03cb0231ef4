#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <utility>

// One site database download at a time per key (a site, or the magazine and
// its year), across every page that starts one. A run that was cancelled may
// still be unzipping when the user asks again; the new run waits until the
// old one has ended, so two merges of one database never interleave and the
// old run still sees the cancel that was meant for it.
class DownloadRuns : public QObject {
  Q_OBJECT
public:
  static DownloadRuns &shared();

  bool isBusy(const QString &key) const { return !m_busy.value(key).isEmpty(); }

  // Held by a run for as long as it lives; released when it goes away.
  class Hold {
  public:
    Hold() = default;
    explicit Hold(QString key);
    Hold(Hold &&other) noexcept
        : m_key(std::exchange(other.m_key, QString())), m_id(std::exchange(other.m_id, 0)) {}
    Hold &operator=(Hold &&other) noexcept;
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    ~Hold();
    bool holds() const { return !m_key.isEmpty(); }

  private:
    QString m_key;
    int m_id = 0;
  };

  // Waits until no other run holds key, then holds it.
  static QCoro::Task<Hold> acquire(QString key);

signals:
  void released(const QString &key);

private:
  explicit DownloadRuns(QObject *parent) : QObject(parent) {}
  // Each hold has its own id, so letting one go twice frees nothing else.
  QHash<QString, QSet<int>> m_busy;
  int m_nextId = 0;
};
