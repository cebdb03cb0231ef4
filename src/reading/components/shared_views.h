#pragma once

#include "shell/components/key_scroll.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>

// One piece of a highlighted text: either plain or a query occurrence.
class HighlightRun {
  Q_GADGET
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(bool highlighted MEMBER highlighted CONSTANT)
public:
  QString text;
  bool highlighted = false;
  friend bool operator==(const HighlightRun &, const HighlightRun &) = default;
};

// The three colours of one kind of alert box.
class AlertColor {
  Q_GADGET
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor text MEMBER text CONSTANT)
  Q_PROPERTY(QColor border MEMBER border CONSTANT)
public:
  QColor background;
  QColor text;
  QColor border;
  friend bool operator==(const AlertColor &, const AlertColor &) = default;
};

// The alert box's tables. QML names the kinds by text ("info", "success",
// "warning", "danger"), since QML enum values must start upper-case.
class xAlert : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(XAlertStyle)
  QML_SINGLETON
public:
  enum class AlertType { info, success, warning, danger };
  Q_ENUM(AlertType)

  explicit xAlert(QObject *parent = nullptr);

  QMap<AlertType, AlertColor> colors;
  QMap<AlertType, QString> icons; // Material icon names

  // An unknown name is an info box.
  static AlertType typeFromName(const QString &name);
  Q_INVOKABLE AlertColor colorOf(const QString &typeName) const;
  Q_INVOKABLE QString iconOf(const QString &typeName) const;
};
using AlertType = xAlert::AlertType;

// The rules of the small views every screen shares.
class SharedViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString urlLabel READ urlLabel CONSTANT)
  Q_PROPERTY(QString playlistUrlHint READ playlistUrlHint CONSTANT)
  Q_PROPERTY(QUrl placeholderImageSource READ placeholderImageSource CONSTANT)
  Q_PROPERTY(QString readLabel READ readLabel CONSTANT)
public:
  static constexpr double kLightBorderWidth = 1;
  static constexpr double kDarkBorderWidth = 0.5;
  static constexpr double kCardTileMargin = 4;
  static inline const QString kPlaceholderAsset = QStringLiteral("assets/images/placeholder.png");

  explicit SharedViews(QObject *parent = nullptr) : QObject(parent) {}

  // The runs of a text with every non-overlapping occurrence of the query
  // highlighted. Cuts always fall on the unchanged text's own boundaries,
  // even where lower-casing changes the length.
  static QList<HighlightRun> highlightRuns(const QString &text, const QString &query, bool ignoreCase);
  Q_INVOKABLE static QVariantList runs(const QString &text, const QString &query, bool ignoreCase);
  // The runs as Qt rich text: occurrences in black on the highlight colour.
  Q_INVOKABLE static QString highlightedRichText(const QString &text, const QString &query, bool ignoreCase,
                                                 const QColor &highlightColor);
  // Whether the view needs rich text at all (an empty text or query is plain).
  Q_INVOKABLE static bool hasHighlight(const QString &text, const QString &query);

  // AppInk draws a border only with a colour; an unset width follows the palette.
  Q_INVOKABLE static double appInkBorderWidth(const QVariant &borderColor, const QVariant &borderWidth, bool isDark);

  // The site pill: the title from the table, else the key itself.
  Q_INVOKABLE static QString siteTitle(const QString &siteKey);
  // The site's colour; grey for a key outside the table.
  Q_INVOKABLE static QColor siteColor(const QString &siteKey);

  // Top and bottom margin of a card row.
  Q_INVOKABLE static double cardTileVerticalMargin(double zoomRatio) { return kCardTileMargin * zoomRatio; }

  static QString urlLabel() { return QStringLiteral("URL"); }
  static QString readLabel() { return QStringLiteral("Read"); }
  // An example playlist address of the video service.
  static QString playlistUrlHint();
  // A playlist page address: http(s), path "/playlist" and a non-empty `list`.
  Q_INVOKABLE static bool isPlaylistUrl(const QString &text);

  // Where a key moves a scrolling list or page: arrows by kScrollStep,
  // Page Up/Down by nine tenths of the view, Home and End to the ends; the
  // result stays inside the content. NaN for a key that does not scroll
  // (and for any key held with Alt or Control), so the view lets it pass.
  static constexpr double kScrollStep = KeyScrollRules::kLine;
  Q_INVOKABLE static double scrollTarget(int key, int modifiers, double contentY, double originY,
                                         double contentHeight, double viewHeight);

  // The shipped placeholder image, or an empty URL when it is missing (the
  // view then shows a plain placeholder-coloured box instead of a warning).
  static QUrl placeholderImageSource();
};
