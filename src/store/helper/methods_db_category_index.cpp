// The category search index: one row per category and post, rebuilt whole.
#include "store/helper/methods_db_upgrades.h"

#include "store/helper/methods_db_rows.h"

#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

using namespace DbWrite;

// The tokenizer takes letters, numbers, private-use characters and marks as token characters, and
// keeps the zero-width joiner and non-joiner inside tokens.
const QString MethodsDBUpgrades::kCategoriesSearchCreate = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS `categories_search` USING fts5(\n"
    "            `site`, `slug`, `post_id`,\n"
    "            tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\u200D\u200C'\"\n"
    "        );");

// Unless forced, this skips once the flag is set. Every failure below is logged and returns before
// the flag is written, so the next call tries again.
QCoro::Task<> MethodsDBUpgrades::seedCategorySearchTable(bool force) {
  if (!force && UserPref::shared().didSeedCategoriesSearchTable()) {
    logs(QStringLiteral("categories_search table already seeded"));
    co_return;
  }
  logsFind(QStringLiteral("running seedCategorySearchTable"));
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return;
  // Checked and built by SQLite on the database thread: a large categories
  // table read row by row here held the UI thread after every sync.
  const DbRows counted = co_await DatabaseMethods::tryRawQuery(*main, QStringLiteral("SELECT count(*) AS n FROM categories"));
  // An empty answer from tryRawQuery and a zero count both end the seeding here.
  if (counted.isEmpty() || counted.first().value(QStringLiteral("n")).toLongLong() == 0) {
    logsErr(QStringLiteral("categories table is empty, skipping..."));
    co_return;
  }
  const QString failed = QStringLiteral("Failed to seed data to categories_search table, Exception: ");
  // A list that is not all integers fails the whole seeding.
  const DbResult<DbRows> invalid = co_await main->rawQuery(QStringLiteral(
      "SELECT coalesce(post_ids_json, '') AS text FROM categories WHERE CASE"
      " WHEN json_valid(post_ids_json) AND json_type(post_ids_json) = 'array'"
      " THEN EXISTS (SELECT 1 FROM json_each(categories.post_ids_json) WHERE type != 'integer')"
      " ELSE 1 END LIMIT 1"));
  if (!invalid.ok()) {
    logsErr(failed + *invalid.error);
    co_return;
  }
  // A returned row means some category's post_ids_json is null, invalid JSON, not an array, or
  // holds a non-integer element. Its text is logged, and null shows as empty.
  if (!invalid.value.isEmpty()) {
    logsErr(failed + QStringLiteral("post_ids_json is not a JSON array of integers: ") +
            invalid.value.first().value(QStringLiteral("text")).toString());
    co_return;
  }
  const DbStatus created = co_await main->execute(kCategoriesSearchCreate);
  if (!created.ok()) {
    logsErr(failed + *created.error);
    co_return;
  }
  // The old rows are deleted and the new ones inserted in a single commit, so the table is rebuilt
  // whole.
  DbBatch batch;
  batch.deleteRows(QStringLiteral("categories_search"));
  // Each array element gives one row. For example, a category with post_ids_json [4, 9] gives
  // (site, slug, 4) and (site, slug, 9), ordered by category rowid, then array position.
  batch.execute(QStringLiteral("INSERT INTO categories_search (site, slug, post_id)"
                               " SELECT categories.site, categories.slug, ids.value"
                               " FROM categories, json_each(categories.post_ids_json) AS ids"
                               " ORDER BY categories.rowid, ids.id"));
  const DbResult<QVariantList> committed = co_await main->commit(batch);
  if (!committed.ok()) {
    logsErr(failed + *committed.error);
    co_return;
  }
  // The flag is written only after a successful commit; without a prefs store it stays unset.
  if (PrefStore *prefs = UserPref::shared().prefs())
    co_await prefs->setBool(QStringLiteral("did_seed_categories_search_table"), true);
}
