// The strip's window states as an X11 client sees them, read with xprop and
// xwininfo. Runs on a real X server (CTest starts it under xvfb-run).
#include "WindowAppearance.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Announces a window manager by name the way EWMH has it (a check window named
// on the root window and on itself) without being one.
class AnnouncedWindowManager
{
public:
    // Opens its own X connection, separate from Qt's, so the announcement comes from another
    // client.
    explicit AnnouncedWindowManager(const QByteArray& name) : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        m_check = xcb_generate_id(m_c);
        // A 1×1 input-only window placed off screen at -10,-10 serves as the check window; it
        // never draws.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_check, m_root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
        // The check property names the check window both on the root and on the check window
        // itself; both are set here.
        for (xcb_window_t w : {m_root, m_check})
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, check, XCB_ATOM_WINDOW, 32, 1,
                                &m_check);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_check, Atom("_NET_WM_NAME"),
                            Atom("UTF8_STRING"), 8, static_cast<uint32_t>(name.size()),
                            name.constData());
        // Without this round trip the properties might still be queued when the strip is shown.
        Sync();
    }
    // Removes the root's check property, then destroys the window, so later tests see no window
    // manager announced.
    ~AnnouncedWindowManager()
    {
        xcb_delete_property(m_c, m_root, Atom("_NET_SUPPORTING_WM_CHECK"));
        xcb_destroy_window(m_c, m_check);
        Sync();
        xcb_disconnect(m_c);
    }

private:
    // Interns an atom synchronously. If there is no reply it yields XCB_ATOM_NONE, and the reply
    // is freed either way.
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    }
    // A round trip: everything sent is in place before the test goes on.
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_check = 0;
};

} // namespace

// Each test drives a real QWidget through the WindowAppearance helpers, then reads the resulting
// window state back through the xprop and xwininfo command-line tools.
class TestX11Strip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statesAndOpacityOnFirstMap();
    void opacityChangedWhileShown_data();
    void opacityChangedWhileShown();
    void leaveTopBandWhileShown();
    void changeBandWhileHidden_data();
    void changeBandWhileHidden();
    void changeBandWhileShownThenHideAndShow_data();
    void changeBandWhileShownThenHideAndShow();
    void statesSurviveHideAndShow();
    void opacityGivenAgainAtEveryShow();
    void opacityTakenAndGivenAfterEveryMap();
    void bypassesOnlyTheWlrootsWindowManager_data();
    void bypassesOnlyTheWlrootsWindowManager();
    void fixedSizeHints_data();
    void fixedSizeHints();

private:
    static QString tool(const QString& program, const QStringList& args);
    static QStringList netWmState(WId id);
    static qint64 opacityProperty(WId id);
    static QString mapState(WId id);
    static QString windowInfo(WId id, const QString& field);
    static std::optional<QSize> hintSize(const QString& hints, const QString& which);
    static void makeStrip(QWidget& w, int percent);
    static void checkShownStrip(QWidget& w, bool onTop);
};

// Waits up to 10 seconds. On timeout it returns an empty string, which the parsers below turn into
// an empty list, -1 or an empty string.
QString TestX11Strip::tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// "_NET_WM_STATE(ATOM) = _NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_ABOVE"
QStringList TestX11Strip::netWmState(WId id)
{
    // Only the part after " = " holds atoms; xprop's "not found" reply has no " = ", so it yields
    // an empty list.
    const QString out = tool("xprop", {"-id", QString::number(id), "_NET_WM_STATE"}).trimmed();
    const int eq = out.indexOf(QLatin1String(" = "));
    if (eq < 0)
        return {};
    QStringList atoms = out.mid(eq + 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& a : atoms)
        a = a.trimmed();
    return atoms;
}

qint64 TestX11Strip::opacityProperty(WId id)
{
    // The value is xprop's decimal CARDINAL, so 70% gives 178 × 0x01010101 = 2998055602. The
    // result is -1 when the property is absent.
    const QString out =
        tool("xprop", {"-id", QString::number(id), "_NET_WM_WINDOW_OPACITY"}).trimmed();
    const int eq = out.indexOf(QLatin1String(" = "));
    return eq < 0 ? -1 : out.mid(eq + 3).toLongLong();
}

QString TestX11Strip::mapState(WId id)
{
    const QString out = tool("xwininfo", {"-id", QString::number(id)});
    const int at = out.indexOf(QLatin1String("Map State: "));
    // 11 is the length of "Map State: ". The value is taken up to the end of that line.
    return at < 0 ? QString() : out.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// A line of xwininfo, as in "Override Redirect State: yes".
QString TestX11Strip::windowInfo(WId id, const QString& field)
{
    const QString out = tool("xwininfo", {"-id", QString::number(id)});
    // The field name goes into the pattern as given; the fields passed here contain no
    // regular-expression metacharacters. The multiline option lets ^ and $ match at each line.
    const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(.*)$").arg(field),
                                  QRegularExpression::MultilineOption);
    return line.match(out).captured(1).trimmed();
}

// "program specified resize increment: 2 by 2" in xprop's WM_NORMAL_HINTS;
// nothing when the hint is not there.
std::optional<QSize> TestX11Strip::hintSize(const QString& hints, const QString& which)
{
    // A sign is allowed in the numbers so that a negative hint is still read, not missed.
    const QRegularExpression line(QStringLiteral("specified %1: (-?\\d+) by (-?\\d+)").arg(which));
    const QRegularExpressionMatch m = line.match(hints);
    if (!m.hasMatch())
        return std::nullopt;
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

// The geometry here is the one the override-redirect test reads back as 880, 741, 139 and 22.
void TestX11Strip::makeStrip(QWidget& w, int percent)
{
    MakeToolStrip(&w);
    ApplyOpacity(&w, percent);
    w.setGeometry(880, 741, 139, 22);
}

void TestX11Strip::initTestCase()
{
    // Skips the whole class on any other platform plugin, since every test reads X11 state.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable("xprop").isEmpty() ||
        QStandardPaths::findExecutable("xwininfo").isEmpty())
        QSKIP("needs xprop and xwininfo (x11-utils)");
    // This only logs whether a window manager is present; no test depends on the result.
    const bool wm = !tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("not found");
    qInfo("window manager: %s", wm ? "yes" : "none");
}

void TestX11Strip::statesAndOpacityOnFirstMap()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();
    QCOMPARE(mapState(id), QStringLiteral("IsViewable"));
    const QStringList states = netWmState(id);
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
    QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), qPrintable(states.join(' ')));
    // 70% is the alpha 178 checked in the appearance tests.
    QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101); // 178/255 of 0xFFFFFFFF
}

void TestX11Strip::opacityChangedWhileShown_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("alpha");
    QTest::newRow("20") << 20 << 51;
    QTest::newRow("57") << 57 << 145;
    QTest::newRow("100") << 100 << 255;
}

void TestX11Strip::opacityChangedWhileShown()
{
    QFETCH(int, percent);
    QFETCH(int, alpha);
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ApplyOpacity(&w, percent);
    // QTRY_COMPARE because the new level reaches the X server asynchronously; xprop is run again
    // until it matches or times out.
    QTRY_COMPARE(opacityProperty(w.winId()), qint64(alpha) * 0x01010101);
}

void TestX11Strip::leaveTopBandWhileShown()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();

    SetStaysOnTop(&w, false);
    QCOMPARE(w.winId(), id);
    QTRY_VERIFY(!netWmState(id).contains("_NET_WM_STATE_ABOVE"));
    QCOMPARE(mapState(id), QStringLiteral("IsViewable"));
    QVERIFY(netWmState(id).contains("_NET_WM_STATE_SKIP_TASKBAR"));

    SetStaysOnTop(&w, true);
    QTRY_VERIFY(netWmState(id).contains("_NET_WM_STATE_ABOVE"));
    QCOMPARE(mapState(id), QStringLiteral("IsViewable"));
    QCOMPARE(w.winId(), id);
}

void TestX11Strip::changeBandWhileHidden_data()
{
    QTest::addColumn<bool>("onTop");
    QTest::newRow("to normal") << false;
    QTest::newRow("back on top") << true;
}

// The strip starts in the opposite band, so the later SetStaysOnTop is a real change.
void TestX11Strip::changeBandWhileHidden()
{
    QFETCH(bool, onTop);
    QWidget w;
    makeStrip(w, 70);
    SetStaysOnTop(&w, !onTop);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The native id is taken before hiding, because the band change may replace the native window.
    const WId before = w.windowHandle()->winId();
    w.hide();
    QTRY_COMPARE(mapState(before), QStringLiteral("IsUnMapped"));

    SetStaysOnTop(&w, onTop);
    // Lets the event loop run so that any stray map caused by the band change would show up.
    QTest::qWait(100);
    QVERIFY(!w.isVisible()); // a hidden strip stays hidden
    // If Qt dropped the QWindow, the old id is checked instead.
    const WId id = w.windowHandle() ? w.windowHandle()->winId() : before;
    QVERIFY(mapState(id) != QStringLiteral("IsViewable"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    checkShownStrip(w, onTop);
}

void TestX11Strip::changeBandWhileShownThenHideAndShow_data()
{
    QTest::addColumn<bool>("onTop");
    QTest::newRow("to normal") << false;
    QTest::newRow("back on top") << true;
}

void TestX11Strip::changeBandWhileShownThenHideAndShow()
{
    QFETCH(bool, onTop);
    QWidget w;
    makeStrip(w, 70);
    SetStaysOnTop(&w, !onTop);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetStaysOnTop(&w, onTop);
    QVERIFY(w.isVisible());

    // Hidden and shown again at once, and with the event loop running between.
    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Waits for the window state atoms, which can arrive after the expose event.
    QTRY_COMPARE(netWmState(w.windowHandle()->winId()).contains("_NET_WM_STATE_SKIP_TASKBAR"),
                 true);
    checkShownStrip(w, onTop);

    // The second round changes the band back and hides, with the event loop running 100 ms before
    // the show.
    SetStaysOnTop(&w, !onTop);
    w.hide();
    QTest::qWait(100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    checkShownStrip(w, !onTop);
}

// The opacity expected here is fixed at 178 because every caller builds its strip with
// makeStrip(w, 70).
void TestX11Strip::checkShownStrip(QWidget& w, bool onTop)
{
    // After a change of the band Qt may have replaced the native window; the
    // QWindow knows the current one.
    const WId id = w.windowHandle()->winId();
    QTRY_COMPARE(mapState(id), QStringLiteral("IsViewable"));
    QTRY_COMPARE(netWmState(id).contains("_NET_WM_STATE_ABOVE"), onTop);
    const QStringList states = netWmState(id);
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
    QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101);
}

// No band change happens here, so the same native id stays valid across both rounds.
void TestX11Strip::statesSurviveHideAndShow()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();
    for (int round = 0; round < 2; ++round) {
        w.hide();
        QTRY_COMPARE(mapState(id), QStringLiteral("IsUnMapped"));
        w.show();
        QTRY_COMPARE(mapState(id), QStringLiteral("IsViewable"));
        const QStringList states = netWmState(id);
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
        QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), qPrintable(states.join(' ')));
        QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101);
    }
}

void TestX11Strip::bypassesOnlyTheWlrootsWindowManager_data()
{
    QTest::addColumn<QByteArray>("windowManager");
    QTest::addColumn<bool>("bypass");
    // Of these rows, only the first window manager name is expected to make the strip
    // override-redirect. The last row announces nothing.
    QTest::newRow("wlroots (sway, river, labwc)") << QByteArray("wlroots wm") << true;
    QTest::newRow("Openbox") << QByteArray("Openbox") << false;
    QTest::newRow("GNOME Shell") << QByteArray("GNOME Shell") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestX11Strip::bypassesOnlyTheWlrootsWindowManager()
{
    QFETCH(QByteArray, windowManager);
    QFETCH(bool, bypass);
    // Held in an optional so the announcement, when there is one, is removed by its destructor at
    // the end of the test.
    std::optional<AnnouncedWindowManager> announced;
    if (!windowManager.isEmpty())
        announced.emplace(windowManager);

    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.winId();
    // An override-redirect window is placed by the program itself, so the position and size checks
    // below hold in both cases.
    QCOMPARE(windowInfo(id, "Override Redirect State"), bypass ? "yes" : "no");
    // Where the program put it, at its own size.
    QCOMPARE(windowInfo(id, "Absolute upper-left X"), QStringLiteral("880"));
    QCOMPARE(windowInfo(id, "Absolute upper-left Y"), QStringLiteral("741"));
    QCOMPARE(windowInfo(id, "Width"), QStringLiteral("139"));
    QCOMPARE(windowInfo(id, "Height"), QStringLiteral("22"));
    // Hidden and shown again it stays what it was.
    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The id is read again from the QWindow in case the hide and show replaced the native window.
    QCOMPARE(windowInfo(w.windowHandle()->winId(), "Override Redirect State"),
             bypass ? "yes" : "no");
}

// A strip of fixed size announces size hints under which a window manager
// that follows ICCCM can give it exactly that size in device pixels and no
// other: minimum = maximum = the size, and a resize increment (which Qt sets
// on a scaled screen) counted from a base it divides the size from. CTest
// runs this at QT_SCALE_FACTOR 1.25, 1.5, 2 and 3 as well.
void TestX11Strip::fixedSizeHints_data()
{
    // The two rows fix the size on an already mapped window and on one that has no native window
    // yet.
    QTest::addColumn<bool>("fixedBeforeShow");
    QTest::newRow("fixed while shown") << false;
    QTest::newRow("fixed before the first show") << true;
}

void TestX11Strip::fixedSizeHints()
{
    QFETCH(bool, fixedBeforeShow);
    QWidget w;
    MakeToolStrip(&w);
    w.setGeometry(100, 100, 139, 22);
    if (fixedBeforeShow)
        FixStripSize(&w, QSize(139, 22));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (!fixedBeforeShow)
        FixStripSize(&w, QSize(139, 22));
    const qreal ratio = w.devicePixelRatioF();
    // Device pixels are logical size times ratio, rounded. At 1.5, 139 gives 208.5, which rounds
    // to 209, and 22 gives 33.
    const QSize device(qRound(139 * ratio), qRound(22 * ratio));
    qInfo("ratio %g: %dx%d device pixels", ratio, device.width(), device.height());

    const auto normalHints = [&] {
        return tool("xprop", {"-id", QString::number(w.winId()), "WM_NORMAL_HINTS"});
    };
    // The hints may be updated after the expose, so the minimum size is polled first; the rest are
    // then read from one snapshot.
    QTRY_COMPARE(hintSize(normalHints(), "minimum size"), device);
    const QString hints = normalHints();
    QCOMPARE(hintSize(hints, "maximum size"), device);
    // With no base size, base equals the size, so rest is 0 × 0 and any positive increment divides
    // it.
    if (const std::optional<QSize> increment = hintSize(hints, "resize increment")) {
        // ICCCM: without a base size the minimum size serves as the base.
        const QSize base = hintSize(hints, "base size").value_or(device);
        const QSize rest = device - base;
        QVERIFY2(rest.width() >= 0 && rest.height() >= 0, qPrintable(hints));
        QVERIFY2(increment->width() > 0 && rest.width() % increment->width() == 0,
                 qPrintable(hints));
        QVERIFY2(increment->height() > 0 && rest.height() % increment->height() == 0,
                 qPrintable(hints));
    }
    // The actual window size must match the hinted device size, not just the hints.
    QCOMPARE(windowInfo(w.winId(), "Width").toInt(), device.width());
    QCOMPARE(windowInfo(w.winId(), "Height").toInt(), device.height());
}

void TestX11Strip::opacityGivenAgainAtEveryShow()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    struct Round
    {
        // The rounds run in order: the level is kept twice, then set to 40% while hidden, which
        // gives 40 × 255 / 100 = 102.
        int percent; // set while hidden; 0: left as it is
        int alpha;
    };
    for (const Round round : {Round{0, 178}, Round{0, 178}, Round{40, 102}}) {
        const WId hidden = w.windowHandle()->winId();
        w.hide();
        QTRY_COMPARE(mapState(hidden), QStringLiteral("IsUnMapped"));
        // Whoever dropped the level while the window was withdrawn (a
        // compositor, a window manager): the next show gives it again.
        tool("xprop", {"-id", QString::number(hidden), "-remove", "_NET_WM_WINDOW_OPACITY"});
        // Waits until the removal is visible, so the check after show cannot pass on the old
        // value.
        QTRY_COMPARE(opacityProperty(hidden), qint64(-1));
        if (round.percent)
            ApplyOpacity(&w, round.percent);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const WId id = w.windowHandle()->winId();
        QTRY_COMPARE(opacityProperty(id), qint64(round.alpha) * 0x01010101);
        QCOMPARE(qRound(w.windowOpacity() * 255), round.alpha);
        QCOMPARE(qRound64(w.windowHandle()->opacity() * 0xFFFFFFFFu),
                 qint64(round.alpha) * 0x01010101);
    }
    // Also after a change of the band, when Qt makes the native window anew.
    SetStaysOnTop(&w, false);
    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(opacityProperty(w.windowHandle()->winId()), qint64(102) * 0x01010101);
}

namespace {

// What another client (a compositor) is told about one window: its maps and
// the changes of one property, in the order the X server sent them.
class WindowWatcher
{
public:
    // A second connection selects structure and property events on a window it does not own, as a
    // compositor would.
    WindowWatcher(WId window, const char* property)
        : m_c(xcb_connect(nullptr, nullptr)), m_window(static_cast<xcb_window_t>(window))
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(property)), property),
            nullptr);
        m_atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_window, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    ~WindowWatcher() { xcb_disconnect(m_c); }

    // "map", "unmap", "deleted", "new": everything sent until now.
    QStringList Events()
    {
        Sync(); // the server has sent all it had for us before this reply
        QStringList seen;
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            // The top bit marks events sent by another client with SendEvent, so it is masked off
            // before the type is compared.
            switch (e->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                seen << QStringLiteral("map");
                break;
            case XCB_UNMAP_NOTIFY:
                seen << QStringLiteral("unmap");
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                // Changes of other properties are ignored; only the watched atom is reported, as
                // deleted or new.
                if (p->atom == m_atom)
                    seen << (p->state == XCB_PROPERTY_DELETE ? QStringLiteral("deleted")
                                                             : QStringLiteral("new"));
                break;
            }
            default:
                break;
            }
            std::free(e);
        }
        return seen;
    }

private:
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
    xcb_window_t m_window;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
};

} // namespace

void TestX11Strip::opacityTakenAndGivenAfterEveryMap()
{
    QWidget w;
    makeStrip(w, 70);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const WId id = w.windowHandle()->winId();
    // The watcher starts after the first show, so only the events of the three hide-and-show
    // rounds are seen.
    WindowWatcher watcher(id, "_NET_WM_WINDOW_OPACITY");
    for (int round = 0; round < 3; ++round) {
        w.hide();
        QTRY_COMPARE(mapState(id), QStringLiteral("IsUnMapped"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Without a band change, hide and show must keep the same native window that the watcher
        // listens on.
        QCOMPARE(w.windowHandle()->winId(), id);
        // The level after the map: taken away, then given again, so that a
        // compositor holding the old value sees it change.
        QStringList events;
        // The comma expression adds each new batch to events on every retry. The wait ends once a
        // "new" follows the last "map".
        QTRY_VERIFY2((events += watcher.Events(), events.lastIndexOf(QStringLiteral("new")) >
                                                      events.lastIndexOf(QStringLiteral("map"))),
                     qPrintable(events.join(QLatin1Char(' '))));
        // Only the events after the last map are judged, so a delete from an earlier round does
        // not count.
        const QStringList afterMap = events.mid(events.lastIndexOf(QStringLiteral("map")) + 1);
        // The level must be deleted and then given again after the map, not merely rewritten.
        QVERIFY2(afterMap.indexOf(QStringLiteral("deleted")) >= 0 &&
                     afterMap.indexOf(QStringLiteral("deleted")) <
                         afterMap.lastIndexOf(QStringLiteral("new")),
                 qPrintable(events.join(QLatin1Char(' '))));
        QCOMPARE(opacityProperty(id), qint64(178) * 0x01010101);
    }
}

QTEST_MAIN(TestX11Strip)
#include "tst_x11strip.moc"
