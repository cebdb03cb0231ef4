#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The application's font families. Each family is registered under the
// name the app uses ("NotoSans", "HindSiliguri", ...) from a Bengali and a
// Latin face. Qt keeps one file per family and style, so the second face
// gets a family name of its own (secondFamily) and is made the family's
// substitute, which Qt tries for every character the first face lacks.
namespace Fonts {

// The article fonts, in the order the font picker lists them.
QStringList articleFamilies();
// Every family registerAll() provides: the article fonts and "Poppins".
QStringList allFamilies();
// The name the family's second face is registered under: "NotoSans Latin",
// "SolaimanLipi Latin" (their first face is the Bengali one), "Atma Bengali"...
QString secondFamily(const QString &family);
// The Material icon font's family.
QString iconFamily();

// Each registers its faces once per process (later calls only report) and
// gives the files that could not be read or registered; empty when all loaded.
// The faces the start-up page draws: NotoSans with its Latin face and
// Poppins; also every family's substitute.
QStringList registerFirstFrame();
// Every other face: SolaimanLipi, Atma, Galada, HindSiliguri and the icon
// font (after registerFirstFrame() when that has not run yet).
QStringList registerRest();
// Both.
QStringList registerAll();

// Where the build put the converted web fonts.
QString convertedFontsDir();

// The TrueType/OpenType data with every family name record (IDs 1, 4, 6, 16)
// renamed; empty when the data is not a font this can rewrite.
QByteArray renameFamily(const QByteArray &fontData, const QString &newFamily);

} // namespace Fonts
