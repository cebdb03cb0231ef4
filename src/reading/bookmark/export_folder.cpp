/*
 * Turns bookmark folders into the compact JSON export text and reads such text back, in both the
 * current form and the older one. Each decoder first calls parse, which refuses oversize text and
 * deep nesting before nlohmann parses, then requires a top-level array. For each folder,
 * readFolderHead checks the name, colour and items array before the items themselves are read.
 * Errors come back as a Refusal in the result variant: shape() marks a wrong structure with no
 * user message, refused() a rejected value with one. The old form's bare IDs are turned into
 * main-site items.
 */
#include "reading/bookmark/export_folder.h"

#include "store/constants/const.h"
#include "reading/bookmark/folder.h"
#include "store/helper/extensions.h"

#include <limits>
#include <string>

using ojson = nlohmann::ordered_json;

// Maps the site key "kexo" to Const::MAIN_SITE on construction, so export and import only see the
// current name.
ExportFolderItem::ExportFolderItem(qint64 postId, const QString &site)
    : site(site == QStringLiteral("kexo") ? Const::MAIN_SITE : site), postId(postId) {}

// ordered_json keeps insertion order, so keys are written as site, then post_id.
ojson ExportFolderItem::toJson() const {
  ojson j = ojson::object();
  j["site"] = site.toStdString();
  j["post_id"] = postId;
  return j;
}

ojson ExportFolder::toJson() const {
  ojson list = ojson::array();
  for (const ExportFolderItem &item : items) list.push_back(item.toJson());
  ojson j = ojson::object();
  j["name"] = name.toStdString();
  j["color_hex"] = colorHex.toStdString();
  j["items"] = std::move(list);
  return j;
}

namespace {

using ExportText::Refusal;
using Decoded = std::variant<QList<ExportFolder>, Refusal>;

// shape gives a refusal with no message, which lets the reader try the older form; refused carries
// the message shown to the user.
Refusal shape(QString detail) { return Refusal{std::move(detail), std::nullopt}; }
Refusal refused(QString detail, QString message) { return Refusal{std::move(detail), std::move(message)}; }

// The deepest bracket nesting outside strings, stopping once past the limit.
int nestingDepth(const QByteArray &utf8) {
  // Brackets inside strings do not count, and an escaped quote does not end a string. Example:
  // [{"a":"[["}] reaches depth 2, not 4. The loop stops once depth passes kMaxDepth, so a long run
  // of brackets is not scanned to its end.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : utf8) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > ExportText::kMaxDepth) break;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

std::optional<Refusal> parse(const QByteArray &utf8, ojson &out) {
  // The size is checked here as well, on the UTF-8 bytes; this refusal carries a message, so it is
  // final for both forms.
  if (utf8.size() > ExportText::kMaxBytes)
    return refused(QStringLiteral("text of %1 bytes is larger than %2").arg(utf8.size()).arg(ExportText::kMaxBytes),
                   QStringLiteral("Error importing, the text is too large!"));
  // Depth is checked before parsing, so input nested too deeply is refused without being parsed.
  if (nestingDepth(utf8) > ExportText::kMaxDepth) return shape(QStringLiteral("nested too deeply"));
  try {
    out = ojson::parse(utf8.constBegin(), utf8.constEnd());
  } catch (const std::exception &e) {
    // Any parse exception becomes a shape refusal with the library's text as its detail.
    return shape(QString::fromUtf8(e.what()));
  }
  if (!out.is_array()) return shape(QStringLiteral("not a JSON array"));
  return std::nullopt;
}

// Callers check is_string first, since get<std::string> throws on other JSON types.
QString text(const ojson &value) { return QString::fromStdString(value.get<std::string>()); }

std::optional<qint64> integer(const ojson &value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The parts both forms share: an object with a string name and a readable
// colour, and an items array. Gives the error, or none.
std::optional<Refusal> readFolderHead(const ojson &object, qsizetype index, ExportFolder &folder) {
  // Checks run in order and the first failure is returned; every structure check comes before the
  // name and colour values, so a wrong shape is never reported as a refused value.
  const QString at = QStringLiteral("folder %1: ").arg(index);
  if (!object.is_object()) return shape(at + QStringLiteral("not an object"));
  const auto name = object.find("name");
  if (name == object.end() || !name->is_string()) return shape(at + QStringLiteral("\"name\" is not a string"));
  const auto color = object.find("color_hex");
  if (color == object.end() || !color->is_string())
    return shape(at + QStringLiteral("\"color_hex\" is not a string"));
  const auto items = object.find("items");
  if (items == object.end() || !items->is_array()) return shape(at + QStringLiteral("\"items\" is not an array"));
  folder.name = text(*name);
  folder.colorHex = text(*color);
  if (const std::optional<FolderName::Problem> problem = FolderName::check(folder.name))
    return refused(at + QStringLiteral("refused name"), FolderName::importMessage(*problem));
  // Only the first 40 characters of the colour text go into the user's message, which keeps it
  // short.
  if (!ExportText::isColorText(folder.colorHex))
    return refused(at + QStringLiteral("\"color_hex\" is not a colour: ") + folder.colorHex,
                   QStringLiteral("Error importing, \"%1\" is not a folder colour!").arg(folder.colorHex.left(40)));
  return std::nullopt;
}

} // namespace

bool ExportText::isColorText(const QString &text) {
  // The digits are tested by hand before HexColor::fromHex is asked, so a three- or four-digit
  // form is refused whatever fromHex makes of it. Example: "#1a2b3c" has 6 digits and passes;
  // "#fff" fails the length test.
  const QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
  if (hex.size() != 6 && hex.size() != 8) return false;
  for (QChar ch : hex) {
    const char16_t u = ch.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) return false;
  }
  return HexColor::fromHex(text).has_value();
}

// dump(-1) writes no whitespace, and ensure_ascii set to false keeps non-ASCII names as UTF-8
// text.
QString ExportText::encode(const QList<ExportFolder> &folders) {
  ojson list = ojson::array();
  for (const ExportFolder &folder : folders) list.push_back(folder.toJson());
  // A name that held a lone surrogate becomes U+FFFD rather than failing the export.
  return QString::fromStdString(list.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

// Returns at the first bad folder or item, so a text that is only partly valid imports nothing.
Decoded ExportText::decodeCurrent(const QByteArray &utf8) {
  ojson root;
  if (const auto error = parse(utf8, root)) return *error;
  QList<ExportFolder> folders;
  folders.reserve(qsizetype(root.size()));
  for (std::size_t i = 0; i < root.size(); ++i) {
    ExportFolder folder;
    if (const auto error = readFolderHead(root[i], qsizetype(i), folder)) return *error;
    // readFolderHead has already checked that items exists and is an array, so this lookup finds
    // it.
    const ojson &items = root[i]["items"];
    for (std::size_t k = 0; k < items.size(); ++k) {
      const ojson &item = items[k];
      const QString at = QStringLiteral("folder %1, item %2: ").arg(i).arg(k);
      if (!item.is_object()) return shape(at + QStringLiteral("not an object"));
      const auto site = item.find("site");
      if (site == item.end() || !site->is_string()) return shape(at + QStringLiteral("\"site\" is not a string"));
      const auto postId = item.find("post_id");
      // A missing post_id and a non-integer one give the same error.
      const std::optional<qint64> id = postId == item.end() ? std::nullopt : integer(*postId);
      if (!id) return shape(at + QStringLiteral("\"post_id\" is not an integer"));
      // A site this version does not know is kept here and left out when
      // the posts are looked up, like a post this device does not have.
      folder.items.append(ExportFolderItem(*id, text(*site)));
    }
    folders.append(std::move(folder));
  }
  return folders;
}

// The items are bare integers; each becomes a main-site item once every folder has been read.
Decoded ExportText::decodeOld(const QByteArray &utf8) {
  ojson root;
  if (const auto error = parse(utf8, root)) return *error;
  QList<OldExportFolder> old;
  for (std::size_t i = 0; i < root.size(); ++i) {
    ExportFolder head;
    if (const auto error = readFolderHead(root[i], qsizetype(i), head)) return *error;
    OldExportFolder folder{head.name, head.colorHex, {}};
    const ojson &items = root[i]["items"];
    for (std::size_t k = 0; k < items.size(); ++k) {
      // Only JSON integers pass; a string ID such as "42" is refused.
      const std::optional<qint64> id = integer(items[k]);
      if (!id) return shape(QStringLiteral("folder %1, item %2: not an integer").arg(i).arg(k));
      folder.items.append(*id);
    }
    old.append(std::move(folder));
  }
  QList<ExportFolder> folders;
  folders.reserve(old.size());
  for (const OldExportFolder &o : std::as_const(old)) {
    ExportFolder folder{o.name, o.colorHex, {}};
    for (qint64 id : o.items) folder.items.append(ExportFolderItem(id, Const::MAIN_SITE));
    folders.append(std::move(folder));
  }
  return folders;
}
