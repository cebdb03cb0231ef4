// The bookmark import text: a text that decodes encodes back to one that
// decodes to the same folders.
#include "fuzz_common.h"

#include "reading/bookmark/export_folder.h"

VELISTO_FUZZ_INIT

namespace {
// Folders are compared position by position on name, colorHex and item count, then each item on
// postId and site only; any other field may differ without failing the round trip.
bool same(const QList<ExportFolder> &a, const QList<ExportFolder> &b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].colorHex != b[i].colorHex || a[i].items.size() != b[i].items.size())
      return false;
    for (qsizetype j = 0; j < a[i].items.size(); ++j)
      if (a[i].items[j].postId != b[i].items[j].postId || a[i].items[j].site != b[i].items[j].site) return false;
  }
  return true;
}

// Only inputs that decode to folders are checked, and a Refusal returns at once. The re-encoded
// text always goes back through decodeCurrent, even when decodeOld read the input, so old-format
// folders must survive in the current format.
void roundTrip(const std::variant<QList<ExportFolder>, ExportText::Refusal> &decoded) {
  const auto *folders = std::get_if<QList<ExportFolder>>(&decoded);
  if (!folders) return;
  const auto again = ExportText::decodeCurrent(ExportText::encode(*folders).toUtf8());
  const auto *back = std::get_if<QList<ExportFolder>>(&again);
  fuzz::check(back != nullptr, "an encoded export does not decode");
  fuzz::check(same(*folders, *back), "an export does not round-trip");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray text = fuzz::bytes(data, size);
  // Each input is tried with both decoders, since the same bytes may be accepted by either format.
  roundTrip(ExportText::decodeCurrent(text));
  roundTrip(ExportText::decodeOld(text));
  return 0;
}
