#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The desktop's handlers, reached through xdg-open.
namespace OsSpecific {

// Opens http, https and mailto links in the desktop's handler; anything else
// is refused (and logged). Gives whether the handler was started.
bool launchUri(const QUrl &uri);

// On Linux sharing a text means a new mail with the text as its body.
bool shareText(const QString &text);

// Starts a program without waiting for it; the exit code and error output are
// logged when it fails. Used for xdg-open.
void startDetachedChecked(const QString &logPrefix, const QString &program, const QStringList &args);

// Why the opener cannot be started (not installed, not executable), or none.
std::optional<QString> openerMissing();

// Tests point this at a recording script instead of xdg-open.
QString opener();
void setOpenerForTest(const QString &program);

} // namespace OsSpecific
