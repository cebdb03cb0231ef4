#pragma once

#include "shell/constants/enum.h"

#include <QMarginsF>
#include <QObject>
#include <QQmlEngine>

#include <optional>

// A page's content width and the space left on each side of it.
class ContentSize {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(double width MEMBER width CONSTANT)
  Q_PROPERTY(double sidePadding MEMBER sidePadding CONSTANT)
public:
  double width = 0;
  double sidePadding = 0;
  friend bool operator==(const ContentSize &, const ContentSize &) = default;
};

// The content size of a grid page.
class SizeGrid : public ContentSize {
  Q_GADGET
  QML_VALUE_TYPE(sizeGrid)
public:
  // Left and right the side padding, top and bottom 0.
  Q_INVOKABLE QMarginsF LRPadding() const { return QMarginsF(sidePadding, 0, sidePadding, 0); }
  friend bool operator==(const SizeGrid &, const SizeGrid &) = default;
};

// The content size of a single-column page.
class SizeSingle : public ContentSize {
  Q_GADGET
  QML_VALUE_TYPE(sizeSingle)
public:
  friend bool operator==(const SizeSingle &, const SizeSingle &) = default;
};

namespace xSize {
inline constexpr double kGridMaxWidth = 1000;
inline constexpr double kSingleMaxWidth = 550;

// Capped at 1000; unless the cards are horizontal, windows 640 to 800 wide
// get 600 and windows between 800 and 1000 get 800. A missing style counts
// as not horizontal.
SizeGrid getSpaceGrid(double windowWidth, std::optional<ArticleCardStyle> articleCardStyle = std::nullopt);
SizeSingle getSpaceSingle(double windowWidth);
} // namespace xSize

// xSize for QML: pages bind their content width to these.
class XSizeQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(XSize)
  QML_SINGLETON
public:
  explicit XSizeQml(QObject *parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE SizeGrid grid(double windowWidth, bool horizontalCards) const;
  Q_INVOKABLE SizeSingle single(double windowWidth) const { return xSize::getSpaceSingle(windowWidth); }
};
