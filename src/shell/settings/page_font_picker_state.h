/*
 * Declares the QML-facing font picker state. Every readable property notifies through the single
 * changed signal, except the font list and body URL, which are constant. The invokable setters
 * forward to the theme.
 */
#pragma once

#include "store/model/post.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

// The font picker: the article font, size, line height, text brightness,
// justification, and a random post as the preview.
class PageFontPickerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasSamplePost READ hasSamplePost NOTIFY changed)
  Q_PROPERTY(QVariant samplePost READ samplePostValue NOTIFY changed)
  Q_PROPERTY(QString sampleTitle READ sampleTitle NOTIFY changed)
  Q_PROPERTY(QStringList fonts READ fonts CONSTANT)
  Q_PROPERTY(QUrl postBodyUrl READ postBodyUrl CONSTANT)
  Q_PROPERTY(QString fontSizeText READ fontSizeText NOTIFY changed)
  Q_PROPERTY(QString lineHeightText READ lineHeightText NOTIFY changed)
  Q_PROPERTY(QString textAlphaText READ textAlphaText NOTIFY changed)

public:
  // These are the bounds the setters clamp to, after any rounding.
  static constexpr double kMinFontSize = 12, kMaxFontSize = 30;
  static constexpr double kMinLineHeight = 1.2, kMaxLineHeight = 3;
  static constexpr double kMinAlpha = 50, kMaxAlpha = 255;

  explicit PageFontPickerState(QObject *parent = nullptr);

  static QStringList fonts();
  static QUrl postBodyUrl();
  Q_INVOKABLE static QString displayName(const QString &fontKey);
  static QString fontSizeLabel(double size);
  static QString lineHeightLabel(double factor);
  static QString alphaLabel(double alpha);

  // Fetches the preview post; an empty result leaves hasSamplePost false.
  std::function<QCoro::Task<std::optional<Post>>()> randomPost;

  bool hasSamplePost() const { return m_samplePost.has_value(); }
  // Until a post has loaded, samplePost is an empty QVariant and sampleTitle an empty string.
  QVariant samplePostValue() const { return m_samplePost ? QVariant::fromValue(*m_samplePost) : QVariant(); }
  QString sampleTitle() const { return m_samplePost ? m_samplePost->postTitle : QString(); }
  QString fontSizeText() const;
  QString lineHeightText() const;
  QString textAlphaText() const;

  Q_INVOKABLE void build();
  Q_INVOKABLE void chooseFont(const QString &key);
  Q_INVOKABLE void setFontSize(double size);
  Q_INVOKABLE void setLineHeight(double factor);
  Q_INVOKABLE void setTextAlpha(double alpha);
  Q_INVOKABLE void setJustify(bool on);

  // build calls this only while there is no post and no earlier finished load; a call made during
  // a running fetch returns at once.
  QCoro::Task<> _load();

signals:
  void changed();

private:
  std::optional<Post> m_samplePost;
  // m_loading blocks overlapping loads. m_loadedOnce is set after the first finished load and
  // stops build from loading again.
  bool m_loading = false;
  bool m_loadedOnce = false;
};
