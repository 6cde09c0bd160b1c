#include "TrayIcon.h"

#include <QTest>

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void tipCut_data();
    void tipCut();
    void createNeedsOwnerAndTray();
    void notAddedIconDoesNothing();
};

void TestTrayIcon::tipCut_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QByteArray>("expected");

    const QString ascii63(63, QLatin1Char('a'));
    QTest::newRow("short") << "Gavelstrand" << QByteArray("Gavelstrand");
    QTest::newRow("exactly 63 bytes") << ascii63 << ascii63.toUtf8();
    QTest::newRow("64 bytes") << ascii63 + "b" << ascii63.toUtf8();
    // 21 Hangul syllables are 63 bytes; a 22nd must not be split in half.
    const QString hangul21 = QString(21, QChar(0xAC00));
    QTest::newRow("21 syllables") << hangul21 << hangul21.toUtf8();
    QTest::newRow("22 syllables") << hangul21 + QChar(0xAC00) << hangul21.toUtf8();
    QTest::newRow("split at 62") << QString(62, 'a') + QChar(0xAC00) << QByteArray(62, 'a');
}

void TestTrayIcon::tipCut()
{
    QFETCH(QString, tip);
    QFETCH(QByteArray, expected);
    const QByteArray cut = CutTipText(tip);
    QCOMPARE(cut, expected);
    QVERIFY(cut.size() <= TRAY_TIP_MAX_BYTES);
    QCOMPARE(QString::fromUtf8(cut).toUtf8(), cut); // whole characters only
}

void TestTrayIcon::createNeedsOwnerAndTray()
{
    CTrayIcon icon;
    CTrayIcon::SetTrayAvailableProbe([] { return true; });
    QVERIFY(!icon.Create(nullptr, 1034, "Gavelstrand", QIcon(), 129));
    QVERIFY(!icon.m_bEnabled);
    CTrayIcon::SetTrayAvailableProbe(nullptr);
}

void TestTrayIcon::notAddedIconDoesNothing()
{
    CTrayIcon icon;
    QVERIFY(!icon.SetIcon(QIcon()));
    icon.RemoveIcon();
    icon.RemoveIcon();
    QVERIFY(!icon.m_bEnabled);
    QCOMPARE(icon.OnTrayNotification(130, 517), intptr_t(0));
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
