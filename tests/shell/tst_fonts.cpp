// The faces registered in two steps: what the start-up page draws before its
// first frame, everything else after it. A process of its own, so nothing has
// registered a face before the first step.
#include "test_env.h"

#include "shell/helper/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

class TestFonts : public QObject {
  Q_OBJECT

  static bool has(const QString &family) { return QFontDatabase::families().contains(family); }

private slots:
  void firstStepThenTheRest_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("forTheFirstFrame");
    QTest::newRow("NotoSans") << QStringLiteral("NotoSans") << true;
    QTest::newRow("NotoSans Latin") << Fonts::secondFamily(QStringLiteral("NotoSans")) << true;
    QTest::newRow("Poppins") << QStringLiteral("Poppins") << true;
    for (const char *family : {"SolaimanLipi", "Atma", "Galada", "HindSiliguri"}) {
      const QString name = QString::fromLatin1(family);
      QTest::newRow(family) << name << false;
      QTest::newRow(qPrintable(Fonts::secondFamily(name))) << Fonts::secondFamily(name) << false;
    }
  }

  void firstStepThenTheRest() {
    QFETCH(QString, family);
    QFETCH(bool, forTheFirstFrame);
    QVERIFY2(Fonts::registerFirstFrame().isEmpty(), qPrintable(Fonts::registerFirstFrame().join(u'\n')));
    QCOMPARE(has(family), forTheFirstFrame);
  }

  void restAddsTheOthersOnce() {
    QVERIFY(Fonts::registerFirstFrame().isEmpty());
    // The start-up page's Bengali comes from NotoSans already.
    QCOMPARE(QFont::substitute(QStringLiteral("Poppins")).toLower(), QStringLiteral("notosans"));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Poppins"))).family(), QStringLiteral("Poppins"));

    QVERIFY2(Fonts::registerRest().isEmpty(), qPrintable(Fonts::registerRest().join(u'\n')));
    const QStringList families = QFontDatabase::families();
    for (const QString &family : Fonts::allFamilies()) {
      QVERIFY2(families.contains(family), qPrintable(family));
      QVERIFY2(families.contains(Fonts::secondFamily(family)) || family == u"Poppins", qPrintable(family));
      QCOMPARE(QFontInfo(QFont(family)).family(), family);
    }
    QVERIFY(families.contains(Fonts::iconFamily()));

    // registerAll() after both steps only reports.
    QVERIFY(Fonts::registerAll().isEmpty());
  }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
