#include "test_env.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
// Tests talk to their own servers on 127.0.0.1 only. A request for any other
// host goes to a proxy that refuses at once, so nothing is looked up or sent
// (the sample content names pictures on hosts of its own).
class LoopbackOnly : public QNetworkProxyFactory {
public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
    const QString host = query.peerHostName();
    const QHostAddress address(host);
    if (host.isEmpty() || host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback()))
      return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
  }
};

struct Env {
  std::string root;
  Env() {
    char tmpl[] = "/tmp/velisto-test-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    root = dir ? dir : "/tmp";
    for (const char *name : {"data", "config", "cache", "runtime", "home"}) {
      std::filesystem::create_directories(root + "/" + name);
    }
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_NUMERIC", "C", 1);
    setenv("TZ", "Asia/Dhaka", 0);
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
  }
  ~Env() {
    std::error_code ec;
    if (root.rfind("/tmp/velisto-test-", 0) == 0) std::filesystem::remove_all(root, ec);
  }
};
Env &env() {
  static Env e;
  return e;
}
// Force creation before main().
const bool kInit = (env(), true);
} // namespace

QString TestEnv::root() { return QString::fromStdString(env().root); }
QString TestEnv::dataHome() { return root() + QStringLiteral("/data"); }
QString TestEnv::appSupportDir() { return dataHome() + QStringLiteral("/velisto"); }
