// The playlist client's JSON: parsed or refused, and every video it keeps
// has an id.
#include "fuzz_common.h"

#include "store/helper/yt_playlist_client.h"

VELISTO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Result<YTExplodePlaylist> parsed = YtPlaylistClient::parse(fuzz::bytes(data, size));
  if (parsed.isError()) return 0;
  for (const YTVideo &video : parsed.data->videos) fuzz::check(!video.id.isEmpty(), "a video without an id");
  return 0;
}
