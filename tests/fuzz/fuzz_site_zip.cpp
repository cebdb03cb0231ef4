// A downloaded site or magazine-year archive: the expected entry copied out
// or a reason, never an entry that would leave its folder, never more than
// the cap, and nothing left behind when it fails.
#include "fuzz_common.h"

#include "store/helper/net.h"

#include <QFile>
#include <QFileInfo>

VELISTO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr qint64 kCap = 8 * 1024 * 1024; // the fuzzer's memory, not the app's cap
  const QString zip = fuzz::home().path() + QStringLiteral("/input.zip");
  const QString out = fuzz::home().path() + QStringLiteral("/qz.db.part");
  {
    QFile file(zip);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  QFile::remove(out);
  const std::optional<QString> error =
      Net::extractArchiveEntry(zip, QStringLiteral("qz.db"), fuzz::home().path(), kCap, out);
  if (error) {
    fuzz::check(!error->isEmpty(), "a failure without a reason");
    fuzz::check(!QFileInfo::exists(out), "a failed copy left its file");
  } else {
    fuzz::check(QFileInfo(out).size() <= kCap, "over the cap");
  }
  return 0;
}
