#pragma once

#include "store/model/media/file_format.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"
#include "store/model/quran_data/surah.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// One reciter of the shipped catalogue.
struct Qari {
  Q_GADGET
  Q_PROPERTY(int id MEMBER id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString english READ english CONSTANT)
  Q_PROPERTY(int sectionId MEMBER sectionId CONSTANT)
  Q_PROPERTY(bool home MEMBER home CONSTANT)
  Q_PROPERTY(QString letter MEMBER letter CONSTANT)

public:
  int id = 0;
  QString name;
  QString relativePath; // directory in the recitation archive; may hold "/"
  int sectionId = 0;
  bool home = false;    // listed on the reciter page only when true
  QString letter;       // sort key of the reciter list
  FileFormat fileFormat = FileFormat::MP3;

  // None with the reason in error when a member is missing or of the wrong kind.
  static std::optional<Qari> fromJson(const nlohmann::ordered_json &object, QString *error = nullptr);

  // The name without apostrophes.
  QString english() const;
  MediaAlbum toMediaAlbum() const;
  // The album directory below "Quran": relativePath with "/" turned into "_".
  QString albumDirName() const;
};

struct QariSection {
  Q_GADGET
  Q_PROPERTY(int id MEMBER id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
  int id = 0;
  QString name;

  static std::optional<QariSection> fromJson(const nlohmann::ordered_json &object, QString *error = nullptr);
};

// The reciters and sections of the shipped catalogue, in the asset's order.
// Albums and items built from it are new values at every call.
class QuranData {
public:
  // Reciter id text to reciter; section key to section.
  QList<std::pair<QString, Qari>> qaris;
  QList<std::pair<QString, QariSection>> sections;

  static QuranData empty() { return {}; }
  bool isEmpty() const { return qaris.isEmpty() && sections.isEmpty(); }

  // The asset's path in the source tree.
  static QString assetPath();
  // Reads and decodes the asset; on any failure logs "Error loading
  // quran_data.json: " with the reason and gives none.
  static QCoro::Task<std::optional<QuranData>> loadFromBundle(QString path = assetPath());
  static std::optional<QuranData> loadFromFile(const QString &path);
  static std::optional<QuranData> fromJsonText(const QByteArray &text);
  // Reciters whose id is outside 0..65,535 or differs from their member name
  // are left out with a log line: no recitation id could name them.
  static std::optional<QuranData> fromJson(const nlohmann::ordered_json &object, QString *error = nullptr);

  std::optional<Qari> findQari(const QString &key) const;
  std::optional<QariSection> findSection(const QString &key) const;

  std::optional<MediaAlbum> getAlbumById(qint64 albumId) const;
  // The 114 recitations of a reciter album, surah 1 first.
  QList<MediaContent> getContentsByAlbumId(qint64 albumId) const;
  std::optional<MediaContent> getContentByQuranContentId(qint64 contentId) const;
  static QString getQariId(qint64 contentId);
};

Q_DECLARE_METATYPE(Qari)
Q_DECLARE_METATYPE(QariSection)
