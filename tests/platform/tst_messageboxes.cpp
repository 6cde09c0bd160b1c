// The real message boxes: shown without stopping the caller, modal only to a
// modal dialog, never twice for the same message, beside the window they
// speak for, held back while start-up runs.
#include "MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Counts the lines written to stderr meanwhile.
class StderrLines
{
public:
    // Redirects file descriptor 2 into an anonymous temporary file for the object's lifetime. It
    // keeps a duplicate of the old descriptor to put back later.
    StderrLines()
    {
        // Flushing first sends output buffered before the capture to the old stderr, not into the
        // file.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDERR_FILENO);
    }
    // Flushes into the temporary file before stderr is pointed back at the saved descriptor, then
    // closes the duplicate and the file.
    ~StderrLines()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        std::fclose(m_file);
    }
    // Works while still capturing: it flushes, rewinds and reads the whole file. Each call
    // therefore returns every line written since construction, not only new ones, and drops empty
    // lines.
    QStringList Lines()
    {
        std::fflush(stderr);
        std::rewind(m_file);
        QByteArray all;
        char buffer[512];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
            all.append(buffer, qsizetype(n));
        return QString::fromUtf8(all).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

// The tests rely on MessageBoxes() returning a QtMessageBoxes here: the kind that opens real boxes
// and lists them in OpenBoxes.
QtMessageBoxes& Real()
{
    return static_cast<QtMessageBoxes&>(MessageBoxes());
}

// Presses OK the way a user would, which is what closes the box.
void ClickOk(QMessageBox* box)
{
    box->button(QMessageBox::Ok)->click();
}

} // namespace

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void showReturnsWhileTheBoxStands();
    void modalOnlyToAModalDialog();
    void sameMessageStandsOnce();
    void boxStandsBesideTheStrip();
    void heldBackUntilStartUpEnds();
    void waitUntilClosedAndCloseAll();
};

// The application name is the prefix of every stderr line checked below.
void TestMessageBoxes::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("gavelstrand"));
}

// Closes whatever a test left open, so the next test starts with OpenBoxes empty.
void TestMessageBoxes::cleanup()
{
    Real().CloseAll();
}

void TestMessageBoxes::showReturnsWhileTheBoxStands()
{
    QWidget strip;
    strip.show();
    ShowAlert(&strip, QStringLiteral("WSARecv failed. Code 100"));
    // Back here with the box open: nothing waits for a click.
    const QList<QMessageBox*> open = Real().OpenBoxes();
    QCOMPARE(open.size(), 1);
    QVERIFY(open[0]->isVisible());
    QCOMPARE(open[0]->windowTitle(), QStringLiteral("Alert!"));
    QCOMPARE(open[0]->text(), QStringLiteral("WSARecv failed. Code 100"));
    QCOMPARE(open[0]->windowModality(), Qt::NonModal);
    QCOMPARE(open[0]->parentWidget(), &strip);
    QVERIFY(!QApplication::activeModalWidget());
    // OK closes and deletes it.
    QPointer<QMessageBox> box = open[0];
    ClickOk(box);
    // The box is not gone the moment the click returns, so this polls the event loop until the
    // guarded pointer clears.
    QTRY_VERIFY(box.isNull());
    QVERIFY(Real().OpenBoxes().isEmpty());
}

void TestMessageBoxes::modalOnlyToAModalDialog()
{
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    // Owned by a modal dialog, the box is window-modal, and the Exclamation icon shows as
    // QMessageBox::Warning.
    ShowAppMessage(QStringLiteral("Please enter an integer."), MessageIcon::Exclamation, &dialog);
    const QList<QMessageBox*> open = Real().OpenBoxes();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0]->windowModality(), Qt::WindowModal);
    QCOMPARE(open[0]->icon(), QMessageBox::Warning);
    // A box with no owner holds nothing.
    ShowAppMessage(QStringLiteral("no owner"), MessageIcon::Error);
    QCOMPARE(Real().OpenBoxes().size(), 2);
    QCOMPARE(Real().OpenBoxes()[1]->windowModality(), Qt::NonModal);
    QCOMPARE(Real().OpenBoxes()[1]->icon(), QMessageBox::Critical);
}

void TestMessageBoxes::sameMessageStandsOnce()
{
    QWidget strip;
    strip.show();
    StderrLines err;
    // Five identical alerts, as when a failure repeats: each one reaches stderr, but only one box
    // stands.
    for (int flap = 0; flap < 5; ++flap)
        ShowAlert(&strip, QStringLiteral("WSARecv failed. Code 100"));
    QCOMPARE(err.Lines(),
             QStringList(5, QStringLiteral("gavelstrand: Alert!: WSARecv failed. Code 100")));
    QCOMPARE(Real().OpenBoxes().size(), 1);

    // Another text, or the same text under another caption, is another box.
    ShowAlert(&strip, QStringLiteral("WSARecv failed. Code 19"));
    ShowAppMessage(QStringLiteral("WSARecv failed. Code 100"), MessageIcon::None, &strip);
    QCOMPARE(Real().OpenBoxes().size(), 3);

    // Once closed, the message gets a box again.
    QPointer<QMessageBox> first = Real().OpenBoxes()[0];
    ClickOk(first);
    QTRY_VERIFY(first.isNull());
    ShowAlert(&strip, QStringLiteral("WSARecv failed. Code 100"));
    // The closed box left the list and the new one was appended. The count is back to 3, with the
    // new box last.
    QCOMPARE(Real().OpenBoxes().size(), 3);
    QCOMPARE(Real().OpenBoxes().last()->text(), QStringLiteral("WSARecv failed. Code 100"));
}

void TestMessageBoxes::boxStandsBesideTheStrip()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget strip(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // A 139 x 22 strip, 5 pixels in from the bottom-right of the available area.
    strip.setGeometry(screen.right() - 5 - 139, screen.bottom() - 5 - 22, 139, 22);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    ShowAlert(&strip, QStringLiteral("Unable to obtain selected network adapter!"));
    QMessageBox* box = Real().OpenBoxes().value(0);
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // The box must neither cover the strip nor leave the available area. On failure the message
    // gives its position and size.
    QVERIFY2(!box->frameGeometry().intersects(strip.frameGeometry()),
             qPrintable(QStringLiteral("box %1,%2 %3x%4")
                            .arg(box->x())
                            .arg(box->y())
                            .arg(box->width())
                            .arg(box->height())));
    QVERIFY(screen.contains(box->frameGeometry()));
}

void TestMessageBoxes::heldBackUntilStartUpEnds()
{
    // Both widgets are on the heap because the test deletes them: strip at the end to take its box
    // along, gone while boxes are still held back.
    auto* strip = new QWidget;
    strip->show();
    auto* gone = new QWidget;
    StderrLines err;
    {
        // Holds nest. Boxes appear only when the outermost MessageBoxesHeldBack ends, while each
        // message still reaches stderr at once.
        MessageBoxesHeldBack startup;
        {
            MessageBoxesHeldBack nested;
            ShowAlert(strip, QStringLiteral("Unable to obtain selected network adapter!"));
        }
        ShowAppMessage(QStringLiteral("settings"), MessageIcon::Exclamation, gone);
        // Said on stderr at once; no box yet, also after the nested hold ended.
        QCOMPARE(err.Lines().size(), 2);
        QVERIFY(Real().OpenBoxes().isEmpty());
        delete gone;
    }
    const QList<QMessageBox*> open = Real().OpenBoxes();
    QCOMPARE(open.size(), 2);
    QCOMPARE(open[0]->parentWidget(), strip);
    QCOMPARE(open[1]->text(), QStringLiteral("settings"));
    QCOMPARE(open[1]->parentWidget(), nullptr); // its owner went meanwhile
    QCOMPARE(err.Lines().size(), 2);
    delete strip; // takes its box along
    QCOMPARE(Real().OpenBoxes().size(), 1);
}

void TestMessageBoxes::waitUntilClosedAndCloseAll()
{
    // Nothing open: returns at once.
    Real().WaitUntilClosed();

    ShowAppMessage(QStringLiteral("윈도우2000/XP 이상에서만 사용하실 수 있습니다."),
                   MessageIcon::Error);
    QPointer<QMessageBox> box = Real().OpenBoxes().value(0);
    QVERIFY(box);
    bool closedByUser = false;
    // The timer fires only from an event loop, so the click shows that WaitUntilClosed keeps
    // processing events while it waits. Using the box as context drops the timer if the box goes
    // first.
    QTimer::singleShot(0, box, [&] {
        closedByUser = true;
        ClickOk(box);
    });
    Real().WaitUntilClosed();
    QVERIFY(closedByUser);
    QVERIFY(Real().OpenBoxes().isEmpty());

    ShowAppMessage(QStringLiteral("left open"), MessageIcon::None);
    box = Real().OpenBoxes().value(0);
    QVERIFY(box);
    // CloseAll deletes the boxes before it returns: the guarded pointer is already null without
    // running the event loop.
    Real().CloseAll();
    QVERIFY(box.isNull());
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
