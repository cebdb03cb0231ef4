/*
 * Keeps the surah names in one table built on first use and maps a surah number to its name, or to
 * an "Invalid Surah" text when the number falls outside the table. Surah::suraStr pads a surah
 * number to three digits, so numbers below 100 get leading zeros and the text keeps the same
 * width.
 */
#include "store/model/quran_data/surah.h"

// The function-local static is built once, on the first call, and C++ makes that first build safe
// when several threads start it at once. Returning a const reference means callers share this one
// list and never copy it. The position in the list is the surah number minus one, so the order of
// the entries is their meaning: moving or inserting a name renames every surah after it.
const QStringList &SuraData::_sura_names() {
  static const QStringList names{
      QStringLiteral("Al-Fatihah"),    QStringLiteral("Al-Baqarah"),
      QStringLiteral("Ali 'Imran"),    QStringLiteral("An-Nisa"),
      QStringLiteral("Al-Ma'idah"),    QStringLiteral("Al-An'am"),
      QStringLiteral("Al-A'raf"),      QStringLiteral("Al-Anfal"),
      QStringLiteral("At-Tawbah"),     QStringLiteral("Yunus"),
      QStringLiteral("Hud"),           QStringLiteral("Yusuf"),
      QStringLiteral("Ar-Ra'd"),       QStringLiteral("Ibrahim"),
      QStringLiteral("Al-Hijr"),       QStringLiteral("An-Nahl"),
      QStringLiteral("Al-Isra"),       QStringLiteral("Al-Kahf"),
      QStringLiteral("Maryam"),        QStringLiteral("Taha"),
      QStringLiteral("Al-Anbya"),      QStringLiteral("Al-Haj"),
      QStringLiteral("Al-Mu'minun"),   QStringLiteral("An-Nur"),
      QStringLiteral("Al-Furqan"),     QStringLiteral("Ash-Shu'ara"),
      QStringLiteral("An-Naml"),       QStringLiteral("Al-Qasas"),
      QStringLiteral("Al-'Ankabut"),   QStringLiteral("Ar-Rum"),
      QStringLiteral("Luqman"),        QStringLiteral("As-Sajdah"),
      QStringLiteral("Al-Ahzab"),      QStringLiteral("Saba"),
      QStringLiteral("Fatir"),         QStringLiteral("Ya-Sin"),
      QStringLiteral("As-Saffat"),     QStringLiteral("Sad"),
      QStringLiteral("Az-Zumar"),      QStringLiteral("Ghafir"),
      QStringLiteral("Fussilat"),      QStringLiteral("Ash-Shuraa"),
      QStringLiteral("Az-Zukhruf"),    QStringLiteral("Ad-Dukhan"),
      QStringLiteral("Al-Jathiyah"),   QStringLiteral("Al-Ahqaf"),
      QStringLiteral("Muhammad"),      QStringLiteral("Al-Fath"),
      QStringLiteral("Al-Hujurat"),    QStringLiteral("Qaf"),
      QStringLiteral("Adh-Dhariyat"),  QStringLiteral("At-Tur"),
      QStringLiteral("An-Najm"),       QStringLiteral("Al-Qamar"),
      QStringLiteral("Ar-Rahman"),     QStringLiteral("Al-Waqi'ah"),
      QStringLiteral("Al-Hadid"),      QStringLiteral("Al-Mujadila"),
      QStringLiteral("Al-Hashr"),      QStringLiteral("Al-Mumtahanah"),
      QStringLiteral("As-Saf"),        QStringLiteral("Al-Jumu'ah"),
      QStringLiteral("Al-Munafiqun"),  QStringLiteral("At-Taghabun"),
      QStringLiteral("At-Talaq"),      QStringLiteral("At-Tahrim"),
      QStringLiteral("Al-Mulk"),       QStringLiteral("Al-Qalam"),
      QStringLiteral("Al-Haqqah"),     QStringLiteral("Al-Ma'arij"),
      QStringLiteral("Nuh"),           QStringLiteral("Al-Jinn"),
      QStringLiteral("Al-Muzzammil"),  QStringLiteral("Al-Muddaththir"),
      QStringLiteral("Al-Qiyamah"),    QStringLiteral("Al-Insan"),
      QStringLiteral("Al-Mursalat"),   QStringLiteral("An-Naba"),
      QStringLiteral("An-Nazi'at"),    QStringLiteral("'Abasa"),
      QStringLiteral("At-Takwir"),     QStringLiteral("Al-Infitar"),
      QStringLiteral("Al-Mutaffifin"), QStringLiteral("Al-Inshiqaq"),
      QStringLiteral("Al-Buruj"),      QStringLiteral("At-Tariq"),
      QStringLiteral("Al-A'la"),       QStringLiteral("Al-Ghashiyah"),
      QStringLiteral("Al-Fajr"),       QStringLiteral("Al-Balad"),
      QStringLiteral("Ash-Shams"),     QStringLiteral("Al-Layl"),
      QStringLiteral("Ad-Duhaa"),      QStringLiteral("Ash-Sharh"),
      QStringLiteral("At-Tin"),        QStringLiteral("Al-'Alaq"),
      QStringLiteral("Al-Qadr"),       QStringLiteral("Al-Bayyinah"),
      QStringLiteral("Az-Zalzalah"),   QStringLiteral("Al-'Adiyat"),
      QStringLiteral("Al-Qari'ah"),    QStringLiteral("At-Takathur"),
      QStringLiteral("Al-'Asr"),       QStringLiteral("Al-Humazah"),
      QStringLiteral("Al-Fil"),        QStringLiteral("Quraysh"),
      QStringLiteral("Al-Ma'un"),      QStringLiteral("Al-Kawthar"),
      QStringLiteral("Al-Kafirun"),    QStringLiteral("An-Nasr"),
      QStringLiteral("Al-Masad"),      QStringLiteral("Al-Ikhlas"),
      QStringLiteral("Al-Falaq"),      QStringLiteral("An-Nas"),
  };
  return names;
}

QString SuraData::getSuraName(int n) {
  // The upper bound is the table's own size and not a fixed constant, so the range check and the
  // table cannot disagree. 0 and -3 give "Invalid Surah: 0" and "Invalid Surah: -3", never an
  // out-of-range read.
  if (n < 1 || n > _sura_names().size()) return QStringLiteral("Invalid Surah: ") + QString::number(n);
  // Index n - 1 because the table starts at surah 1: getSuraName(1) reads entry 0, "Al-Fatihah".
  return _sura_names().at(n - 1);
}

// The padding is chosen by magnitude: 7 takes the first branch and gives "007", 42 takes the
// second and gives "042", and 114 is returned unchanged as "114".
QString Surah::suraStr() const {
  if (number < 10) return QStringLiteral("00") + QString::number(number);
  if (number < 100) return QStringLiteral("0") + QString::number(number);
  return QString::number(number);
}
