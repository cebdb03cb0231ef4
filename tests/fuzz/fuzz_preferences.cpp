// The preference file: any content loads (or is set aside as corrupt), and
// a value written afterwards reads back after a reload.
#include "fuzz_common.h"

#include "store/helper/user_pref.h"

#include <QCoroTask>
#include <QFile>

// Writes each input as the preference file, after deleting every earlier file whose name starts
// with preferences.json, then loads it into a PrefStore and reads four keys as each type. It then
// writes one string and checks that a second store, loaded from the same path, reads it back.
VELISTO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = fuzz::home().path() + QStringLiteral("/preferences.json");
  for (const QString &name : QDir(fuzz::home().path()).entryList({QStringLiteral("preferences.json*")}))
    QFile::remove(fuzz::home().path() + QLatin1Char('/') + name);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  PrefStore store(path);
  store.load();
  for (const char *key : {"launch_count", "app_zoom_ratio", "site", "is_features_unlocked"}) {
    const QString k = QString::fromLatin1(key);
    store.getBool(k);
    store.getInt(k);
    store.getDouble(k);
    store.getString(k);
  }
  // A write that reports failure ends the run without a finding; only a write that reports success
  // must survive the reload.
  if (!QCoro::waitFor(store.setString(QStringLiteral("site"), QStringLiteral("qz")))) return 0;
  PrefStore reloaded(path);
  reloaded.load();
  fuzz::check(reloaded.getString(QStringLiteral("site")) == QStringLiteral("qz"), "a written value was lost");
  return 0;
}
