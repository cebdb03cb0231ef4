// A downloaded site or magazine-year archive: the expected entry or a
// reason, never an entry that would leave its folder, never more than the cap.
#include "fuzz_common.h"

#include "store/helper/net.h"

VELISTO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr qint64 kCap = 8 * 1024 * 1024; // the fuzzer's memory, not the app's cap
  const auto entry = Net::readArchiveEntry(fuzz::bytes(data, size), QStringLiteral("qz.db"),
                                           fuzz::home().path(), kCap);
  if (const QByteArray *bytes = std::get_if<QByteArray>(&entry)) fuzz::check(bytes->size() <= kCap, "over the cap");
  else fuzz::check(!std::get<QString>(entry).isEmpty(), "a failure without a reason");
  return 0;
}
