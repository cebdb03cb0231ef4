// The content API's change feed: the strict parse and the rows it turns into.
#include "fuzz_common.h"

#include "store/model/v2_all_resp.h"

VELISTO_FUZZ_INIT

namespace {
// Every time written into a row must read back: listing order depends on it.
void checkTimes(const QVariantMap &row, std::initializer_list<const char *> columns) {
  // A column that is absent gives an invalid value and one written as null gives a null value;
  // both are skipped, so only times actually written must parse, and the column name serves as the
  // failure message.
  for (const char *column : columns) {
    const QVariant value = row.value(QString::fromLatin1(column));
    if (value.isNull() || !value.isValid()) continue;
    fuzz::check(V2Time::parse(value.toString()).has_value(), column);
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Result<V2AllResp> parsed = V2AllResp::fromRawJson(fuzz::bytes(data, size));
  // Rejected JSON is not a failure: only what the strict parse accepts is turned into rows and
  // checked.
  if (parsed.isError()) return 0;
  const V2AllResp &answer = *parsed.data;
  // Posts are grouped by site key; each post's row must carry that same key in its site column.
  for (auto it = answer.posts.cbegin(); it != answer.posts.cend(); ++it)
    for (const Post_V2AllResp &post : it.value()) {
      const QVariantMap row = post.toDBRow(it.key());
      fuzz::check(row.value(QStringLiteral("site")).toString() == it.key(), "post site");
      checkTimes(row, {"post_date", "post_modified"});
    }
  // Author and category rows are only built, not checked, so these loops catch crashes in toDBRow
  // but no wrong values.
  for (auto it = answer.postAuthors.cbegin(); it != answer.postAuthors.cend(); ++it)
    for (const PostAuthor_V2AllResp &author : it.value()) author.toDBRow(it.key());
  for (auto it = answer.postCategories.cbegin(); it != answer.postCategories.cend(); ++it)
    for (const PostCategory_V2AllResp &category : it.value()) category.toDBRow(it.key());
  // Media contents, albums and authors take no site key; only their created_at and updated_at
  // columns are checked.
  for (const MediaContent_V2AllResp &content : answer.mediaContents)
    checkTimes(content.toDBRow(), {"created_at", "updated_at"});
  for (const MediaAlbum_V2AllResp &album : answer.mediaAlbums) checkTimes(album.toDBRow(), {"created_at", "updated_at"});
  for (const MediaAuthor_V2AllResp &author : answer.mediaAuthors)
    checkTimes(author.toDBRow(), {"created_at", "updated_at"});
  return 0;
}
