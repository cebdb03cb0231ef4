/*
 * Computes a page's content width and the even padding left on each side of it.
 */
#include "shell/components/size.h"

#include <algorithm>

SizeGrid xSize::getSpaceGrid(double windowWidth, std::optional<ArticleCardStyle> articleCardStyle) {
  double width = std::min(windowWidth, kGridMaxWidth);
  const bool horizontal = articleCardStyle == ArticleCardStyle::horizontal;
  // At least two 320-wide columns fit.
  if (!horizontal && static_cast<long long>(windowWidth) / 320 >= 2) {
    if (windowWidth < 800)
      width = 600;
    else if (windowWidth > 800 && windowWidth < 1000)
      width = 800;
  }
  // The padding is half of what the width leaves: a window 700 wide gives 600 and 50.
  return SizeGrid{{width, (windowWidth - width) / 2}};
}

SizeSingle xSize::getSpaceSingle(double windowWidth) {
  const double width = std::min(windowWidth, kSingleMaxWidth);
  return SizeSingle{{width, (windowWidth - width) / 2}};
}

SizeGrid XSizeQml::grid(double windowWidth, bool horizontalCards) const {
  return xSize::getSpaceGrid(windowWidth, horizontalCards ? std::optional(ArticleCardStyle::horizontal)
                                                          : std::optional(ArticleCardStyle::vertical));
}
