#pragma once

#include <QString>

// The four logging functions: numbered, coloured header lines on standard
// output and, while file logging is on, an append to log.txt.
void logs(const QString &message);
void logsErr(const QString &message);
void logsYellow(const QString &message);
void logsFind(const QString &message);

// A plain line on standard output (the "----- X.initFromMain() -----" banners).
void printLine(const QString &text);

class Logger {
public:
  static Logger &shared();
  static void resetForTest();

  // Takes FileUtil's log file and the file-log preference; called by main and
  // again after the user switches file logging.
  void initFromMain();
  void logInFile(const QString &message);

  QString logFilePath() const { return m_logFile; }
  bool isFileLogEnabled() const { return m_fileLogEnabled; }
  static int counter();

private:
  Logger();
  QString m_logFile;
  bool m_fileLogEnabled = false;
};
