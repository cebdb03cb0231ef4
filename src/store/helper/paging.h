#pragma once

#include <QtGlobal>

// Page arithmetic shared by every paged post listing.
namespace Paging {

inline constexpr int postsPerPage = 9;

struct PageAndOffset {
  int page = 1;
  qint64 offset = 0;
  bool operator==(const PageAndOffset &) const = default;
};

// Page 0 (the shuffled page) and first-page-only both read page 1 at offset 0;
// page n reads from (n - 1) * 9. A page below 0 is read as page 1 too, so a
// bad request never reaches SQL as a negative page.
PageAndOffset getPageAndOffset(int page, bool firstPageOnly);

// 0 for an empty listing, else the total divided by 9, rounded up.
int lastPage(qint64 totalCount);

} // namespace Paging
