#pragma once

#include <QMetaType>

// One year of the magazine site.
class MagazineYear {
  Q_GADGET
  Q_PROPERTY(int year MEMBER year)
  Q_PROPERTY(bool isActive MEMBER isActive)

public:
  int year = 0;
  bool isActive = false; // the content database holds magazine posts dated in that year

  bool operator==(const MagazineYear &) const = default;
};
