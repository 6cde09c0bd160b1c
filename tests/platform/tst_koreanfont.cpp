#include "KoreanFont.h"

#include <QProcess>
#include <QTest>

#include <cstdio>

// Run once with the system's fonts and once with a font configuration that
// has none: either way the program's answer must be fontconfig's own.
class TestKoreanFont : public QObject
{
    Q_OBJECT

private slots:
    void answerIsFontconfigs();
};

void TestKoreanFont::answerIsFontconfigs()
{
    QProcess list;
    list.start("fc-list", {":lang=ko", "family"});
    QVERIFY2(list.waitForFinished(60000), "fc-list did not run");
    QCOMPARE(list.exitCode(), 0);
    const bool fontconfigHasOne = !list.readAllStandardOutput().trimmed().isEmpty();
    qInfo("fontconfig lists %s font with Korean letters", fontconfigHasOne ? "a" : "no");

    std::FILE* err = std::tmpfile();
    QVERIFY(err);
    QCOMPARE(SayWhenNoKoreanFont(err), fontconfigHasOne);
    std::rewind(err);
    char line[512] = {};
    const bool said = std::fgets(line, sizeof line, err) != nullptr;
    std::fclose(err);
    QCOMPARE(said, !fontconfigHasOne);
    if (said)
        QVERIFY2(QByteArray(line).startsWith("gavelstrand: no font with Korean letters is "
                                             "installed;") &&
                     QByteArray(line).endsWith("fonts-nanum)\n"),
                 line);
}

QTEST_MAIN(TestKoreanFont)
#include "tst_koreanfont.moc"
