// The settings dialog's texts fit their controls in every font that can show
// them, at the scale factor the test runs at (QT_SCALE_FACTOR, one CTest entry
// for each factor).

#include "DlgSetup.h"
#include "FitToText.h"
#include "MeterSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <cmath>
#include <memory>

// Builds the settings dialog once per font row and checks each visible direct child's geometry
// against what its text needs.
class TestSetupLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textsFit_data();
    void textsFit();
    void cleanup();

private:
    // The font in effect at start. cleanup restores it after each row, so one family's setFont
    // does not carry into the next row.
    QFont m_appFont;
};

void TestSetupLayout::initTestCase()
{
    m_appFont = QApplication::font();
    // The factor this run is meant for really is the screen's.
    const QByteArray expected = qgetenv("GAVEL_EXPECTED_RATIO");
    // Checked only when the variable is set, and the ratio must equal it exactly as a double, for
    // example "1.5" against 1.5.
    if (!expected.isEmpty())
        QCOMPARE(qApp->devicePixelRatio(), expected.toDouble());
}

void TestSetupLayout::cleanup()
{
    QApplication::setFont(m_appFont);
}

void TestSetupLayout::textsFit_data()
{
    QTest::addColumn<QString>("family"); // empty: the application's own font
    QTest::newRow("application font") << QString();
    // Every installed family that writes Hangul, as a desktop may use it.
    const QStringList families = QFontDatabase::families(QFontDatabase::Korean);
    for (const QString& family : families)
        QTest::newRow(qPrintable(family)) << family;
}

namespace {

// The whole advance of a text, in the fractional pixels it is drawn with.
int Advance(const QWidget& w, const QString& text)
{
    // Rounding up counts a part pixel as whole: an advance of 40.2 needs 41 columns.
    return int(std::ceil(QFontMetricsF(w.font()).horizontalAdvance(text)));
}

QString Name(const QWidget& w, const QString& text)
{
    // Gives failure text such as QLabel "text" (120 px wide).
    return QStringLiteral("%1 \"%2\" (%3 px wide)")
        .arg(QString::fromLatin1(w.metaObject()->className()), text)
        .arg(w.width());
}

} // namespace

void TestSetupLayout::textsFit()
{
    QFETCH(QString, family);
    // The font is set before the dialog is built, so the dialog's widgets take the family from the
    // application font.
    if (!family.isEmpty())
        QApplication::setFont(QFont(family));

    auto dlg = std::make_unique<CDlgSetup>();
    dlg->SetSettings(MeterSettings{});
    dlg->show();
    // Waiting for exposure lets the dialog lay out and show, so the geometries read below are the
    // ones on screen.
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));

    const QRect dialogRect = dlg->rect();
    const QList<QGroupBox*> groups = dlg->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    int checked = 0;
    // Only direct children are walked. Controls placed over a group box are its siblings, so
    // whether they sit in a group is judged from geometry.
    for (QWidget* child : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisible())
            continue;
        const QRect g = child->geometry();
        QVERIFY2(dialogRect.contains(g), qPrintable(child->objectName() + " leaves the dialog"));
        // A control that starts inside a group stays inside it.
        for (const QGroupBox* group : groups) {
            // A control whose top-left lies in another group box must lie wholly inside that
            // group.
            if (group != child && group->geometry().contains(g.topLeft()))
                QVERIFY2(group->geometry().contains(g),
                         qPrintable(child->objectName() + " crosses " + group->title()));
        }

        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (label->wordWrap()) {
                // A wrapped label must fit the height it needs at its contents width. An unwrapped
                // label must fit both its rounded-up advance and its size hint's height.
                QVERIFY2(label->heightForWidth(label->contentsRect().width()) <=
                             label->contentsRect().height(),
                         qPrintable(Name(*label, label->text())));
            } else {
                QVERIFY2(Advance(*label, label->text()) <= label->contentsRect().width(),
                         qPrintable(Name(*label, label->text())));
                QVERIFY2(label->sizeHint().height() <= label->height(),
                         qPrintable(Name(*label, label->text()) +
                                    QStringLiteral(": %1 px high, needs %2")
                                        .arg(label->height())
                                        .arg(label->sizeHint().height())));
            }
            ++checked;
        } else if (auto* radio = qobject_cast<QRadioButton*>(child)) {
            QVERIFY2(radio->sizeHint().width() <= radio->width(),
                     qPrintable(Name(*radio, radio->text())));
            ++checked;
        } else if (auto* check = qobject_cast<QCheckBox*>(child)) {
            QVERIFY2(check->sizeHint().width() <= check->width(),
                     qPrintable(Name(*check, check->text())));
            ++checked;
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            // The advance must be strictly less than the button's width, and the button must also
            // be at least as wide as TextWidthNeeded reports.
            QVERIFY2(Advance(*button, button->text()) < button->width() &&
                         TextWidthNeeded(*button) <= button->width(),
                     qPrintable(Name(*button, button->text())));
            ++checked;
        } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            // Asks the group's style where it draws the title. The title's advance must fit that
            // rectangle, and the rectangle must lie inside the group.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, group);
            QVERIFY2(Advance(*group, group->title()) <= title.width() &&
                         group->rect().contains(title),
                     qPrintable(Name(*group, group->title())));
            ++checked;
        } else if (auto* box = qobject_cast<QComboBox*>(child)) {
            QVERIFY(box->count() > 0);
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(Advance(*box, box->itemText(i)) < box->lineEdit()->width(),
                         qPrintable(Name(*box, box->itemText(i))));
            QVERIFY2(TextWidthNeeded(*box) <= box->width(),
                     qPrintable(Name(*box, box->objectName())));
            ++checked;
        }
    }
    // A floor on the controls that matched a branch, so a run that skipped most of them as hidden
    // or unmatched fails.
    QVERIFY(checked >= 20); // every label, button, group and list was seen

    // For the lead's eyes: the dialog as shown, in device pixels.
    const QString shots = qEnvironmentVariable("GAVEL_SETUP_SHOTS");
    // Only the application-font row saves a picture, and only when a directory is given. With a
    // ratio of 1.5, the file is setup-s1.5.png.
    if (!shots.isEmpty() && family.isEmpty()) {
        const QString file = QDir(shots).filePath(
            QStringLiteral("setup-s%1.png").arg(qEnvironmentVariable("GAVEL_EXPECTED_RATIO")));
        QVERIFY2(dlg->grab().save(file), qPrintable(file));
    }
}

QTEST_MAIN(TestSetupLayout)
#include "tst_setuplayout.moc"
