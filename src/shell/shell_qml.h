#pragma once

#include <QString>
#include <QUrl>

// Where the Velisto.Shell module's QML files live in the resources.
namespace ShellQml {
inline QUrl url(const QString &fileName) { return QUrl(QStringLiteral("qrc:/Velisto/Shell/qml/") + fileName); }
} // namespace ShellQml
