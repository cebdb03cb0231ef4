#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

struct MediaContent;
struct Qari;

// One surah of the Quran; a recitation carries the one it recites.
struct Surah {
  Q_GADGET
  Q_PROPERTY(int number MEMBER number CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString suraStr READ suraStr CONSTANT)

public:
  int number = 0;
  QString name;

  // Three digits: "001", "010", "114".
  QString suraStr() const;
  MediaContent toMediaContent(const Qari &qari) const;

  bool operator==(const Surah &) const = default;
};

// The fixed list of surah names. They are part of the recitation file names,
// so they bind letter for letter, apostrophes included.
struct SuraData {
  static const QStringList &_sura_names();
  // "Invalid Surah: " + n outside 1..114.
  static QString getSuraName(int n);
};

Q_DECLARE_METATYPE(Surah)
