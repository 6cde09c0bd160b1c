/*
 * Drives the protocol and interface dialog the way a user would. A test sets the dialog's choice
 * and known interface names, opens it, and checks the combo box, check boxes, title and focus.
 * Other tests queue edits with WhenOpen, which run inside exec, and then compare the choice that
 * comes back. Message boxes go to a recorder installed in init and cleared in cleanup, so a
 * refusal shows up as recorded text instead of a blocking window. The last test reaches the dialog
 * through the settings dialog's button.
 */
#include "DlgProtocols.h"
#include "DlgSetup.h"
#include "MessageBoxes.h"
#include "WhenModalOpens.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Fixes the dialog type so each test only writes its actions. It must be called before exec, or
// before the click that opens the dialog, since both block until the dialog closes.
void WhenOpen(std::function<void(CDlgProtocols*)> fn)
{
    WhenModalOpens<CDlgProtocols>(std::move(fn));
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

class TestDlgProtocols : public QObject
{
    Q_OBJECT

private slots:
    void init() { SetMessageBoxes(&m_boxes); }
    // Resetting to null and clearing the record gives each test an empty list of shown boxes.
    void cleanup()
    {
        SetMessageBoxes(nullptr);
        m_boxes.shown.clear();
    }
    void showsTheChoice_data();
    void showsTheChoice();
    void confirmedChoiceComesBack();
    void bothUntickedIsRefused();
    void cancelKeepsTheChoice();
    void settingsDialogCarriesTheChoice();

private:
    RecordingMessageBoxes m_boxes;
};

void TestDlgProtocols::showsTheChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");

    // The first item is the automatic entry, chosen by an empty name, followed by the known
    // interfaces in order. A chosen name not among them is appended last.
    QTest::newRow("automatic") << "" << QStringList{"자동", "eth0", "usb0"} << "자동";
    QTest::newRow("a present interface") << "usb0" << QStringList{"자동", "eth0", "usb0"} << "usb0";
    // Chosen earlier and absent now: kept, and waited for.
    QTest::newRow("an absent interface")
        << "ppp0" << QStringList{"자동", "eth0", "usb0", "ppp0"} << "ppp0";
}

void TestDlgProtocols::showsTheChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, items);
    QFETCH(QString, current);

    CDlgProtocols dlg;
    dlg.m_choice = CaptureChoice{true, false, chosen.toStdString()};
    dlg.m_interfaceNames = {"eth0", "usb0"};
    dlg.show();
    auto* box = dlg.findChild<QComboBox*>("interface");
    QCOMPARE(Items(box), items);
    QCOMPARE(box->currentText(), current);
    QVERIFY(dlg.findChild<QCheckBox*>("ipv4")->isChecked());
    QVERIFY(!dlg.findChild<QCheckBox*>("ipv6")->isChecked());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("검사 프로토콜"));
    // After showing, focus rests on the ok button.
    QCOMPARE(dlg.focusWidget(), dlg.findChild<QPushButton*>("ok"));
}

void TestDlgProtocols::confirmedChoiceComesBack()
{
    CDlgProtocols dlg;
    dlg.m_interfaceNames = {"eth0", "usb0"};
    WhenOpen([](CDlgProtocols* d) {
        d->findChild<QCheckBox*>("ipv4")->setChecked(false);
        auto* box = d->findChild<QComboBox*>("interface");
        box->setCurrentIndex(box->findText("usb0"));
        d->findChild<QPushButton*>("ok")->click();
    });
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QCOMPARE(dlg.m_choice, (CaptureChoice{false, true, "usb0"}));
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestDlgProtocols::bothUntickedIsRefused()
{
    CDlgProtocols dlg;
    dlg.m_choice = CaptureChoice{true, true, "eth0"};
    dlg.m_interfaceNames = {"eth0"};
    bool stayedOpen = false;
    WhenOpen([&](CDlgProtocols* d) {
        d->findChild<QCheckBox*>("ipv4")->setChecked(false);
        d->findChild<QCheckBox*>("ipv6")->setChecked(false);
        d->findChild<QPushButton*>("ok")->click();
        // Visibility is read right after the click to show that the refusal kept the dialog open.
        // reject then ends exec, which would otherwise never return.
        stayedOpen = d->isVisible();
        d->reject();
    });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QVERIFY(stayedOpen);
    QCOMPARE(m_boxes.texts(), QStringList{CDlgProtocols::NoProtocolPrompt()});
    QCOMPARE(m_boxes.shown[0].icon, MessageIcon::Exclamation);
    // The refused attempt leaves the choice exactly as it was given.
    QCOMPARE(dlg.m_choice, (CaptureChoice{true, true, "eth0"}));
}

void TestDlgProtocols::cancelKeepsTheChoice()
{
    CDlgProtocols dlg;
    dlg.m_interfaceNames = {"eth0"};
    WhenOpen([](CDlgProtocols* d) {
        d->findChild<QCheckBox*>("ipv6")->setChecked(false);
        d->findChild<QPushButton*>("cancel")->click();
    });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    // Ticks changed before cancel are dropped, so the choice stays default-built.
    QCOMPARE(dlg.m_choice, CaptureChoice{});
}

void TestDlgProtocols::settingsDialogCarriesTheChoice()
{
    // The settings dialog's button opens it on the dialog's copy of the choice
    // and keeps what was confirmed there.
    CDlgSetup setup;
    setup.m_nUnitSize = 4096;
    setup.m_fUnitFee = 1;
    setup.m_nTransparency = 70;
    setup.m_captureChoice = CaptureChoice{true, true, "eth0"};
    setup.m_interfaceNames = {"eth0", "wlan0"};
    setup.show();
    WhenOpen([](CDlgProtocols* d) {
        QCOMPARE(d->findChild<QComboBox*>("interface")->currentText(), QStringLiteral("eth0"));
        auto* box = d->findChild<QComboBox*>("interface");
        box->setCurrentIndex(box->findText("wlan0"));
        d->findChild<QPushButton*>("ok")->click();
    });
    // The click opens the protocols dialog modally, so the actions queued above run inside it
    // before click returns.
    setup.findChild<QPushButton*>("protocols")->click();
    QCOMPARE(setup.m_captureChoice, (CaptureChoice{true, true, "wlan0"}));
}

QTEST_MAIN(TestDlgProtocols)
#include "tst_dlgprotocols.moc"
