#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every warning that QML produced (ReferenceError, TypeError,
// binding loops...), so a test can fail on them. Install with
// g_previousHandler = qInstallMessageHandler(collectQmlWarnings).
inline QStringList g_qmlWarnings;
inline QtMessageHandler g_previousHandler = nullptr;

inline void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  const QString category = QString::fromLatin1(context.category ? context.category : "");
  const bool fromQml = (context.file && QString::fromLatin1(context.file).endsWith(QLatin1String(".qml"))) ||
                       message.contains(QLatin1String(".qml:")) || category == u"qml" || category == u"js" ||
                       category.startsWith(QLatin1String("qt.qml")) || message.contains(QLatin1String("Binding loop"));
  if (type != QtDebugMsg && type != QtInfoMsg && fromQml) g_qmlWarnings.append(message);
  if (g_previousHandler) g_previousHandler(type, context, message);
}
