// The category search index: one row per category and post, rebuilt whole.
#include "store/helper/methods_db_upgrades.h"

#include "store/helper/methods_db_rows.h"

#include "store/helper/extensions.h"
#include "store/helper/logger.h"
#include "store/helper/user_pref.h"
#include "store/repo/repo.h"

#include <nlohmann/json.hpp>

using namespace DbWrite;

const QString MethodsDBUpgrades::kCategoriesSearchCreate = QStringLiteral(
    "CREATE VIRTUAL TABLE IF NOT EXISTS `categories_search` USING fts5(\n"
    "            `site`, `slug`, `post_id`,\n"
    "            tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\u200D\u200C'\"\n"
    "        );");

QCoro::Task<> MethodsDBUpgrades::seedCategorySearchTable(bool force) {
  if (!force && UserPref::shared().didSeedCategoriesSearchTable()) {
    logs(QStringLiteral("categories_search table already seeded"));
    co_return;
  }
  logsFind(QStringLiteral("running seedCategorySearchTable"));
  const std::optional<Database> main = Repo::shared().dbMain;
  if (!main) co_return;
  const DbRows categories = co_await DatabaseMethods::tryQuery(*main, kCategories);
  if (categories.isEmpty()) {
    logsErr(QStringLiteral("categories table is empty, skipping..."));
    co_return;
  }
  const QString failed = QStringLiteral("Failed to seed data to categories_search table, Exception: ");
  const DbStatus created = co_await main->execute(kCategoriesSearchCreate);
  if (!created.ok()) {
    logsErr(failed + *created.error);
    co_return;
  }
  DbBatch batch;
  batch.deleteRows(QStringLiteral("categories_search"));
  for (const DbRow &row : categories) {
    const QString text = row.value(QStringLiteral("post_ids_json")).toString();
    const nlohmann::json ids = nlohmann::json::parse(text.toStdString(), nullptr, false);
    bool valid = !ids.is_discarded() && ids.is_array();
    if (valid)
      for (const nlohmann::json &id : ids) valid = valid && id.is_number_integer();
    if (!valid) {
      logsErr(failed + QStringLiteral("post_ids_json is not a JSON array of integers: ") + text);
      co_return;
    }
    for (const nlohmann::json &id : ids) {
      const qint64 postId = id.is_number_unsigned() ? qint64(id.get<quint64>()) : id.get<qint64>();
      const QVariantMap entry{{kSite, row.value(kSite)},
                              {QStringLiteral("slug"), row.value(QStringLiteral("slug"))},
                              {QStringLiteral("post_id"), postId}};
      batch.insert(QStringLiteral("categories_search"), entry);
    }
  }
  const DbResult<QVariantList> committed = co_await main->commit(batch);
  if (!committed.ok()) {
    logsErr(failed + *committed.error);
    co_return;
  }
  if (PrefStore *prefs = UserPref::shared().prefs())
    co_await prefs->setBool(QStringLiteral("did_seed_categories_search_table"), true);
}
