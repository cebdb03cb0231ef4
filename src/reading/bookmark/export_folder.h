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

// Larger texts are refused before parsing (a real export of thousands of
// posts stays far below).
inline constexpr qsizetype kMaxBytes = 1024 * 1024;
// Deeper nesting than the format's own is refused before parsing.
inline constexpr int kMaxDepth = 8;

// The folders as one compact JSON text.
QString encode(const QList<ExportFolder> &folders);

// The folders of a text in the current form, or why it is not one. Every
// colour text must read as a colour.
std::variant<QList<ExportFolder>, QString> decodeCurrent(const QByteArray &utf8);
// The same for the older form, its items turned into main-site items.
std::variant<QList<ExportFolder>, QString> decodeOld(const QByteArray &utf8);

} // namespace ExportText
