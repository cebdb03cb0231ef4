/*
 * Page-to-offset and count-to-page arithmetic for listings.
 */
#include "store/helper/paging.h"

namespace Paging {

PageAndOffset getPageAndOffset(int page, bool firstPageOnly) {
  if (firstPageOnly || page < 1) return {1, 0};
  return {page, qint64(page - 1) * postsPerPage};
}

int lastPage(qint64 totalCount) {
  if (totalCount < 1) return 0;
  // Rounds up: 10 posts give (10 + 8) / 9 = 2 pages.
  return int((totalCount + postsPerPage - 1) / postsPerPage);
}

} // namespace Paging
