/*
 * Turns content-database rows into Category and Post values, turns rows back into column maps for
 * merges, and derives the texts the views show for a post. fromMap reads every column through
 * RowReader and refuses the whole row with one log line if any column is wrong. toDBRow copies a
 * fixed set of columns. The derived texts share the tag stripper in the anonymous namespace and
 * the site tables in Const. A site missing from those tables gives none, or falls back to the
 * post's own link.
 */
#include "store/model/post.h"

#include "store/constants/const.h"
#include "store/helper/logger.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace {

const QString kBrenmoss = QStringLiteral("brenmoss");
// The excerpt length counts UTF-16 units, not characters.
constexpr qsizetype kExcerptLength = 100;

// The dot stops at a line break, so a tag spanning lines survives.
const QRegularExpression &tagOrLineBreak() {
  // The pattern is non-greedy, so "<b>x</b>" matches two tags and keeps the "x". It is static, so
  // it compiles once.
  static const QRegularExpression re(QStringLiteral("<.*?>|\n"));
  return re;
}

// Each match of "<.*?>|\n": a line break becomes `lineBreak`, a tag nothing.
QString replaceTagsAndLineBreaks(const QString &text, const QString &lineBreak) {
  QString out;
  out.reserve(text.size());
  // last marks the end of the previous match. The text between matches is copied unchanged.
  qsizetype last = 0;
  auto it = tagOrLineBreak().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(text).mid(last, match.capturedStart() - last);
    // Only the line-break alternative matches exactly "\n". A tag is never equal to it, so a tag
    // is dropped.
    if (match.capturedView() == u"\n") out += lineBreak;
    last = match.capturedEnd();
  }
  // This appends the tail after the last match, or the whole text if nothing matched.
  out += QStringView(text).mid(last);
  return out;
}

std::optional<QDateTime> parseIsoDateTime(const QString &text) {
  const std::optional<QDateTime> parsed = IsoTime::parse(text);
  if (!parsed) return std::nullopt;
  // A stored offset (or "Z") means the date shown is the UTC one; a time
  // without offset is a local time and shown as it is.
  if (parsed->timeSpec() != Qt::LocalTime) return parsed->toUTC();
  return parsed;
}

std::optional<QString> formatPostDate(const QString &postDate, const QString &pattern) {
  const std::optional<QDateTime> time = parseIsoDateTime(postDate);
  if (!time) return std::nullopt;
  // A fixed US English locale keeps month names the same on every system, for example "December
  // 26, 2025".
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(*time, pattern);
}

} // namespace

// ---- Category ----

std::optional<Category> Category::fromMap(const QVariantMap &row) {
  RowReader reader(row);
  // ID, site and slug are not kept, but a row without them is not a category row.
  reader.reqInt(QStringLiteral("ID"));
  reader.reqText(QStringLiteral("site"));
  reader.reqText(QStringLiteral("slug"));
  const auto name = reader.reqText(QStringLiteral("name"));
  const auto postIdsJson = reader.reqText(QStringLiteral("post_ids_json"));
  if (!reader.ok()) {
    RowRead::logRejectedRow("Category", reader);
    return std::nullopt;
  }
  Category category;
  category.name = *name;
  category.postIdsJson = *postIdsJson;
  return category;
}

QVariantMap Category::toDBRow(const QVariantMap &row, bool withUuid) {
  QStringList columns{QStringLiteral("ID"), QStringLiteral("site"), QStringLiteral("slug"), QStringLiteral("name"),
                      QStringLiteral("post_ids_json")};
  if (withUuid) columns << QStringLiteral("uuid");
  return copyColumns(row, columns);
}

QList<qint64> Category::postIds() const {
  // This is the non-throwing parse: a malformed text gives a discarded value instead of an
  // exception.
  const nlohmann::json parsed = nlohmann::json::parse(postIdsJson.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) {
    logsErr(QStringLiteral("Category.postIds: post_ids_json of \"") + name + QStringLiteral("\" is not a JSON array"));
    return {};
  }
  QList<qint64> ids;
  for (const nlohmann::json &element : parsed) {
    // An unsigned value above the qint64 maximum, such as 2^63, is skipped rather than wrapped.
    // Floats, strings and nested values match neither branch and are also left out.
    if (element.is_number_unsigned()) {
      if (element.get<quint64>() <= quint64(std::numeric_limits<qint64>::max())) ids << qint64(element.get<quint64>());
    } else if (element.is_number_integer()) {
      ids << element.get<qint64>();
    }
  }
  return ids;
}

// ---- Post ----

std::optional<Post> Post::fromMap(const QVariantMap &row, std::optional<Author> author, QList<Category> categories) {
  RowReader reader(row);
  // Every text column goes through the required read, so a null text is a fault just like a wrong
  // type.
  auto text = [&](const char *column) { return reader.reqText(QString::fromLatin1(column)); };
  const auto id = reader.reqInt(QStringLiteral("ID"));
  const auto site = text("site");
  const auto postDate = text("post_date");
  const auto postTitle = text("post_title");
  const auto postModified = text("post_modified");
  const auto postType = text("post_type");
  const auto postEstimated = reader.reqInt(QStringLiteral("post_estimated"));
  // The value is narrowed to int below, so a number outside the int range is a fault instead of a
  // silent wrap.
  if (postEstimated && (*postEstimated < std::numeric_limits<int>::min() || *postEstimated > std::numeric_limits<int>::max()))
    reader.fail(QStringLiteral("post_estimated is out of range"));
  const auto thumbnailUrl = text("thumbnail_url");
  const auto originalContentLink = text("original_content_link");
  const auto postContent = text("post_content");
  const auto postName = text("post_name");
  // Past this check every required read returned a value, so the dereferences below are valid.
  if (!reader.ok()) {
    RowRead::logRejectedRow("Post", reader);
    return std::nullopt;
  }
  Post post;
  post.id = *id;
  post.site = *site;
  post.postDate = *postDate;
  post.postTitle = *postTitle;
  post.postModified = *postModified;
  post.postType = *postType;
  post.author = std::move(author);
  post.postEstimated = int(*postEstimated);
  post.thumbnailUrl = *thumbnailUrl;
  post.originalContentLink = *originalContentLink;
  post.postContent = *postContent;
  post.postName = *postName;
  post.categories = std::move(categories);
  // has_pdf is read outside RowReader, so it never refuses the row. Absent or null gives false.
  post.hasPdf = RowRead::isIntegerOne(row.value(QStringLiteral("has_pdf")));
  return post;
}

QVariantMap Post::toDBRow(const QVariantMap &row, bool withUuid) {
  // Built once, in the map's own key order, so every insert lands at the end
  // (merges convert thousands of rows).
  static const auto sortedColumns = [](bool uuid) {
    QStringList columns;
    for (const char *column : {"ID", "site", "post_date", "post_title", "post_modified", "post_type", "post_author",
                               "post_estimated", "thumbnail_url", "original_content_link", "post_content", "post_name",
                               "has_pdf"})
      columns << QString::fromLatin1(column);
    if (uuid) columns << QStringLiteral("uuid");
    std::sort(columns.begin(), columns.end());
    return columns;
  };
  // Two static lists, one per flag value, are built on the first call.
  static const QStringList withUuidColumns = sortedColumns(true);
  static const QStringList withoutUuidColumns = sortedColumns(false);
  static const QString hasPdfColumn = QStringLiteral("has_pdf");
  QVariantMap out;
  for (const QString &column : withUuid ? withUuidColumns : withoutUuidColumns) {
    if (column == hasPdfColumn) {
      const QVariant hasPdf = row.value(hasPdfColumn);
      // A bool column is taken as it is. Any other value counts as true only when isIntegerOne
      // accepts it. The output is always 1 or 0.
      const bool isTrue = hasPdf.typeId() == QMetaType::Bool ? hasPdf.toBool() : RowRead::isIntegerOne(hasPdf);
      out.insert(out.cend(), column, isTrue ? 1 : 0);
    } else {
      out.insert(out.cend(), column, row.value(column));
    }
  }
  return out;
}

QString Post::removeHtmlTags(const QString &text) {
  QString withoutSpaces = text;
  // "&nbsp;" is removed before tags are stripped, so it leaves no gap: "a&nbsp;b" becomes "ab".
  withoutSpaces.remove(QStringLiteral("&nbsp;"));
  return replaceTagsAndLineBreaks(withoutSpaces, QStringLiteral(" "));
}

QString Post::mediaKey() const { return site + QLatin1Char('-') + postType + QLatin1Char('-') + QString::number(id); }

std::optional<QString> Post::siteURL() const {
  const QMap<QString, QString> urls = Const::SITES_URL();
  const auto it = urls.constFind(site);
  if (it == urls.constEnd()) return std::nullopt;
  return *it;
}

std::optional<ColorValue> Post::siteColor() const {
  const QMap<QString, quint32> colors = Const::SITES_COLOR();
  const auto it = colors.constFind(site);
  if (it == colors.constEnd()) return std::nullopt;
  // The alpha from the table is replaced, so every site colour shows at half opacity.
  ColorValue color = ColorValue::fromArgb(*it);
  color.a = 0.5;
  return color;
}

QString Post::siteColorHex() const {
  const std::optional<ColorValue> color = siteColor();
  // A site without a colour gives an empty text for the QML property.
  return color ? HexColor::toHex(*color) : QString();
}

bool Post::isUnknownAuthor() const {
  // A missing author is not "unknown". shouldHideAuthor handles that case separately.
  if (!author) return false;
  return author->userNicename == u"not-found" || author->userNicename == u"t9rbQ";
}

bool Post::shouldHideAuthor() const {
  // The author is hidden when absent or unknown, or when the nicename is one of those listed. The
  // last rule hides an author only on the one site whose key equals that nicename.
  if (!author || isUnknownAuthor()) return true;
  const QString &nicename = author->userNicename;
  if (nicename == u"admin" || nicename == u"t9rbQ" || nicename == u"not-found") return true;
  return site == u"quorvaldenspire" && nicename == u"quorvaldenspire";
}

bool Post::hasThumbnail() const { return thumbnailSource().has_value(); }

std::optional<QUrl> Post::loadableImageUrl(const QString &src, const QString &site) {
  QString text = src.trimmed();
  // Sources longer than kMaxImageSrcLength (8192 UTF-16 units) are refused before parsing.
  if (text.isEmpty() || text.size() > kMaxImageSrcLength) return std::nullopt;
  if (text.startsWith(QStringLiteral("//"))) {
    text.prepend(QStringLiteral("https:"));
  } else if (text.startsWith(QLatin1Char('/'))) {
    const QString origin = Const::SITES_URL().value(site);
    if (origin.isEmpty()) return std::nullopt;
    text.prepend(origin);
  }
  // Read as a browser reads an address: a blank or a stray "%" in the path
  // is encoded, not a reason to show no image.
  const QUrl url(text, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  // The scheme is lower-cased, so "HTTPS" passes. A bare "a.png" has no scheme and is refused
  // here.
  if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

std::optional<QString> Post::getReadablePostDate() const {
  return formatPostDate(postDate, QStringLiteral("MMMM d, yyyy"));
}

std::optional<QString> Post::getYearMonthPostDate() const { return formatPostDate(postDate, QStringLiteral("MMMM yyyy")); }

QString Post::getExcerpt() const {
  // Posts of type "poster" have no excerpt.
  if (postType == u"poster") return QString();
  const QString filtered = removeHtmlTags(postContent);
  // The length is measured after stripping: up to 100 units, the text is returned whole, untrimmed
  // and without "...".
  if (filtered.size() <= kExcerptLength) return filtered;
  qsizetype cut = kExcerptLength;
  // Never cut a character outside the BMP in half.
  if (filtered.at(cut - 1).isHighSurrogate()) --cut;
  // The text is trimmed before the ellipsis, so a cut after a blank gives "word..." rather than
  // "word ...".
  return filtered.left(cut).trimmed() + QStringLiteral("...");
}

QString Post::getShortUrl() const {
  // For the kBrenmoss site the original link is returned even if the site table knows its origin.
  if (site == kBrenmoss) return originalContentLink;
  const std::optional<QString> origin = siteURL();
  // A site outside the table has no short form; its own address still works.
  if (!origin) return originalContentLink;
  // For example, an origin plus id 123 gives "<origin>/id/123".
  return *origin + QStringLiteral("/id/") + QString::number(id);
}

QString Post::getTextShare() const {
  QString text = postTitle;
  // Without an author the " by " part is omitted. The link follows after one blank line.
  if (author) text += QStringLiteral(" by ") + author->displayName;
  return text + QStringLiteral("\n\n") + getShortUrl();
}

QString Post::getTextFullCopy() const {
  QString content = postContent;
  // Separators become "***" before tags are stripped. Otherwise "<sep></sep>" would be removed as
  // two tags.
  content.replace(QStringLiteral("<sep></sep>"), QStringLiteral("***"));
  // Unlike removeHtmlTags, line breaks stay line breaks here, and "&nbsp;" is not removed.
  QString text = replaceTagsAndLineBreaks(postTitle + QStringLiteral("\n\n") + content, QStringLiteral("\n"));
  // The title appears twice: at the top, and again in the footer before the author and link.
  text += QStringLiteral("\n\n") + postTitle;
  if (author) text += QStringLiteral("\nBy ") + author->displayName;
  return text + QStringLiteral("\n") + getShortUrl();
}
