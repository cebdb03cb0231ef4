/*
 * Opens links and mail drafts through an opener program, xdg-open unless a test swaps it.
 * launchUri admits only http, https and mailto; shareText wraps text in a mailto link and goes
 * through it. startDetachedChecked runs the opener without waiting, logs a failed start or a
 * nonzero exit, and frees the process itself.
 */
#include "store/helper/os_specific.h"

#include "store/helper/logger.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
QString g_opener = QStringLiteral("xdg-open");
}

QString OsSpecific::opener() { return g_opener; }
void OsSpecific::setOpenerForTest(const QString &program) { g_opener = program; }

// A name holding a slash is checked as a file path; a bare name is looked up on PATH.
std::optional<QString> OsSpecific::openerMissing() {
  const QFileInfo direct(g_opener);
  if (g_opener.contains(QLatin1Char('/')) ? direct.isFile() && direct.isExecutable()
                                          : !QStandardPaths::findExecutable(g_opener).isEmpty())
    return std::nullopt;
  return g_opener + QStringLiteral(" could not be started, no program to open links is installed");
}

void OsSpecific::startDetachedChecked(const QString &logPrefix, const QString &program, const QStringList &args) {
  auto *process = new QProcess;
  process->setProgram(program);
  process->setArguments(args);
  // The process frees itself once it ends; only a nonzero exit logs its error output.
  QObject::connect(process, &QProcess::finished, process, [process, logPrefix](int exitCode, QProcess::ExitStatus) {
    if (exitCode != 0) logsErr(logPrefix + QString::fromUtf8(process->readAllStandardError()));
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, logPrefix](QProcess::ProcessError error) {
    // No finished signal comes after a failed start, so the process is freed here only in that
    // case.
    if (error == QProcess::FailedToStart) {
      logsErr(logPrefix + process->errorString());
      process->deleteLater();
    }
  });
  process->start();
}

bool OsSpecific::launchUri(const QUrl &uri) {
  const QString scheme = uri.scheme().toLower();
  // The scheme is compared lowercased, so "HTTPS" passes as well.
  if (!uri.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) {
    logsErr(QStringLiteral("launchUri: refused to open ") + uri.toString());
    return false;
  }
  startDetachedChecked(QStringLiteral("launchUri: "), g_opener, {QString::fromUtf8(uri.toEncoded())});
  return true;
}

bool OsSpecific::shareText(const QString &text) {
  // Example: "a b" becomes mailto:?body=a%20b.
  const QUrl uri(QStringLiteral("mailto:?body=") + QString::fromLatin1(QUrl::toPercentEncoding(text)),
                 QUrl::StrictMode);
  return launchUri(uri);
}
