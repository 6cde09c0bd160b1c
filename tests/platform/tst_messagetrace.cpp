/*
 * Checks that every message shown through ShowAlert and ShowAppMessage also goes to stderr as one
 * line, prefixed with the application name. The boxes themselves are recorded in a
 * RecordingMessageBoxes set through SetMessageBoxes before each test. StderrCapture points
 * descriptor 2 at a temporary file and reads it back once restored. The capture-capability check
 * is replaced through SetCaptureCapabilityProbe, and an alert carrying CaptureAlert::NoSocket
 * gains a setcap hint only when that check says no. fileCapability writes a raw
 * security.capability attribute to see which ones FileHasCaptureCapability accepts.
 */
#include "CaptureCapability.h"
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QTest>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Catches what the code under test writes to stderr.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Opened before the redirect so that its descriptor exists to be duplicated onto stderr.
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { Restore(); }
    QStringList Lines()
    {
        // Restores first, which flushes pending stderr output into the file so the read sees all
        // of it. Later output goes to the real stderr again.
        Restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    void Restore()
    {
        // m_saved is -1 once restored, so calling Lines and then the destructor restores only
        // once.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

const QString kSocketFailed = QStringLiteral("Creation of Socket(SOCK_RAW/IPPROTO_IP) failed");

} // namespace

class TestMessageTrace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyBoxIsOneLineOnStderr();
    void captureHint_data();
    void captureHint();
    void fileCapability();

private:
    RecordingMessageBoxes m_boxes;
};

void TestMessageTrace::init()
{
    m_boxes.shown.clear();
    // Boxes are recorded in m_boxes instead of opened, and the list is cleared for each test.
    SetMessageBoxes(&m_boxes);
    QCoreApplication::setApplicationName(QStringLiteral("gavelstrand"));
}

void TestMessageTrace::cleanup()
{
    // Resets both hooks so that later tests get the defaults back.
    SetMessageBoxes(nullptr);
    SetCaptureCapabilityProbe(nullptr);
}

void TestMessageTrace::everyBoxIsOneLineOnStderr()
{
    SetCaptureCapabilityProbe([] { return true; });
    StderrCapture err;
    ShowAlert(nullptr, QStringLiteral("WSARecv failed. Code 11"));
    ShowAppMessage(QStringLiteral("윈도우2000/XP 이상에서만 사용하실 수 있습니다."),
                   MessageIcon::Error);
    // Line breaks and the spaces after them become single spaces, and the trailing break is
    // dropped, giving one stderr line. The box keeps the text as given.
    ShowAppMessage(QStringLiteral("first line\n  second line\n"), MessageIcon::Exclamation);
    QCOMPARE(err.Lines(),
             (QStringList{"gavelstrand: Alert!: WSARecv failed. Code 11",
                          "gavelstrand: 윈도우2000/XP 이상에서만 사용하실 수 있습니다.",
                          "gavelstrand: first line second line"}));
    QCOMPARE(m_boxes.shown.size(), 3); // and each box was shown as before
    QCOMPARE(m_boxes.shown[2].text, QStringLiteral("first line\n  second line\n"));
}

void TestMessageTrace::captureHint_data()
{
    QTest::addColumn<QString>("alert");
    QTest::addColumn<int>("code"); // -1: an alert without a capture code
    QTest::addColumn<bool>("mayCapture");
    QTest::addColumn<bool>("hinted");

    const int socket = int(CaptureAlert::NoSocket);
    QTest::newRow("no capability") << kSocketFailed << socket << false << true;
    QTest::newRow("capability held") << kSocketFailed << socket << true << false;
    QTest::newRow("another failure")
        << QStringLiteral("Bind call failed!") << int(CaptureAlert::BindFailed) << false << false;
    // The hint keys on the code the capture gives, not on the words.
    QTest::newRow("the socket's words without its code") << kSocketFailed << -1 << false << false;
}

void TestMessageTrace::captureHint()
{
    QFETCH(QString, alert);
    QFETCH(int, code);
    QFETCH(bool, mayCapture);
    QFETCH(bool, hinted);

    SetCaptureCapabilityProbe([mayCapture] { return mayCapture; });
    StderrCapture err;
    // A negative code selects the overload without a CaptureAlert, so the alert carries only its
    // words.
    if (code < 0)
        ShowAlert(nullptr, alert);
    else
        ShowAlert(nullptr, alert, CaptureAlert(code));
    const QStringList lines = err.Lines();
    QCOMPARE(m_boxes.shown.size(), 1);
    const QString box = m_boxes.shown[0].text;
    QCOMPARE(lines.size(), 1);
    QVERIFY(box.startsWith(alert));
    if (hinted) {
        const QString hint =
            QStringLiteral("To count traffic the program needs the capture capability: "
                           "sudo setcap cap_net_raw,cap_bpf+ep %1 (or install the gavelstrand "
                           "package).")
                .arg(QString::fromStdString(ProgramPath()));
        // In the box the hint follows on a new line; on stderr it follows after a space, keeping
        // one line.
        QCOMPARE(box, alert + u'\n' + hint);
        QCOMPARE(lines[0], QStringLiteral("gavelstrand: Alert!: ") + alert + u' ' + hint);
        // ProgramPath names the running executable, here this test binary.
        QVERIFY(ProgramPath().find("tst_messagetrace") != std::string::npos);
    } else {
        QCOMPARE(box, alert);
        QCOMPARE(lines[0], QStringLiteral("gavelstrand: Alert!: ") + alert);
    }
}

void TestMessageTrace::fileCapability()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    const std::string path = file.fileName().toStdString();
    // A fresh file has no capability attribute, and a path that does not exist counts as having
    // none.
    QVERIFY(!FileHasCaptureCapability(path));
    QVERIFY(!FileHasCaptureCapability("/nonexistent/gavelstrand"));

    // The attribute setcap writes for cap_net_raw+ep (revision 2), and one
    // with another capability only.
    struct
    {
        // The revision-2 layout: a magic word holding the revision and the effective flag, then
        // permitted and inheritable masks for capabilities 0 to 31 and 32 to 63. Bit 13 is
        // CAP_NET_RAW.
        uint32_t magic, permitted0, inheritable0, permitted1, inheritable1;
    } raw{0x02000000 | 0x1, 1u << 13, 0, 0, 0};
    if (setxattr(path.c_str(), "security.capability", &raw, sizeof raw, 0) != 0)
        QSKIP("setting file capabilities needs CAP_SETFCAP and a file system that keeps them");
    QVERIFY(FileHasCaptureCapability(path));
    // With only bit 12 set and bit 13 cleared, the file no longer counts as having the capture
    // capability.
    raw.permitted0 = 1u << 12; // CAP_NET_ADMIN
    QCOMPARE(setxattr(path.c_str(), "security.capability", &raw, sizeof raw, 0), 0);
    QVERIFY(!FileHasCaptureCapability(path));
}

QTEST_GUILESS_MAIN(TestMessageTrace)
#include "tst_messagetrace.moc"
