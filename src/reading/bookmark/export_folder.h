#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

// The text in which folders travel between installations: a compact JSON
// array of {"name", "color_hex", "items": [{"site", "post_id"}]}, keys in
// that order. The older form had bare main-site post IDs as items.

class ExportFolderItem {
public:
  // The retired key "kexo" is the main site's old name: it never leaves or
  // enters the store.
  ExportFolderItem(qint64 postId, const QString &site);

  QString site;
  qint64 postId = 0;

  nlohmann::ordered_json toJson() const;
  bool operator==(const ExportFolderItem &) const = default;
};

class ExportFolder {
public:
  QString name;
  QString colorHex;
  QList<ExportFolderItem> items;

  nlohmann::ordered_json toJson() const;
  bool operator==(const ExportFolder &) const = default;
};

class OldExportFolder {
public:
  QString name;
  QString colorHex;
  QList<qint64> items;
};

namespace ExportText {

// Why a text was not read. A wrong shape lets the reader try the older form;
// a refused value (a colour, a name, a site) is the answer for both forms and
// carries the message the user sees.
struct Refusal {
  QString detail;                 // for the log
  std::optional<QString> message; // set for a refused value
};

// Larger texts are refused before parsing (a real export of thousands of
// posts stays far below).
inline constexpr qsizetype kMaxBytes = 1024 * 1024;
// Deeper nesting than the format's own is refused before parsing.
inline constexpr int kMaxDepth = 8;

// A colour text as the export writes it: "#" (optional) and 6 or 8 hex
// digits. Shorter forms ("#fff") and longer ones would read as some other
// colour, so the import refuses them.
bool isColorText(const QString &text);

// The folders as one compact JSON text.
QString encode(const QList<ExportFolder> &folders);

// The folders of a text in the current form, or why it is not one. Every
// colour text must be a colour (isColorText), every name a valid folder name
// (FolderName::check). Items of unknown sites are kept: the import leaves
// them out and counts them with the posts this device does not have.
std::variant<QList<ExportFolder>, Refusal> decodeCurrent(const QByteArray &utf8);
// The same for the older form, its items turned into main-site items.
std::variant<QList<ExportFolder>, Refusal> decodeOld(const QByteArray &utf8);

} // namespace ExportText
