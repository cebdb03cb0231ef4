#pragma once

#include "shell/model/nav_item.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <optional>

// A site's PDF settings: checked when a description is read, kept nowhere.
class PdfGeneration {
public:
  QStringList postTypes;
  QMap<QString, QString> postTypeNames;

  // "post_types" optional strings, "post_type_names" a required object of strings.
  static std::optional<PdfGeneration> fromJSON(const nlohmann::ordered_json &json, QString *error = nullptr);
};

// The display part of a site's description.
class Frontend {
  Q_GADGET
  QML_VALUE_TYPE(frontend)
  Q_PROPERTY(QString host MEMBER host)
  Q_PROPERTY(QString logoURL MEMBER logoURL)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString desc MEMBER desc)
  Q_PROPERTY(QStringList pages MEMBER pages)
  Q_PROPERTY(QVariantMap postTypeNames READ postTypeNamesMap)
  Q_PROPERTY(QStringList showPostEstTime MEMBER showPostEstTime)
  Q_PROPERTY(QVariantList navItems READ navItemsList)
public:
  QString host; // without scheme: "velisto.example"
  QString logoURL;
  QString title;
  QString desc;
  QStringList pages;
  QMap<QString, QString> postTypeNames;
  QStringList showPostEstTime;
  QList<NavItem> navItems; // the top-level "/contact" entry is left out

  static std::optional<Frontend> fromJSON(const nlohmann::ordered_json &json, QString *error = nullptr);

  QVariantMap postTypeNamesMap() const;
  QVariantList navItemsList() const;

  friend bool operator==(const Frontend &a, const Frontend &b) = default;
};

// One site's description, from the asset "assets/wp_sites/<site key>.json".
class SiteData {
  Q_GADGET
  QML_VALUE_TYPE(siteData)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QStringList postTypes MEMBER postTypes)
  Q_PROPERTY(Frontend frontend MEMBER frontend)
  Q_PROPERTY(bool downloaded MEMBER downloaded)
  Q_PROPERTY(QString title READ title)
public:
  QString name; // the site key
  QStringList postTypes;
  Frontend frontend;
  bool downloaded = false; // the site switching page sets it

  // A required key missing or of another type, or a list holding anything
  // but texts, gives none with the reason in error.
  static std::optional<SiteData> fromJSON(const nlohmann::ordered_json &json, QString *error = nullptr);
  // The asset's description; none (logged "error loading site data: ...")
  // on any failure.
  static std::optional<SiteData> readFromBundle(const QString &siteKey, QString *error = nullptr);
  static QCoro::Task<std::optional<SiteData>> loadFromBundle(QString siteKey);

  // Null or missing: empty; an array of texts: those texts; else none.
  static std::optional<QStringList> parseStringList(const nlohmann::ordered_json &value);

  // The site's name: frontend.title before its first " - ".
  QString title() const;

  friend bool operator==(const SiteData &a, const SiteData &b) = default;
};
