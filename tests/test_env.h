#pragma once
#include <QString>

// Every test process runs with its own temporary XDG directories, set
// before main() (see test_env.cpp), so nothing touches the real home.
namespace TestEnv {
QString root();          // the temporary root holding the XDG dirs
QString dataHome();      // $XDG_DATA_HOME
QString appSupportDir(); // $XDG_DATA_HOME/velisto
// What a request for a host other than this machine fails with in tests.
inline const QString kOffHostRefused = QStringLiteral("Proxy connection refused");
}
