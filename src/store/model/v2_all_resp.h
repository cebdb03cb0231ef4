#pragma once

#include "store/model/api.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

// The answer of "v2/app/all": everything changed since the last fetch. A
// record is read strictly: a missing or mistyped required key makes it
// unreadable (a record's fromJson throws std::runtime_error naming the key).
// The answer leaves such a record out and notes it in `skipped`; only an
// answer of another shape (not JSON, a top-level key missing or of another
// kind) fails whole. A record whose "deleted_at" holds a time stands for a
// deletion.

struct Post_V2AllResp {
  qint64 id = 0;
  QString uuid;
  QDateTime postDate;
  QString postTitle;
  QDateTime postModified;
  QString postType;
  qint64 postAuthor = 0;
  qint64 postEstimated = 0;
  QString thumbnailUrl;
  QString originalContentLink;
  QString postContent;
  QString postName;
  std::optional<QDateTime> deletedAt;
  bool hasPdf = false;

  static Post_V2AllResp fromJson(const nlohmann::json &json);
  QVariantMap toDBRow(const QString &site) const;
};

struct PostAuthor_V2AllResp {
  qint64 id = 0;
  QString userNicename;
  QString displayName;
  QString uuid;

  static PostAuthor_V2AllResp fromJson(const nlohmann::json &json);
  QVariantMap toDBRow(const QString &site) const;
};

struct PostCategory_V2AllResp {
  qint64 id = 0;
  QString slug;
  QString name;
  QString postIdsJson; // the JSON array as text
  QString uuid;

  static PostCategory_V2AllResp fromJson(const nlohmann::json &json);
  QVariantMap toDBRow(const QString &site) const;
};

struct MediaContent_V2AllResp {
  qint64 id = 0;
  QString title;
  QString desc;
  QString contentType;
  qint64 albumId = 0;
  QString thumbnailUrl;
  QString streamUrl;
  std::optional<QString> english;
  std::optional<QString> site;
  std::optional<qint64> postId;
  std::optional<QString> postType;
  QString fileExtension;
  qint64 duration = 0;
  qint64 size = 0;
  QString sha;
  QString status;
  QDateTime createdAt;
  QDateTime updatedAt;
  std::optional<QDateTime> deletedAt;

  static MediaContent_V2AllResp fromJson(const nlohmann::json &json);
  QVariantMap toDBRow() const;
};

struct MediaAlbum_V2AllResp {
  qint64 id = 0;
  QString title;
  QString desc;
  std::optional<QString> english;
  QString thumbnailUrl;
  QString r2BaseUrl;
  QString albumType;
  QString language;
  qint64 authorId = 0;
  QString status;
  QDateTime createdAt;
  QDateTime updatedAt;
  std::optional<QDateTime> deletedAt;

  static MediaAlbum_V2AllResp fromJson(const nlohmann::json &json);
  QVariantMap toDBRow() const;
};

struct MediaAuthor_V2AllResp {
  qint64 id = 0;
  QString name;
  QString sourceUrl;
  QString thumbnailUrl;
  QDateTime createdAt;
  QDateTime updatedAt;
  std::optional<QDateTime> deletedAt;

  static MediaAuthor_V2AllResp fromJson(const nlohmann::json &json);
  QVariantMap toDBRow() const;
};

struct V2AllResp {
  QMap<QString, QList<Post_V2AllResp>> posts;
  QMap<QString, QList<PostAuthor_V2AllResp>> postAuthors;
  QMap<QString, QList<PostCategory_V2AllResp>> postCategories;
  QList<MediaContent_V2AllResp> mediaContents;
  QList<MediaAlbum_V2AllResp> mediaAlbums;
  QList<MediaAuthor_V2AllResp> mediaAuthors;
  // One text per record left out: where it stood and why, e.g.
  // `posts.velisto[2]: "post_modified" must be an ISO-8601 date-time`.
  QStringList skipped;

  static V2AllResp fromJson(const nlohmann::json &json);
  // The error names the first key that does not fit.
  static Result<V2AllResp> fromRawJson(const QByteArray &utf8);
};

namespace V2Time {
// An ISO-8601 date-time; one with an offset comes back in UTC. None when it does not parse.
std::optional<QDateTime> parse(const QString &text);
// UTC times as date "T" time with milliseconds and "Z"; others as parsed, with milliseconds.
QString toIso(const QDateTime &time);
// The instant (ms since the epoch) of "YYYY-MM-DDTHH:MM:SS[.fff]" with "Z" or
// "+HH:MM", read without the general date-time parser (the forms of nearly
// every stored and synced time); none for any other text, which then takes
// the general path. Both give the same instant wherever this one answers.
std::optional<qint64> quickUtcMs(QStringView text);
// toIso of the UTC time at that instant.
QString utcTextOfMs(qint64 ms);
} // namespace V2Time
