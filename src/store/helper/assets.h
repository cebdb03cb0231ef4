#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Data shipped with the application, addressed by keys such as
// "assets/quran_data.json". They are looked up beside the program first
// (an installed copy), then in the source tree it was built from.
namespace Assets {

QString path(const QString &key);
// The asset's bytes, or none when it is missing or unreadable.
std::optional<QByteArray> read(const QString &key, QString *error = nullptr);

// Tests point the lookup at a folder of their own ("<root>/assets/...").
void setRootForTest(const QString &root);

} // namespace Assets
