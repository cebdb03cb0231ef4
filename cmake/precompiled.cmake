# Precompiled headers: Qt, QCoro and nlohmann/json cost about four seconds of
# every translation unit's compile; parsed once per target (or once per test
# area) they cost it once. A header listed here reaches every file of the
# target, so only stable, widely used headers belong in these lists.
# Not for Qt's qmlcache object libraries: their objects reach the program's
# link line as a list, the precompiled header with them.
option(VELISTO_PCH "Precompile the common headers" ON)

set(VELISTO_PCH_CORE
  <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QSet> <QVariant> <QVariantMap>
  <QVariantList> <QByteArray> <QDateTime> <QPointer> <QTimer> <QUrl> <QFile> <QDir> <QFileInfo>
  <QCoroTask> <QCoroFuture> <QFuture> <nlohmann/json.hpp>
  <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>)
# The store's own headers that nearly every file above it includes.
set(VELISTO_PCH_STORE
  [["store/helper/logger.h"]] [["store/helper/user_pref.h"]] [["store/helper/global.h"]]
  [["store/repo/repo.h"]] [["store/helper/methods_db.h"]])
set(VELISTO_PCH_GUI
  <QColor> <QGuiApplication> <QQmlEngine> <QQmlComponent> <QQuickItem> <QQuickWindow>
  <QtQml/qqmlregistration.h>)
set(VELISTO_PCH_TEST <QTest> <QSignalSpy> <QTemporaryDir> <QCoreApplication>)

# velisto_precompile(<target> [GUI] [STORE] [TEST]): the core list, and the
# lists named.
function(velisto_precompile target)
  if(NOT VELISTO_PCH)
    return()
  endif()
  cmake_parse_arguments(PCH "GUI;STORE;TEST" "" "" ${ARGN})
  set(headers ${VELISTO_PCH_CORE})
  if(PCH_GUI)
    list(APPEND headers ${VELISTO_PCH_GUI})
  endif()
  if(PCH_STORE)
    list(APPEND headers ${VELISTO_PCH_STORE})
  endif()
  if(PCH_TEST)
    list(APPEND headers ${VELISTO_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Targets with the same flags share one precompiled header.
function(velisto_precompile_like target model)
  if(VELISTO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${model})
  endif()
endfunction()


