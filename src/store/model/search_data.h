#pragma once

#include "store/model/archive.h"

#include <QMetaType>

// One page of a search of one site's posts.
class SearchData {
  Q_GADGET
  Q_PROPERTY(Archive archive READ archiveValue)

public:
  Archive archive; // kind ArchivePage::search

  Archive archiveValue() const { return archive; }
};
