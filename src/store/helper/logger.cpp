/*
 * Console and file logging. Each logs* call increments one counter, prints a coloured, numbered
 * separator and the message to standard output, and hands the message to the Logger singleton.
 * Logger appends it to the log file only when file logging is enabled. initFromMain sets the file
 * path and that switch from FileUtil and UserPref. Until then the file is "log.txt", relative to
 * the working directory.
 */
#include "store/helper/logger.h"

#include "store/file_util/file_util.h"
#include "store/helper/user_pref.h"

#include <QFile>

#include <cstdio>

namespace {
int g_counter = 0;

void writeOut(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  // Flushing after each line leaves nothing buffered if the process then ends abruptly.
  std::fflush(stdout);
}

void logWithColour(const char *colour, const QString &message) {
  // Incremented before printing, so the first entry is numbered 1 and its file entry carries the
  // same number as its console separator.
  ++g_counter;
  // The colour escape starts the separator line and "\x1b[0m" resets it, so the message itself
  // prints uncoloured.
  writeOut(QString::fromLatin1(colour) + QString::number(g_counter) + QLatin1Char(' ') +
           QString(25, QLatin1Char('-')) + QStringLiteral("\x1b[0m"));
  writeOut(message);
  Logger::shared().logInFile(message);
}
} // namespace

void printLine(const QString &text) { writeOut(text); }

void logs(const QString &message) { logWithColour("\x1b[32m", message); }
void logsErr(const QString &message) { logWithColour("\x1b[31m", message); }
void logsYellow(const QString &message) { logWithColour("\x1b[33m", message); }
void logsFind(const QString &message) {
  QString clovers;
  for (int i = 0; i < 25; ++i) clovers += QStringLiteral("🍀");
  // The clover line carries no number and is never written to the file.
  writeOut(clovers);
  logWithColour("\x1b[33m", message);
}

Logger::Logger() : m_logFile(QStringLiteral("log.txt")) {}

Logger &Logger::shared() {
  static Logger instance;
  return instance;
}

void Logger::resetForTest() {
  shared().m_logFile = QStringLiteral("log.txt");
  shared().m_fileLogEnabled = false;
  g_counter = 0;
}

int Logger::counter() { return g_counter; }

void Logger::initFromMain() {
  printLine(QStringLiteral("------------ Logger.initFromMain() -------------------"));
  m_logFile = FileUtil::shared().logFilePath();
  m_fileLogEnabled = UserPref::shared().isFileLogEnabled();
  printLine(QStringLiteral("_isFileLogEnabled: ") + (m_fileLogEnabled ? u"true"_qs : u"false"_qs) +
            QStringLiteral(", _logFile: ") + m_logFile);
}

void Logger::logInFile(const QString &message) {
  if (!m_fileLogEnabled) return;
  // The file is opened for each message, so a path set by initFromMain applies from the next
  // message on.
  QFile file(m_logFile);
  // A failed append is dropped: logging must never take the caller down.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write((QString(23, QLatin1Char('-')) + QLatin1Char('\n') + QString::number(g_counter) +
              QStringLiteral(": ") + message + QLatin1Char('\n'))
                 .toUtf8());
}
