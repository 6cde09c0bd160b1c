/*
 * A Qt Test suite for the setup dialog CDlgSetup. Each test builds a new dialog from a
 * MeterSettings record through MakeDialog and finds its controls by object name. It then drives
 * them and checks four things: what the dialog shows, what it stores in its public fields on
 * confirmation, which prompts it raises, and how its controls are placed and ordered. Prompts go
 * to a RecordingMessageBoxes instance that init installs and cleanup removes, so they are recorded
 * as requests instead of blocking the test. The application name set once in initTestCase is the
 * caption every prompt must carry.
 */
#include "AboutDlg.h"
#include "DlgSetup.h"
#include "MessageBoxes.h"
#include "MeterSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Prompt expected when a field read as an integer is refused; unit size, base units, base fee and
// the budget all use it.
const QString kIntPrompt = QStringLiteral("Please enter an integer.");
// Prompt expected when the floating-point unit fee is refused.
const QString kNumberPrompt = QStringLiteral("Please enter a number.");

} // namespace

// Each private slot is run by QTEST_MAIN with init before it and cleanup after it. A slot ending
// in _data supplies the rows for the slot of the same name without the suffix.
class TestDlgSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheRecordDefaults();
    void everyControlCarriesItsIdentifier();
    void execReturnsAcceptedOnOkAndRejectedOnCancel();
    void aboutButtonOpensTheAboutBox();
    void textsAreStoredByTheExchangeRules_data();
    void textsAreStoredByTheExchangeRules();
    void refusedFieldPromptsTwiceAndKeepsDialogOpen_data();
    void refusedFieldPromptsTwiceAndKeepsDialogOpen();
    void promptsComeTwiceWithTheRealBoxes();
    void unitSizeBelowOneIsRefused_data();
    void unitSizeBelowOneIsRefused();
    void unitFeeShowsSixDigitsAndStoresThemAgain();
    void methodRadioOrderDecidesTheMethod();
    void radioClickValidatesOnceAndStillSwitches();
    void refusedDisabledBaseBoxBlocksConfirmation();
    void directionComesFromTheListOnly_data();
    void directionComesFromTheListOnly();
    void checkStateTowardsTheBox_data();
    void checkStateTowardsTheBox();
    void sliderLabelFollowsAndOnlyConfirmStores();
    void cancelPathsExchangeNothing_data();
    void cancelPathsExchangeNothing();
    void enterKeyConfirms();
    void controlsArePlacedInDialogUnits();
    void groupBoxesDoNotCoverControls();
    void labelsKeepClearOfTheirBoxes();
    void offersNeitherMinimisingNorMaximising();
    void tabOrderFollowsTheTemplate();
    void budgetGroupShowsAndStores();
    void budgetGroupRefusesBadValues_data();
    void budgetGroupRefusesBadValues();
    void billingDayIsShownAndChosen_data();
    void billingDayIsShownAndChosen();

private:
    // A dialog filled the way the meter window fills it, from the settings.
    std::unique_ptr<CDlgSetup> MakeDialog(const MeterSettings& settings);
    // Looks up a descendant by object name and aborts the whole run with qFatal if it is absent,
    // so callers never receive null.
    template <class T> T* Find(CDlgSetup& dlg, const char* pszId);
    QLineEdit* Edit(CDlgSetup& dlg, const char* pszId) { return Find<QLineEdit>(dlg, pszId); }
    void ClickOk(CDlgSetup& dlg) { Find<QPushButton>(dlg, "ok")->click(); }

    // Shared by all tests; init replaces it before each test, so every test sees only its own
    // prompts.
    RecordingMessageBoxes m_boxes;
};

// Runs once before any test. The name set here is the caption checked on every prompt and is part
// of the About box title.
void TestDlgSetup::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Gavelstrand"));
}

void TestDlgSetup::init()
{
    // Assigning a new recorder drops the requests left by the previous test before it is installed
    // again.
    m_boxes = RecordingMessageBoxes();
    SetMessageBoxes(&m_boxes);
}

void TestDlgSetup::cleanup()
{
    // Uninstalls the recorder after each test; promptsComeTwiceWithTheRealBoxes also does this at
    // its own start to get real boxes.
    SetMessageBoxes(nullptr);
}

// Builds the dialog the way its owner does: construct it, then SetSettings pushes the record into
// the controls. The dialog is not shown here; each test decides that.
std::unique_ptr<CDlgSetup> TestDlgSetup::MakeDialog(const MeterSettings& settings)
{
    auto dlg = std::make_unique<CDlgSetup>();
    dlg->SetSettings(settings);
    return dlg;
}

template <class T> T* TestDlgSetup::Find(CDlgSetup& dlg, const char* pszId)
{
    // findChild searches recursively, so controls nested inside group boxes are found as well.
    T* pControl = dlg.findChild<T*>(QLatin1String(pszId));
    if (!pControl)
        qFatal("control %s is missing", pszId);
    return pControl;
}

// Checks what a default-constructed MeterSettings puts into each control, plus the list items,
// slider range and starting focus.
void TestDlgSetup::showsTheRecordDefaults()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();

    QCOMPARE(dlg->windowTitle(), QStringLiteral("설정하기"));
    QCOMPARE(Edit(*dlg, "unitSize")->text(), QStringLiteral("4096"));
    QCOMPARE(Edit(*dlg, "unitFee")->text(), QStringLiteral("1"));
    auto* direction = Find<QComboBox>(*dlg, "direction");
    QCOMPARE(direction->count(), 3);
    QCOMPARE(direction->itemText(0), QStringLiteral("All"));
    QCOMPARE(direction->itemText(1), QStringLiteral("Download"));
    QCOMPARE(direction->itemText(2), QStringLiteral("Upload"));
    QCOMPARE(direction->currentIndex(), 0);
    QCOMPARE(direction->currentText(), QStringLiteral("All"));
    // The direction box is editable, yet directionComesFromTheListOnly shows that typed text is
    // never read.
    QVERIFY(direction->isEditable());

    auto* slider = Find<QSlider>(*dlg, "transparency");
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 20);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->tickPosition(), QSlider::NoTicks);
    // The default 70 lies inside the 20..100 range, so the label shows it unchanged.
    QCOMPARE(slider->value(), 70);
    QCOMPARE(Find<QLabel>(*dlg, "transparencyValue")->text(), QStringLiteral("70"));
    QVERIFY(Find<QCheckBox>(*dlg, "topMost")->isChecked());

    QVERIFY(Find<QRadioButton>(*dlg, "modePerUnit")->isChecked());
    QVERIFY(!Find<QRadioButton>(*dlg, "modeBase")->isChecked());
    QCOMPARE(Edit(*dlg, "baseUnits")->text(), QStringLiteral("20000"));
    QCOMPARE(Edit(*dlg, "baseFee")->text(), QStringLiteral("14000"));
    // The base boxes start disabled because the default record selects the per-unit fee mode.
    QVERIFY(!Edit(*dlg, "baseUnits")->isEnabled());
    QVERIFY(!Edit(*dlg, "baseFee")->isEnabled());

    // The billing day: manual, each day 1 to 28, the month's last day.
    auto* feeUpdate = Find<QComboBox>(*dlg, "feeUpdate");
    QVERIFY(feeUpdate->isEnabled());
    // Thirty items: index 0 is manual, 1 to 28 are the days, and 29 is the month's last day. The
    // index is stored as the billing day, as billingDayIsShownAndChosen confirms.
    QCOMPARE(feeUpdate->count(), 30);
    QCOMPARE(feeUpdate->itemText(0), QStringLiteral("수동"));
    QCOMPARE(feeUpdate->itemText(1), QStringLiteral("매월 1일"));
    QCOMPARE(feeUpdate->itemText(28), QStringLiteral("매월 28일"));
    QCOMPARE(feeUpdate->itemText(29), QStringLiteral("매월 말일"));
    QCOMPARE(feeUpdate->currentIndex(), 0);
    QVERIFY(Find<QPushButton>(*dlg, "protocols")->isEnabled());
    QVERIFY(Find<QPushButton>(*dlg, "ok")->isDefault());
    // OK is both the default button and the first focus; tabOrderFollowsTheTemplate starts its
    // walk from here.
    QCOMPARE(dlg->focusWidget(), Find<QPushButton>(*dlg, "ok"));
    // Filling the dialog from a valid record raises no prompt.
    QVERIFY(m_boxes.shown.isEmpty());
}

// Checks captions by object name. Find<QAbstractButton> covers push buttons, check boxes and radio
// buttons with one lookup.
void TestDlgSetup::everyControlCarriesItsIdentifier()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    const struct
    {
        const char* id;
        QString text;
    } buttons[] = {
        {"ok", QStringLiteral("확인")},
        {"cancel", QStringLiteral("취소")},
        {"protocols", QStringLiteral("설정")},
        {"about", QStringLiteral("정보...")},
        {"topMost", QStringLiteral("항상 위")},
        {"atBudget", QStringLiteral("예산에 닿으면 연결 끊기")},
        {"modePerUnit", QStringLiteral("단순 무식형: (이용 패킷 * 패킷단위 요금)")},
        {"modeBase", QStringLiteral("기본 패킷형: (기본 패킷 요금 + 추가 패킷요금)")},
    };
    for (const auto& b : buttons)
        QCOMPARE(Find<QAbstractButton>(*dlg, b.id)->text(), b.text);
    auto* note = Find<QLabel>(*dlg, "restartNote");
    QCOMPARE(note->text(), QStringLiteral("위 내용을 적용하기 위해서 계측을 다시 시작합니다."));
    QCOMPARE(note->frameShadow(), QFrame::Sunken);
    QVERIFY(note->alignment() & Qt::AlignHCenter);
    QVERIFY(note->alignment() & Qt::AlignVCenter);

    // The titles are sorted so the comparison does not depend on the order in which the group
    // boxes were created.
    QStringList groups;
    for (QGroupBox* g : dlg->findChildren<QGroupBox*>())
        groups << g->title();
    groups.sort();
    QCOMPARE(groups, QStringList({"예산", "요금 계산법", "일반", "패킷 설정"}));

    // The public control pointers are the dialog's own controls.
    QCOMPARE(dlg->m_cbDirection, Find<QComboBox>(*dlg, "direction"));
    QCOMPARE(dlg->m_cbFeeUpdate, Find<QComboBox>(*dlg, "feeUpdate"));
    QCOMPARE(dlg->m_sliderTransparency, Find<QSlider>(*dlg, "transparency"));
    QCOMPARE(dlg->m_stTransparency, Find<QLabel>(*dlg, "transparencyValue"));
}

// "정보..." opens the About box over the dialog; closing it returns to the
// dialog, which stays open with the settings as they were.
void TestDlgSetup::aboutButtonOpensTheAboutBox()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QString title;
    QWidget* parent = nullptr;
    // Queued before the click because the About box runs modally inside click(). The zero timer
    // fires from that nested loop, inspects the active modal widget, then rejects it so click()
    // can return.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        QVERIFY(about);
        title = about->windowTitle();
        parent = about->parentWidget();
        about->reject();
    });
    Find<QPushButton>(*dlg, "about")->click();
    QCOMPARE(title, QStringLiteral("Gavelstrand 정보"));
    // The About box must be parented to the setup dialog, not opened as a free top-level window.
    QCOMPARE(parent, dlg.get());
    QVERIFY(dlg->isVisible());
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestDlgSetup::execReturnsAcceptedOnOkAndRejectedOnCancel()
{
    MeterSettings record;
    for (const char* pszButton : {"ok", "cancel"}) {
        auto dlg = MakeDialog(record);
        QPushButton* pButton = Find<QPushButton>(*dlg, pszButton);
        // exec() blocks, so the click is queued to run inside the dialog's own event loop and end
        // it.
        QTimer::singleShot(0, pButton, &QPushButton::click);
        const int result = dlg->exec();
        QCOMPARE(result,
                 qstrcmp(pszButton, "ok") == 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
}

// Rows that must be accepted. Blanks around the text are trimmed and thousands commas are dropped
// before parsing. Negative and zero values pass for base units and base fee. The unit fee takes
// fractions.
void TestDlgSetup::textsAreStoredByTheExchangeRules_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");

    QTest::newRow("thousands comma in unit size") << QByteArray("unitSize") << "4,096" << 4096.0;
    QTest::newRow("blanks around unit size") << QByteArray("unitSize") << " 12 " << 12.0;
    QTest::newRow("thousands comma in unit fee") << QByteArray("unitFee") << "1,000" << 1000.0;
    QTest::newRow("thousands comma in base fee") << QByteArray("baseFee") << "14,000" << 14000.0;
    QTest::newRow("negative base fee passes") << QByteArray("baseFee") << "-1,000" << -1000.0;
    QTest::newRow("fraction in unit fee") << QByteArray("unitFee") << "0.25" << 0.25;
    QTest::newRow("negative base units pass") << QByteArray("baseUnits") << "-3" << -3.0;
    QTest::newRow("zero base fee passes") << QByteArray("baseFee") << "0" << 0.0;
}

void TestDlgSetup::textsAreStoredByTheExchangeRules()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, text);
    QFETCH(double, stored);

    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    // Only the one field changes; the others keep the record defaults, which all pass.
    Edit(*dlg, id.constData())->setText(text);
    ClickOk(*dlg);

    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    // The stored members have different types, so each is widened to double and compared against
    // one column.
    const double actual = id == "unitSize"    ? dlg->m_nUnitSize
                          : id == "unitFee"   ? dlg->m_fUnitFee
                          : id == "baseUnits" ? dlg->m_nBaseUnits
                                              : dlg->m_nBaseFee;
    QCOMPARE(actual, stored);
}

// Each row refuses one field. "updated" counts the fields written before the refusal stopped the
// exchange. The order is unit size, unit fee, top-most check box, base units, base fee, so the
// refused unit fee gives 1 and the refused base fee gives 4.
void TestDlgSetup::refusedFieldPromptsTwiceAndKeepsDialogOpen_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    // How many of the fields in exchange order took their new value.
    QTest::addColumn<int>("updated");

    QTest::newRow("empty unit size") << QByteArray("unitSize") << "" << kIntPrompt << 0;
    QTest::newRow("letters in unit size") << QByteArray("unitSize") << "abc" << kIntPrompt << 0;
    QTest::newRow("letters after the unit size")
        << QByteArray("unitSize") << "12abc" << kIntPrompt << 0;
    QTest::newRow("decimal comma in unit fee")
        << QByteArray("unitFee") << "1,5" << kNumberPrompt << 1;
    QTest::newRow("unit fee") << QByteArray("unitFee") << "x1" << kNumberPrompt << 1;
    // 1e39 lies beyond float's range, so it is refused as if it were text.
    QTest::newRow("infinite unit fee") << QByteArray("unitFee") << "1e39" << kNumberPrompt << 1;
    QTest::newRow("base units") << QByteArray("baseUnits") << "-" << kIntPrompt << 3;
    // 2147483648 is one past the largest 32-bit int, so it is refused by range, not by format.
    QTest::newRow("base fee out of range")
        << QByteArray("baseFee") << "2147483648" << kIntPrompt << 4;
}

void TestDlgSetup::refusedFieldPromptsTwiceAndKeepsDialogOpen()
{
    QFETCH(QByteArray, refused);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    QFETCH(int, updated);

    MeterSettings record;
    // The base package mode enables the base boxes; a disabled box could not take back the focus
    // checked below.
    record.nFeeMode = FEE_BASE_PACKAGE; // base boxes enabled, so they can take the focus
    auto dlg = MakeDialog(record);
    dlg->show();

    // New valid values everywhere, then one refused text.
    Edit(*dlg, "unitSize")->setText("512");
    Edit(*dlg, "unitFee")->setText("2.5");
    Find<QCheckBox>(*dlg, "topMost")->setChecked(false);
    Edit(*dlg, "baseUnits")->setText("100");
    Edit(*dlg, "baseFee")->setText("9000");
    // Sentinel value: if it is still 7 afterwards, the exchange stopped before the radio-index
    // step that would set it to 1.
    dlg->m_nModeRadio = 7; // the last step would overwrite this with 1
    QLineEdit* pRefused = Edit(*dlg, refused.constData());
    pRefused->setText(text);
    // Focus is first moved away, so the focus check below proves the refusal moved it back to the
    // refused field.
    Find<QPushButton>(*dlg, "cancel")->setFocus();

    ClickOk(*dlg);

    // A single OK click on a refused field produces the same prompt twice, each one owned by the
    // dialog.
    QCOMPARE(m_boxes.texts(), QStringList({prompt, prompt}));
    for (const MessageBoxRequest& r : m_boxes.shown) {
        QCOMPARE(r.caption, QStringLiteral("Gavelstrand"));
        QCOMPARE(r.icon, MessageIcon::Exclamation);
        QCOMPARE(r.owner, dlg.get());
    }
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(dlg->focusWidget(), pRefused);
    // The whole refused text is selected so the user can retype it at once.
    QCOMPARE(pRefused->selectedText(), text);
    QCOMPARE(pRefused->text(), text);

    // Fields before the refused one hold the new values, the rest the old ones.
    QCOMPARE(dlg->m_nUnitSize, updated > 0 ? 512 : 4096);
    QCOMPARE(dlg->m_fUnitFee, updated > 1 ? 2.5f : 1.0f);
    QCOMPARE(dlg->m_bTopMost, updated > 2 ? 0 : 1);
    QCOMPARE(dlg->m_nBaseUnits, updated > 3 ? 100 : 20000);
    // The base fee is the last edit exchanged. Every row refuses it or an earlier field, so it
    // never receives 9000.
    QCOMPARE(dlg->m_nBaseFee, 14000);
    QCOMPARE(dlg->m_nModeRadio, 7);
}

// With the real boxes, not the recorder: each prompt stands until the user
// closes it, and "확인" on a refused field brings it twice, one after the other
// (the alerts' rule that an open text is not shown again does not swallow
// the second).
void TestDlgSetup::promptsComeTwiceWithTheRealBoxes()
{
    // Without the recorder the dialog falls back to real message boxes.
    SetMessageBoxes(nullptr);
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    QLineEdit* pSize = Edit(*dlg, "unitSize");
    pSize->setText(QStringLiteral("12abc"));

    QStringList seen;
    int mostAtOnce = 0;
    // Polls every 20 ms; the timer still fires inside the nested event loop run by each modal
    // prompt, acting as the user.
    QTimer user; // closes each prompt as it appears
    connect(&user, &QTimer::timeout, this, [&] {
        QList<QMessageBox*> open;
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (auto* pBox = qobject_cast<QMessageBox*>(pWidget); pBox && pBox->isVisible())
                open << pBox;
        // The highest count of boxes open at the same time shows whether the second prompt waits
        // for the first to close.
        mostAtOnce = std::max(mostAtOnce, int(open.size()));
        for (QMessageBox* pBox : open) {
            seen << pBox->text();
            QCOMPARE(pBox->windowTitle(), QStringLiteral("Gavelstrand"));
            pBox->button(QMessageBox::Ok)->click();
        }
    });
    user.start(20);
    // Returns only after the timer has closed both modal prompts.
    ClickOk(*dlg);
    QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList({kIntPrompt, kIntPrompt}), 3000);
    // Waits a little longer to catch a third prompt that would arrive late.
    QTest::qWait(200); // no third
    user.stop();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(mostAtOnce, 1);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(dlg->focusWidget(), pSize);
}

// Unit sizes below one parse correctly but are refused by range; 1 is the smallest accepted value.
void TestDlgSetup::unitSizeBelowOneIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-4096" << false;
    QTest::newRow("one") << "1" << true;
}

void TestDlgSetup::unitSizeBelowOneIsRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    QLineEdit* pUnitSize = Edit(*dlg, "unitSize");
    pUnitSize->setText(text);
    ClickOk(*dlg);

    QCOMPARE(dlg->result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (accepted) {
        QVERIFY(m_boxes.shown.isEmpty());
        QCOMPARE(dlg->m_nUnitSize, 1);
        return;
    }
    // One prompt per attempt: the exchanges themselves succeed.
    QCOMPARE(m_boxes.shown.size(), 1);
    const MessageBoxRequest& r = m_boxes.shown.first();
    QCOMPARE(r.text, QStringLiteral("기본 패킷의 크기는 1 바이트 이상이어야 합니다."));
    QCOMPARE(r.icon, MessageIcon::Exclamation);
    QCOMPARE(r.caption, QStringLiteral("Gavelstrand"));
    QCOMPARE(r.owner, dlg.get());
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->focusWidget(), pUnitSize);
    QCOMPARE(pUnitSize->selectedText(), text);

    // Correcting the box lets the next attempt through.
    pUnitSize->setText("2048");
    ClickOk(*dlg);
    // The count is still 1: the corrected value raises nothing new and the dialog accepts.
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(dlg->m_nUnitSize, 2048);
}

void TestDlgSetup::unitFeeShowsSixDigitsAndStoresThemAgain()
{
    MeterSettings record;
    auto first = MakeDialog(record);
    first->show();
    Edit(*first, "unitFee")->setText("12.3456789");
    ClickOk(*first);
    QCOMPARE(first->result(), int(QDialog::Accepted));
    // The first confirmation keeps the full float value that was typed.
    QCOMPARE(first->m_fUnitFee, 12.3456789f);

    record.fUnitFee = first->m_fUnitFee;
    auto second = MakeDialog(record);
    second->show();
    // The dialog shows the fee with six significant digits, so 12.3456789 appears as 12.3457.
    QCOMPARE(Edit(*second, "unitFee")->text(), QStringLiteral("12.3457"));
    ClickOk(*second);
    QCOMPARE(second->result(), int(QDialog::Accepted));
    // Confirming again stores the shortened value, so each pass through the dialog can lose
    // precision.
    QCOMPARE(second->m_fUnitFee, 12.3457f);
}

void TestDlgSetup::methodRadioOrderDecidesTheMethod()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    auto* perUnit = Find<QRadioButton>(*dlg, "modePerUnit");
    auto* base = Find<QRadioButton>(*dlg, "modeBase");
    QLineEdit* pBaseUnits = Edit(*dlg, "baseUnits");
    QLineEdit* pBaseFee = Edit(*dlg, "baseFee");

    QTest::mouseClick(base, Qt::LeftButton);
    QVERIFY(base->isChecked());
    QVERIFY(!perUnit->isChecked());
    // A radio click updates m_nFeeMode and m_nModeRadio at once, without OK, and enables or
    // disables the base boxes to match.
    QCOMPARE(dlg->m_nFeeMode, 1);
    QCOMPARE(dlg->m_nModeRadio, 1);
    QVERIFY(pBaseUnits->isEnabled());
    QVERIFY(pBaseFee->isEnabled());
    pBaseUnits->setText("30000");
    pBaseFee->setText("15000");

    QTest::mouseClick(perUnit, Qt::LeftButton);
    QVERIFY(perUnit->isChecked());
    QCOMPARE(dlg->m_nFeeMode, 0);
    QCOMPARE(dlg->m_nModeRadio, 0);
    QVERIFY(!pBaseUnits->isEnabled());
    QVERIFY(!pBaseFee->isEnabled());

    ClickOk(*dlg);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(dlg->m_nFeeMode, 0);
    // The disabled boxes are still exchanged.
    QCOMPARE(dlg->m_nBaseUnits, 30000);
    QCOMPARE(dlg->m_nBaseFee, 15000);
}

// A radio click runs the field validation. A bad unit fee gives one prompt and takes the focus,
// yet the mode still switches.
void TestDlgSetup::radioClickValidatesOnceAndStillSwitches()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    QLineEdit* pUnitFee = Edit(*dlg, "unitFee");
    pUnitFee->setText("won");

    Find<QRadioButton>(*dlg, "modeBase")->click();

    // One prompt here, against the two that OK gives for the same kind of refusal.
    QCOMPARE(m_boxes.texts(), QStringList({kNumberPrompt}));
    QCOMPARE(dlg->focusWidget(), pUnitFee);
    QCOMPARE(dlg->m_nFeeMode, 1);
    QVERIFY(Edit(*dlg, "baseFee")->isEnabled());
    QVERIFY(dlg->isVisible());
}

void TestDlgSetup::refusedDisabledBaseBoxBlocksConfirmation()
{
    MeterSettings record;
    record.nFeeMode = FEE_BASE_PACKAGE;
    auto dlg = MakeDialog(record);
    dlg->show();
    QLineEdit* pBaseFee = Edit(*dlg, "baseFee");
    pBaseFee->setText("free");

    // Switching to per unit validates, reports the base fee, and disables it anyway.
    Find<QRadioButton>(*dlg, "modePerUnit")->click();
    QCOMPARE(m_boxes.texts(), QStringList({kIntPrompt}));
    QVERIFY(!pBaseFee->isEnabled());
    QCOMPARE(dlg->m_nFeeMode, 0);

    ClickOk(*dlg);
    // OK adds two more prompts for the disabled base fee, so a refused box blocks confirmation
    // even while it is disabled.
    QCOMPARE(m_boxes.texts(), QStringList({kIntPrompt, kIntPrompt, kIntPrompt}));
    QVERIFY(dlg->isVisible());
    // The old base fee is kept because the refusal stopped the exchange.
    QCOMPARE(dlg->m_nBaseFee, 14000);

    // Back to the base package, the box can be corrected and the dialog closes.
    Find<QRadioButton>(*dlg, "modeBase")->click();
    QVERIFY(pBaseFee->isEnabled());
    pBaseFee->setText("9900");
    ClickOk(*dlg);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(dlg->m_nBaseFee, 9900);
    QCOMPARE(dlg->m_nFeeMode, 1);
}

// In "chosen", -2 means the list is left alone. An initial -1 or 5 both leave the box with nothing
// selected, which is stored as -1.
void TestDlgSetup::directionComesFromTheListOnly_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("chosen"); // -2: the user leaves the list alone
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");

    QTest::newRow("download chosen") << 0 << 1 << QString() << 1;
    QTest::newRow("upload chosen") << 1 << 2 << QString() << 2;
    QTest::newRow("kept") << 2 << -2 << QString() << 2;
    // Text typed into the editable field is ignored; the stored value is the list index, here
    // still 0.
    QTest::newRow("typed text is not read") << 0 << -2 << "Upload" << 0;
    QTest::newRow("no item selected") << -1 << -2 << QString() << -1;
    // Index 5 is past the three items, so the box ends with no selection and -1 is stored.
    QTest::newRow("unknown index selects nothing") << 5 << -2 << QString() << -1;
}

void TestDlgSetup::directionComesFromTheListOnly()
{
    QFETCH(int, initial);
    QFETCH(int, chosen);
    QFETCH(QString, typed);
    QFETCH(int, stored);

    MeterSettings record;
    record.nDirection = initial;
    auto dlg = MakeDialog(record);
    dlg->show();
    auto* direction = Find<QComboBox>(*dlg, "direction");
    if (chosen != -2)
        direction->setCurrentIndex(chosen);
    if (!typed.isNull())
        direction->lineEdit()->setText(typed);
    ClickOk(*dlg);

    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(dlg->m_nDirection, stored);
    // Changing the direction box does not disturb the billing day box, which stays at its manual
    // entry.
    QCOMPARE(dlg->m_nFeeUpdate, BILLING_MANUAL); // the billing day box keeps its choice
}

// Only 1 and 2 tick the box; 0, 3 and negative values show it clear.
void TestDlgSetup::checkStateTowardsTheBox_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("on") << 1 << true;
    QTest::newRow("off") << 0 << false;
    QTest::newRow("in between shows ticked") << 2 << true;
    QTest::newRow("out of range shows clear") << 3 << false;
    QTest::newRow("negative shows clear") << -1 << false;
}

void TestDlgSetup::checkStateTowardsTheBox()
{
    QFETCH(int, value);
    QFETCH(bool, ticked);
    MeterSettings record;
    record.bTopMost = value;
    auto dlg = MakeDialog(record);
    dlg->show();
    QCOMPARE(Find<QCheckBox>(*dlg, "topMost")->isChecked(), ticked);
    ClickOk(*dlg);
    // Confirming normalises the value: 2 is stored as 1 and 3 as 0.
    QCOMPARE(dlg->m_bTopMost, ticked ? 1 : 0);
}

void TestDlgSetup::sliderLabelFollowsAndOnlyConfirmStores()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    auto* slider = Find<QSlider>(*dlg, "transparency");
    auto* label = Find<QLabel>(*dlg, "transparencyValue");

    // The right arrow moves one step, from 70 to 71; End jumps to the maximum of 100.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(slider->value(), 71);
    QCOMPARE(label->text(), QStringLiteral("71"));
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(label->text(), QStringLiteral("100"));
    slider->setValue(35);
    QCOMPARE(label->text(), QStringLiteral("35"));
    // Moving the thumb leaves the field alone until the user confirms.
    QCOMPARE(dlg->m_nTransparency, 70);
    ClickOk(*dlg);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(dlg->m_nTransparency, 35);
}

void TestDlgSetup::cancelPathsExchangeNothing_data()
{
    QTest::addColumn<int>("path");
    QTest::newRow("cancel button") << 0;
    QTest::newRow("escape key") << 1;
    QTest::newRow("close box") << 2;
}

void TestDlgSetup::cancelPathsExchangeNothing()
{
    QFETCH(int, path);
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    Find<QSlider>(*dlg, "transparency")->setValue(40);
    // Text that OK would refuse. The absence of any prompt proves the cancel paths skip the
    // exchange.
    Edit(*dlg, "unitSize")->setText("not a number");
    Edit(*dlg, "unitFee")->setText("3");

    switch (path) {
    case 0:
        Find<QPushButton>(*dlg, "cancel")->click();
        break;
    case 1:
        QTest::keyClick(Edit(*dlg, "unitFee"), Qt::Key_Escape);
        break;
    default:
        // Closing through the window is expected to end the dialog as rejected, just like Cancel.
        dlg->close();
        break;
    }

    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(dlg->m_nTransparency, 70);
    QCOMPARE(dlg->m_nUnitSize, 4096);
    QCOMPARE(dlg->m_fUnitFee, 1.0f);
}

void TestDlgSetup::enterKeyConfirms()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    QLineEdit* pUnitSize = Edit(*dlg, "unitSize");
    pUnitSize->setText("1500");
    // Return in a line edit triggers the default OK button, which accepts and closes the dialog.
    QTest::keyClick(pUnitSize, Qt::Key_Return);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->m_nUnitSize, 1500);
}

void TestDlgSetup::controlsArePlacedInDialogUnits()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    QCOMPARE(dlg->font().pointSize(), 8);

    // Worked out here from the font, independently of the dialog's own helper.
    const QFontMetrics fm(dlg->font());
    // Dialog units: one horizontal unit is a quarter of the average character width, one vertical
    // unit an eighth of the line height.
    const double unitX = fm.averageCharWidth() / 4.0;
    const double unitY = fm.height() / 8.0;
    // Rounds half up. For example, 50 units at 1.5 px each gives floor(75.5) = 75.
    auto px = [](int units, double unit) { return int(std::floor(units * unit + 0.5)); };
    // Where the fonts' texts need more than the units give, every left and
    // right edge is moved by the one factor the dialog reports, rounded.
    const double stretch = dlg->TextStretch();
    QVERIFY(stretch >= 1.0);
    // Each edge is scaled on its own. With unit 2 and stretch 1.25, x 10 and cx 5 give left
    // lround(20*1.25) = 25 and right lround(30*1.25) = 38, so the width is 13.
    auto edge = [stretch](int pixels) { return int(std::lround(pixels * stretch)); };
    auto expected = [&](int x, int y, int cx, int cy) {
        const int left = edge(px(x, unitX));
        const int right = edge(px(x, unitX) + px(cx, unitX));
        // Only the horizontal edges are stretched; top and height come from the dialog units
        // alone.
        return QRect(left, px(y, unitY), right - left, px(cy, unitY));
    };

    QCOMPARE(dlg->size(), expected(0, 0, 347, 263).size());
    qInfo("texts stretch the layout by %.4f", stretch);
    // Equal minimum and maximum sizes keep the dialog at a fixed size.
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize()); // not resizable
    QCOMPARE(Find<QPushButton>(*dlg, "ok")->geometry(), expected(290, 7, 50, 14));
    QCOMPARE(Find<QPushButton>(*dlg, "cancel")->geometry(), expected(290, 26, 50, 14));
    QCOMPARE(Edit(*dlg, "unitSize")->geometry(), expected(211, 14, 40, 12));
    QCOMPARE(Edit(*dlg, "baseFee")->geometry(), expected(205, 142, 40, 12));
    QCOMPARE(Find<QSlider>(*dlg, "transparency")->geometry(), expected(42, 34, 66, 13));
    QCOMPARE(Find<QLabel>(*dlg, "restartNote")->geometry(), expected(6, 216, 277, 41));
    QCOMPARE(Edit(*dlg, "freeHours")->geometry(), expected(56, 178, 40, 12));
    QCOMPARE(Edit(*dlg, "budget")->geometry(), expected(196, 178, 50, 12));
    // A radio button lower than its text grows downwards to the text's height.
    const QRadioButton* modeBase = Find<QRadioButton>(*dlg, "modeBase");
    const QRect modeBaseUnits = expected(12, 128, 179, 10);
    QCOMPARE(modeBase->geometry(),
             QRect(modeBaseUnits.topLeft(),
                   QSize(modeBaseUnits.width(),
                         std::max(modeBaseUnits.height(), modeBase->sizeHint().height()))));
    // A drop-down keeps its natural closed height; place and width follow the units.
    const QRect direction = Find<QComboBox>(*dlg, "direction")->geometry();
    // The 56-unit height is the dropped list; only the position and width are compared.
    QCOMPARE(direction.topLeft(), expected(187, 32, 75, 56).topLeft());
    QCOMPARE(direction.width(), expected(187, 32, 75, 56).width());

    // MapDialogRect itself is checked without the stretch, against the unit conversion worked out
    // above.
    QCOMPARE(CDlgSetup::MapDialogRect(QRect(290, 7, 50, 14), fm),
             QRect(px(290, unitX), px(7, unitY), px(50, unitX), px(14, unitY)));
}

// childAt at each control's centre must hit that control or one of its children, such as the combo
// box's line edit. A group box stacked above the control would be hit instead.
void TestDlgSetup::groupBoxesDoNotCoverControls()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    const char* const inside[] = {"unitSize",  "unitFee",     "direction", "transparency",
                                  "topMost",   "modePerUnit", "baseUnits", "protocols",
                                  "freeHours", "budget",      "atBudget"};
    for (const char* pszId : inside) {
        QWidget* pControl = Find<QWidget>(*dlg, pszId);
        QWidget* pHit = dlg->childAt(pControl->geometry().center());
        QVERIFY2(pHit == pControl || pControl->isAncestorOf(pHit), pszId);
    }
}

namespace {

// Where a label's text is drawn: its advance placed by the alignment, within
// the label's rectangle (a longer text is cut there).
QRect TextExtent(const QLabel& label)
{
    // The width is clamped to the label. For example, a 60 px text in a centred 100 px label
    // starts 20 px in.
    const QRect r = label.geometry();
    const int w = std::min(label.fontMetrics().horizontalAdvance(label.text()), r.width());
    int left = r.left();
    if (label.alignment() & Qt::AlignRight)
        left = r.right() + 1 - w;
    else if (label.alignment() & Qt::AlignHCenter)
        left = r.left() + (r.width() - w) / 2;
    return QRect(left, r.top(), w, r.height());
}

} // namespace

void TestDlgSetup::labelsKeepClearOfTheirBoxes()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    dlg->show();
    constexpr int kMinTextGap = 4; // pixels between a label's text and the box beside it
    int pairs = 0;
    // Only labels placed directly on the dialog are paired with boxes; labels inside group boxes
    // are not examined.
    for (QLabel* label : dlg->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->wordWrap())
            continue; // the note below the groups stands alone
        const QRect rect = label->geometry();
        const QRect text = TextExtent(*label);
        for (QWidget* box : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Compares a label only against visible controls, not other labels or group boxes.
            if (qobject_cast<QLabel*>(box) || qobject_cast<QGroupBox*>(box) || !box->isVisible())
                continue;
            const QRect b = box->geometry();
            // The rectangles share a row when their vertical spans overlap.
            const bool sameRow = b.top() <= rect.bottom() && rect.top() <= b.bottom();
            if (!sameRow)
                continue;
            const QString what = label->text() + " / " + box->objectName();
            // The label is also widened by one pixel on each side, so rectangles that merely abut
            // count as touching.
            QVERIFY2(!rect.intersects(b) && !rect.adjusted(0, 0, 1, 0).intersects(b) &&
                         !rect.adjusted(-1, 0, 0, 0).intersects(b),
                     qPrintable(what + ": the rectangles touch"));
            // The gap is measured from the drawn text, not the label rectangle, on whichever side
            // the box lies.
            const int gap =
                b.left() > rect.right() ? b.left() - text.right() - 1 : text.left() - b.right() - 1;
            const int rectGap =
                b.left() > rect.right() ? b.left() - rect.right() - 1 : rect.left() - b.right() - 1;
            // A box within 12 px of the label rectangle counts as the label's own box.
            if (rectGap < 3 * kMinTextGap) // the box right beside the label
                ++pairs;
            QVERIFY2(gap >= kMinTextGap,
                     qPrintable(QStringLiteral("%1: %2 px").arg(what).arg(gap)));
        }
    }
    // Guards against the loop silently finding no pairs and passing.
    QVERIFY(pairs >= 8); // the test saw the labels beside their boxes
}

void TestDlgSetup::offersNeitherMinimisingNorMaximising()
{
    MeterSettings record;
    auto dlg = MakeDialog(record);
    const Qt::WindowFlags flags = dlg->windowFlags();
    // The window type must be exactly Dialog; CustomizeWindowHint makes only the listed title-bar
    // buttons appear.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
    // A window manager that draws the button anyway gets the dialog straight back.
    dlg->show();
    // Asks for a minimised state; the dialog is expected to restore itself and stay visible.
    dlg->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!dlg->isMinimized());
    QVERIFY(dlg->isVisible());
}

void TestDlgSetup::tabOrderFollowsTheTemplate()
{
    MeterSettings record;
    // The base mode enables the base boxes, so they join the tab chain.
    record.nFeeMode = FEE_BASE_PACKAGE;
    auto dlg = MakeDialog(record);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QCOMPARE(QApplication::focusWidget(), Find<QPushButton>(*dlg, "ok"));

    // Tab visits the enabled tab stops in template order and wraps around;
    // the disabled controls and the radio buttons are passed by.
    const QStringList expected = {"cancel",       "unitSize",  "unitFee",   "direction",
                                  "transparency", "topMost",   "feeUpdate", "baseUnits",
                                  "baseFee",      "protocols", "freeHours", "budget",
                                  "atBudget",     "about",     "ok"};
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* pFocus = QApplication::focusWidget();
        // An editable drop-down hands the focus to its text field.
        while (pFocus && pFocus->objectName().isEmpty() && pFocus->parentWidget() != dlg.get())
            pFocus = pFocus->parentWidget();
        visited << (pFocus ? pFocus->objectName() : QString());
    }
    QCOMPARE(visited, expected);
}

void TestDlgSetup::budgetGroupShowsAndStores()
{
    MeterSettings record;
    record.strFreeHours = "23-7";
    record.nBudget = 30000;
    record.bAtBudget = 1;
    auto dlg = MakeDialog(record);
    dlg->show();
    QCOMPARE(Edit(*dlg, "freeHours")->text(), QStringLiteral("23-7"));
    QCOMPARE(Edit(*dlg, "budget")->text(), QStringLiteral("30000"));
    QVERIFY(Find<QCheckBox>(*dlg, "atBudget")->isChecked());
    QVERIFY(Find<QCheckBox>(*dlg, "atBudget")->isEnabled());

    Edit(*dlg, "freeHours")->setText(QStringLiteral(" 1-6 "));
    Edit(*dlg, "budget")->setText(QStringLiteral("12,000"));
    Find<QCheckBox>(*dlg, "atBudget")->setChecked(false);
    ClickOk(*dlg);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(m_boxes.shown.isEmpty());
    // Only the three edited fields may differ from the base record; blanks are trimmed and the
    // comma is dropped.
    MeterSettings expected = record;
    expected.strFreeHours = "1-6";
    expected.nBudget = 12000;
    expected.bAtBudget = 0;
    // Settings(base) returns the base record with the dialog's confirmed fields written over it.
    QCOMPARE(dlg->Settings(record), expected);

    // Emptied: no free hours; 0: no budget.
    auto again = MakeDialog(expected);
    again->show();
    Edit(*again, "freeHours")->clear();
    Edit(*again, "budget")->setText(QStringLiteral("0"));
    ClickOk(*again);
    QCOMPARE(again->result(), int(QDialog::Accepted));
    // An emptied free-hours box is stored as an empty string.
    QCOMPARE(again->Settings(expected).strFreeHours, std::string());
    QCOMPARE(again->Settings(expected).nBudget, 0);
}

void TestDlgSetup::budgetGroupRefusesBadValues_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    const QString hours =
        QStringLiteral("무료 시간은 비워 두거나 \"시작-끝\" 시각(0~24)으로 적으십시오. 예: 23-7");
    const QString budget = QStringLiteral("예산은 0원(예산 없음) 이상이어야 합니다.");
    // A start equal to its end gives an empty window, so it is refused.
    QTest::newRow("an empty window") << QByteArray("freeHours") << "7-7" << hours;
    QTest::newRow("past 24") << QByteArray("freeHours") << "22-25" << hours;
    QTest::newRow("a word") << QByteArray("freeHours") << "night" << hours;
    QTest::newRow("one hour alone") << QByteArray("freeHours") << "3" << hours;
    QTest::newRow("negative budget") << QByteArray("budget") << "-1" << budget;
    // Text that does not parse gets the integer prompt instead of the budget range prompt.
    QTest::newRow("budget in words")
        << QByteArray("budget") << "만원" << QStringLiteral("Please enter an integer.");
}

void TestDlgSetup::budgetGroupRefusesBadValues()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    MeterSettings record;
    record.strFreeHours = "23-7";
    record.nBudget = 5000;
    auto dlg = MakeDialog(record);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QLineEdit* pEdit = Edit(*dlg, id.constData());
    pEdit->setText(text);
    ClickOk(*dlg);
    // Refused with the prompt (twice, as every refused field on 확인), the
    // dialog open, the focus on the field and the old value kept.
    QCOMPARE(m_boxes.texts(), QStringList({prompt, prompt}));
    QVERIFY(dlg->isVisible());
    // 0 is QDialog::Rejected: the dialog stayed open.
    QCOMPARE(dlg->result(), 0);
    QCOMPARE(QApplication::focusWidget(), pEdit);
    QCOMPARE(dlg->m_strFreeHours, std::string("23-7"));
    QCOMPARE(dlg->m_nBudget, 5000);
}

void TestDlgSetup::billingDayIsShownAndChosen_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("chosen"); // -1: the list's selection is cleared
    QTest::addColumn<int>("stored");
    QTest::newRow("manual to the 1st") << BILLING_MANUAL << 1 << 1;
    // Index 29 maps to BILLING_LAST_DAY and index 0 to BILLING_MANUAL. The currentIndex check
    // below holds only if those constants equal their indices.
    QTest::newRow("25th to the last day") << 25 << 29 << BILLING_LAST_DAY;
    QTest::newRow("last day to manual") << BILLING_LAST_DAY << 0 << BILLING_MANUAL;
    // A cleared selection (-1) keeps the day already held, unlike the direction box, which stores
    // -1.
    QTest::newRow("no selection keeps the day") << 14 << -1 << 14;
}

void TestDlgSetup::billingDayIsShownAndChosen()
{
    QFETCH(int, kept);
    QFETCH(int, chosen);
    QFETCH(int, stored);

    MeterSettings record;
    record.nBillingDay = kept;
    auto dlg = MakeDialog(record);
    dlg->show();
    auto* box = Find<QComboBox>(*dlg, "feeUpdate");
    QCOMPARE(box->currentIndex(), kept);
    box->setCurrentIndex(chosen);
    ClickOk(*dlg);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    const MeterSettings confirmed = dlg->Settings(record);
    QCOMPARE(confirmed.nBillingDay, stored);
    // Everything the dialog does not edit comes from the base unchanged.
    QCOMPARE(confirmed.nSpeed, record.nSpeed);
    QCOMPARE(confirmed.bMeterVisible, record.bMeterVisible);
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot.
QTEST_MAIN(TestDlgSetup)
#include "tst_dlgsetup.moc"
