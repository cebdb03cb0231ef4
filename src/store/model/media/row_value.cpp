/*
 * Implements RowReader's typed column reads, ISO-8601 time parsing and writing, and small helpers
 * that build column maps for writes. Each read looks the key up, treats an invalid or null
 * QVariant as absent, and checks the stored type. On a mismatch it calls fail and returns none, so
 * a caller can read every column first and then test ok() once. The time reads sit on the text
 * reads, so a time column is checked as text before it is parsed.
 */
#include "store/model/media/row_value.h"

bool RowReader::isAbsent(const QVariant &value) { return !value.isValid() || value.isNull(); }

bool RowReader::isInteger(const QVariant &value) {
  // Only integer metatypes count. A double such as 3.0 or the text "3" is rejected, not converted.
  switch (value.metaType().id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
    return true;
  default:
    return false;
  }
}

// The check is strict: a QByteArray column is not text, even if it holds readable bytes.
bool RowReader::isText(const QVariant &value) { return value.metaType().id() == QMetaType::QString; }

std::optional<qint64> RowReader::reqInt(const QString &key) {
  const QVariant v = m_row.value(key);
  if (isAbsent(v)) {
    fail(key + QStringLiteral(" missing"));
    return std::nullopt;
  }
  if (!isInteger(v)) {
    fail(key + QStringLiteral(" is not an integer"));
    return std::nullopt;
  }
  return v.toLongLong();
}

std::optional<qint64> RowReader::optInt(const QString &key) {
  const QVariant v = m_row.value(key);
  if (isAbsent(v)) return std::nullopt;
  if (!isInteger(v)) {
    fail(key + QStringLiteral(" is not an integer"));
    return std::nullopt;
  }
  return v.toLongLong();
}

std::optional<QString> RowReader::reqText(const QString &key) {
  const QVariant v = m_row.value(key);
  if (isAbsent(v)) {
    fail(key + QStringLiteral(" missing"));
    return std::nullopt;
  }
  if (!isText(v)) {
    fail(key + QStringLiteral(" is not a text"));
    return std::nullopt;
  }
  return v.toString();
}

std::optional<QString> RowReader::optText(const QString &key) {
  const QVariant v = m_row.value(key);
  if (isAbsent(v)) return std::nullopt;
  if (!isText(v)) {
    fail(key + QStringLiteral(" is not a text"));
    return std::nullopt;
  }
  return v.toString();
}

std::optional<QDateTime> RowReader::reqTime(const QString &key) {
  const auto text = reqText(key);
  if (!text) return std::nullopt;
  auto time = IsoTime::parse(*text);
  // A present text that does not parse is a fault, and the empty result is still returned.
  if (!time) fail(key + QStringLiteral(" is not a time: ") + *text);
  return time;
}

std::optional<QDateTime> RowReader::optTime(const QString &key) {
  const auto text = optText(key);
  if (!text) return std::nullopt;
  auto time = IsoTime::parse(*text);
  if (!time) fail(key + QStringLiteral(" is not a time: ") + *text);
  return time;
}

// Type faults from reqText are still recorded here. Only a failed parse is silent.
std::optional<QDateTime> RowReader::lenientTime(const QString &key) {
  const auto text = reqText(key);
  if (!text) return std::nullopt;
  return IsoTime::parse(*text);
}

std::optional<QDateTime> RowReader::lenientOptTime(const QString &key) {
  const auto text = optText(key);
  if (!text) return std::nullopt;
  return IsoTime::parse(*text);
}

std::optional<QDateTime> IsoTime::parse(const QString &text) {
  const QString trimmed = text.trimmed();
  // Texts shorter than a full "yyyy-MM-dd" date are refused before Qt tries them.
  if (trimmed.size() < 10) return std::nullopt;
  QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  // A text such as "2025-12-26 10:00:00" fails as ISO. The blank at index 10 is replaced by "T",
  // giving "2025-12-26T10:00:00", and the text is parsed again.
  if (!time.isValid() && trimmed.size() > 10 && trimmed.at(10) == QLatin1Char(' ')) {
    QString withT = trimmed;
    withT[10] = QLatin1Char('T');
    time = QDateTime::fromString(withT, Qt::ISODateWithMs);
  }
  if (!time.isValid()) return std::nullopt;
  return time;
}

QString IsoTime::toLocalText(const QDateTime &time) {
  // The output has no offset, so parse reads it back as local time. A UTC value keeps its instant
  // because it is converted to local time first.
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QVariant IsoTime::toColumn(const std::optional<QDateTime> &time) {
  // An invalid QDateTime is written as null, the same as an absent time.
  if (!time || !time->isValid()) return QVariant();
  return toLocalText(*time);
}

QVariant optionalColumn(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

QVariant optionalColumn(const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); }

QVariantMap copyColumns(const QVariantMap &row, const QStringList &columns) {
  QVariantMap copy;
  // A column missing from the row is inserted as an invalid QVariant, which is null when written.
  for (const QString &column : columns)
    copy.insert(column, row.value(column));
  return copy;
}
