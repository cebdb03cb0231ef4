#include "shell/settings/page_advance_settings_state.h"

#include "shell/helper/app_notification.h"
#include "shell/helper/util.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/off_thread.h"
#include "store/helper/user_pref.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <utility>

PageAdvanceSettingsState::PageAdvanceSettingsState(QObject *parent) : QObject(parent) {
  randomPost = []() -> QCoro::Task<std::optional<Post>> {
    const DbResult<std::optional<Post>> found = co_await Methods::getSingleByRandom();
    if (found.error) logsErr(QStringLiteral("getSingleByRandom: ") + *found.error);
    co_return found.value;
  };
  m_isFileLogEnabled = Logger::shared().isFileLogEnabled();
  m_logModel.setStringList(logChunks());
  readLog();
}

QString PageAdvanceSettingsState::readLogTail(const QString &path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  const qint64 start = std::max<qint64>(0, size - maxBytes);
  if (start > 0 && !file.seek(start)) return {};
  QByteArray bytes = file.read(size - start);
  // A cut inside a line (or inside a UTF-8 sequence) drops that line.
  if (start > 0) {
    const qsizetype firstBreak = bytes.indexOf('\n');
    bytes = firstBreak < 0 ? QByteArray() : bytes.mid(firstBreak + 1);
  }
  QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  std::reverse(lines.begin(), lines.end());
  return lines.join(QLatin1Char('\n'));
}

QStringList PageAdvanceSettingsState::chunksOf(const QString &text, int linesPerChunk) {
  QStringList chunks;
  qsizetype start = 0;
  int lines = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('\n') || ++lines < linesPerChunk) continue;
    chunks << text.mid(start, i - start);
    start = i + 1;
    lines = 0;
  }
  chunks << text.mid(start);
  return chunks;
}

QCoro::Task<> PageAdvanceSettingsState::readLog() {
  QPointer<PageAdvanceSettingsState> self(this);
  const int serial = ++m_readSerial;
  if (!m_isFileLogEnabled) {
    m_logContent.clear();
    m_logChunks.clear();
    m_logModel.setStringList(logChunks());
    emit changed();
    co_return;
  }
  m_readingLog = true;
  emit changed();
  const QString path = Logger::shared().logFilePath();
  QFuture<std::pair<QString, QStringList>> reading = offUiThread([path] {
    QString text = readLogTail(path);
    QStringList chunks = chunksOf(text);
    return std::make_pair(std::move(text), std::move(chunks));
  });
  std::pair<QString, QStringList> read = co_await reading;
  if (!self || serial != m_readSerial) co_return;
  m_logContent = std::move(read.first);
  m_logChunks = std::move(read.second);
  m_logModel.setStringList(logChunks());
  m_readingLog = false;
  emit changed();
}

QCoro::Task<> PageAdvanceSettingsState::runTestNotification() {
  QPointer<PageAdvanceSettingsState> self(this);
  const std::optional<Post> post = co_await randomPost();
  if (!self) co_return;
  if (!post) {
    toast(QStringLiteral("failed to get a random post"));
    co_return;
  }
  toast(QStringLiteral("test notification scheduled, wait for 5 seconds"));
  co_await AppNotification::shared().initialize(true);
  co_await AppNotification::shared().scheduleTestNotification(*post);
}

QCoro::Task<> PageAdvanceSettingsState::changeFileLog(bool on) {
  QPointer<PageAdvanceSettingsState> self(this);
  // The switch follows the tap at once: waiting for the write, the row went
  // back to the old state first and a screen reader said three states.
  if (m_isFileLogEnabled != on) {
    m_isFileLogEnabled = on;
    emit changed();
  }
  if (PrefStore *prefs = UserPref::shared().prefs()) co_await prefs->setBool(QStringLiteral("is_file_log_enabled"), on);
  if (!self) co_return;
  Logger::shared().initFromMain();
  emit changed();
  if (on) toast(QStringLiteral("Please restart the app to have complete log cycle."));
  co_await readLog();
}

void PageAdvanceSettingsState::copyLog() { Util::copyToCB(m_logContent); }
