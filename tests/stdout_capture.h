#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Sends standard output to a temporary file while alive; text() gives what
// was printed so far.
class StdoutCapture {
public:
  StdoutCapture() {
    m_file.open();
    std::fflush(stdout);
    m_saved = dup(STDOUT_FILENO);
    dup2(m_file.handle(), STDOUT_FILENO);
  }
  ~StdoutCapture() { restore(); }

  QString text() {
    std::fflush(stdout);
    QFile reader(m_file.fileName());
    reader.open(QIODevice::ReadOnly);
    return QString::fromUtf8(reader.readAll());
  }

  void restore() {
    if (m_saved < 0) return;
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
    m_saved = -1;
  }

private:
  QTemporaryFile m_file;
  int m_saved = -1;
};
