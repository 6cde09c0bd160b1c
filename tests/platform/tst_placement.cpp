/*
 * Tests the geometry that places the strip window and the boxes beside it, on ScreenRect values
 * given as left, top, right and bottom. PlaceNearTray and PlaceClearOfBars put the kStripWidth x
 * kStripHeight strip 5 pixels inside a corner, clear of a taskbar rectangle or of everything
 * outside a usable rectangle. PlaceKeptStrip puts a dragged strip back on one of several monitors
 * at that monitor's strip size, and PlaceBeside sets a box next to an owner. TaskbarRect,
 * LogicalUsableArea and UsableAreaFromReplies derive the bar and usable areas those take, from Qt
 * screen rectangles, a scale factor and the compositor's JSON replies.
 */
#include "CompositorBars.h"
#include "Placement.h"

#include <QRect>
#include <QTest>

// Metatypes so these structs and the screen list can be QTest data columns.
Q_DECLARE_METATYPE(ScreenRect)
Q_DECLARE_METATYPE(StripSpot)
Q_DECLARE_METATYPE(std::vector<PlacementScreen>)

namespace QTest {
// Lets QCOMPARE print a failing ScreenRect as (left,top,right,bottom); QTest frees the qstrdup
// copy.
template <> char* toString(const ScreenRect& r)
{
    return qstrdup(QByteArray("(%1,%2,%3,%4)")
                       .replace("%1", QByteArray::number(r.left))
                       .replace("%2", QByteArray::number(r.top))
                       .replace("%3", QByteArray::number(r.right))
                       .replace("%4", QByteArray::number(r.bottom))
                       .constData());
}
} // namespace QTest

class TestPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placeNearTray_data();
    void placeNearTray();
    void placeKeptStrip_data();
    void placeKeptStrip();
    void keptSpotOnlyOnceDragged();
    void placeClearOfBars_data();
    void placeClearOfBars();
    void usableAreaFromReplies_data();
    void usableAreaFromReplies();
    void logicalUsableArea();
    void taskbarRect_data();
    void taskbarRect();
    void placeBeside_data();
    void placeBeside();
};

void TestPlacement::placeNearTray_data()
{
    QTest::addColumn<ScreenRect>("desktop");
    QTest::addColumn<ScreenRect>("taskbar");
    QTest::addColumn<ScreenRect>("strip");

    // On a 1024 x 768 desktop with no bar in the way, the strip spans 880,741 to 1019,763: 5
    // pixels in from the bottom-right.
    const ScreenRect d{0, 0, 1024, 768};
    QTest::newRow("bottom") << d << ScreenRect{0, 738, 1024, 768}
                            << ScreenRect{880, 711, 1019, 733};
    // The bar's height, 34, decides how far the strip is lifted, not where its top edge lies: its
    // bottom is 768 - 34 - 5 = 729.
    QTest::newRow("bottom past the edges")
        << d << ScreenRect{-2, 736, 1026, 770} << ScreenRect{880, 707, 1019, 729};
    // A 60-wide right bar moves the strip left, to a right edge of 1024 - 60 - 5 = 959.
    QTest::newRow("right 60") << d << ScreenRect{964, 0, 1024, 768}
                              << ScreenRect{820, 741, 959, 763};
    // Top, left and no bar all leave the strip in the default corner.
    QTest::newRow("top") << d << ScreenRect{0, 0, 1024, 30} << ScreenRect{880, 741, 1019, 763};
    QTest::newRow("left") << d << ScreenRect{0, 0, 60, 768} << ScreenRect{880, 741, 1019, 763};
    QTest::newRow("none") << d << ScreenRect{0, 0, 0, 0} << ScreenRect{880, 741, 1019, 763};
    // A bottom bar that is not flush with the right edge still only lifts the strip.
    QTest::newRow("bottom, short")
        << d << ScreenRect{0, 728, 900, 768} << ScreenRect{880, 701, 1019, 723};
    // The right-dock rule needs both: flush right and not starting at column 0.
    QTest::newRow("full-width right-flush bar at bottom")
        << ScreenRect{0, 0, 1920, 1080} << ScreenRect{0, 1040, 1920, 1080}
        << ScreenRect{1776, 1013, 1915, 1035};
    // This bar is flush right and starts at column 1872. The strip goes left of it, to 1920 - 48 -
    // 5 = 1867, and is lifted by the bar's 980-pixel height to a bottom of 1080 - 980 - 5 = 95.
    QTest::newRow("right bar not from the top")
        << ScreenRect{0, 0, 1920, 1080} << ScreenRect{1872, 100, 1920, 1080}
        << ScreenRect{1728, 73, 1867, 95};
}

void TestPlacement::placeNearTray()
{
    QFETCH(ScreenRect, desktop);
    QFETCH(ScreenRect, taskbar);
    QFETCH(ScreenRect, strip);
    const ScreenRect got = PlaceNearTray(desktop, taskbar);
    QCOMPARE(got, strip);
    // Whatever the bar, the result keeps the strip's size.
    QCOMPARE(got.right - got.left, kStripWidth);
    QCOMPARE(got.bottom - got.top, kStripHeight);
}

void TestPlacement::placeKeptStrip_data()
{
    QTest::addColumn<std::vector<PlacementScreen>>("screens");
    QTest::addColumn<StripSpot>("spot");
    QTest::addColumn<ScreenRect>("strip");
    QTest::addColumn<int>("screen");

    // One 1024 x 768 monitor with a 30-pixel panel along the bottom.
    const PixelSize one{139, 22}, two{278, 44};
    // Each PlacementScreen holds monitor geometry, available area and the strip's pixel size
    // there; one is scale 1, two is scale 2.
    const std::vector<PlacementScreen> single{{{0, 0, 1024, 768}, {0, 0, 1024, 738}, one}};
    QTest::newRow("inside") << single << StripSpot{300, 200} << ScreenRect{300, 200, 439, 222} << 0;
    // 885 = 1024 - 139 and 716 = 738 - 22: the strip sits flush with the available area's corner.
    QTest::newRow("at the available corner")
        << single << StripSpot{885, 716} << ScreenRect{885, 716, 1024, 738} << 0;
    // Spots out of range are clamped into the available area one axis at a time, keeping the other
    // coordinate.
    QTest::newRow("partly off the left")
        << single << StripSpot{-50, 200} << ScreenRect{0, 200, 139, 222} << 0;
    QTest::newRow("partly off the right")
        << single << StripSpot{950, 200} << ScreenRect{885, 200, 1024, 222} << 0;
    QTest::newRow("partly off the top")
        << single << StripSpot{300, -10} << ScreenRect{300, 0, 439, 22} << 0;
    QTest::newRow("partly under the panel")
        << single << StripSpot{300, 730} << ScreenRect{300, 716, 439, 738} << 0;
    // Kept on a larger desktop than there is now.
    QTest::newRow("beyond the corner of a smaller screen")
        << single << StripSpot{1800, 1000} << ScreenRect{885, 716, 1024, 738} << 0;
    QTest::newRow("far off the top left")
        << single << StripSpot{-1048576, -1048576} << ScreenRect{0, 0, 139, 22} << 0;
    // No work area known: the whole monitor.
    QTest::newRow("no available area")
        << std::vector<PlacementScreen>{{{0, 0, 1024, 768}, {0, 0, 0, 0}, one}}
        << StripSpot{950, 760} << ScreenRect{885, 746, 1024, 768} << 0;

    // The scale went up since the strip was dropped by the bottom-right
    // corner: the strip, twice its size, grows from its kept corner and is
    // moved back onto the screen.
    QTest::newRow("bigger scale")
        << std::vector<PlacementScreen>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, two}}
        << StripSpot{1776, 1013} << ScreenRect{1642, 996, 1920, 1040} << 0;
    // Above, 1776 + 278 passes 1920 and 1013 + 44 passes 1040, so the doubled strip is pulled back
    // to 1642,996. Here, well inside, it keeps its top-left at 960,540.
    QTest::newRow("bigger scale, inside")
        << std::vector<PlacementScreen>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, two}}
        << StripSpot{960, 540} << ScreenRect{960, 540, 1238, 584} << 0;

    // A 1920 x 1080 monitor at scale 1 with a 40-pixel panel, a 2560 x 1440
    // one at scale 2 to its right, and a 1280 x 1024 one to its left.
    const PlacementScreen a{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, one};
    const PlacementScreen b{{1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, two};
    const PlacementScreen c{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, one};
    // A strip's index in this list is the screen number the result reports.
    const std::vector<PlacementScreen> three{a, b, c};
    // On the scale-2 monitor the strip is 278 x 44.
    QTest::newRow("on the second monitor")
        << three << StripSpot{2500, 500} << ScreenRect{2500, 500, 2778, 544} << 1;
    QTest::newRow("on the monitor left of the origin")
        << three << StripSpot{-1000, 300} << ScreenRect{-1000, 300, -861, 322} << 2;
    // Across the edge, most of it on the first monitor at that monitor's
    // size: it stays there (at the second's larger size more of it would
    // reach over).
    QTest::newRow("across two monitors, mostly on the first")
        << three << StripSpot{1800, 100} << ScreenRect{1781, 100, 1920, 122} << 0;
    // At 139 wide, a spot at 1800 spans 1800..1939, 120 pixels on the first monitor, so the row
    // above stays there and is pushed left to 1781. At 1900 it spans 1900..2039, only 20 pixels on
    // the first, so it moves to the second at 278 x 44, starting at that monitor's edge, 1920.
    QTest::newRow("across two monitors, mostly on the second")
        << three << StripSpot{1900, 100} << ScreenRect{1920, 100, 2198, 144} << 1;
    // The monitor it was on is gone: onto the nearest one left.
    QTest::newRow("on a monitor unplugged, right")
        << std::vector<PlacementScreen>{c, a} << StripSpot{2500, 500}
        << ScreenRect{1781, 500, 1920, 522} << 1;
    // With b gone, the row above lands at 2500 on a, listed second, at 1920 - 139 = 1781. Here c
    // is gone and -1000 lands on a at x 0, with y 1000 still fitting above the panel at 1040.
    QTest::newRow("on a monitor unplugged, left")
        << std::vector<PlacementScreen>{a, b} << StripSpot{-1000, 1000}
        << ScreenRect{0, 1000, 139, 1022} << 0;
    // At y 1500, b, reaching down to 1440, is nearer than a, so the strip sits on b's bottom edge
    // at 1440 - 44 = 1396. In the next row the strip at 1039..1061 is 39 pixels below the first
    // monitor and 39 above the second; the tie goes to the first, ending at its bottom, 1000.
    QTest::newRow("below every monitor, nearest the taller one")
        << std::vector<PlacementScreen>{a, b} << StripSpot{1900, 1500}
        << ScreenRect{1920, 1396, 2198, 1440} << 1;
    // Equally near: the first listed.
    QTest::newRow("equally near two monitors")
        << std::vector<PlacementScreen>{{{0, 0, 1000, 1000}, {0, 0, 1000, 1000}, one},
                                        {{0, 1100, 1000, 2100}, {0, 1100, 1000, 2100}, one}}
        << StripSpot{100, 1039} << ScreenRect{100, 978, 239, 1000} << 0;
}

void TestPlacement::placeKeptStrip()
{
    QFETCH(std::vector<PlacementScreen>, screens);
    QFETCH(StripSpot, spot);
    QFETCH(ScreenRect, strip);
    QFETCH(int, screen);
    const std::optional<PlacedStrip> got = PlaceKeptStrip(spot, screens);
    QVERIFY(got);
    QCOMPARE(got->strip, strip);
    QCOMPARE(int(got->screen), screen);
}

void TestPlacement::keptSpotOnlyOnceDragged()
{
    MeterSettings s;
    s.nStripLeft = 10;
    s.nStripTop = 20;
    QVERIFY(!KeptStripSpot(s)); // never dragged: by the tray
    s.bStripDragged = 1;
    QCOMPARE(KeptStripSpot(s), std::optional<StripSpot>(StripSpot{10, 20}));
    QVERIFY(!PlaceKeptStrip({10, 20}, {})); // no monitor
}

void TestPlacement::placeClearOfBars_data()
{
    QTest::addColumn<ScreenRect>("desktop");
    QTest::addColumn<ScreenRect>("usable");
    QTest::addColumn<ScreenRect>("strip");

    const ScreenRect d{0, 0, 1024, 768};
    // The usable area is the desktop minus bars. The strip goes to its bottom-right corner, 5
    // pixels in, unless a bar takes the bottom.
    QTest::newRow("no bar") << d << d << ScreenRect{880, 741, 1019, 763};
    // The bottom taken: the top-right corner, not above the bar.
    QTest::newRow("bar at the bottom")
        << d << ScreenRect{0, 0, 1024, 738} << ScreenRect{880, 5, 1019, 27};
    QTest::newRow("bar at the top")
        << d << ScreenRect{0, 30, 1024, 768} << ScreenRect{880, 741, 1019, 763};
    // With a top bar ending at 26 and the bottom taken, the strip goes to the top: 26 + 5 = 31.
    QTest::newRow("bars at the top and the bottom")
        << d << ScreenRect{0, 26, 1024, 738} << ScreenRect{880, 31, 1019, 53};
    // A right bar ending the usable area at 964 moves the strip to 964 - 5 = 959.
    QTest::newRow("bar at the right")
        << d << ScreenRect{0, 0, 964, 768} << ScreenRect{820, 741, 959, 763};
    QTest::newRow("bars at the right and the bottom")
        << d << ScreenRect{0, 0, 964, 738} << ScreenRect{820, 5, 959, 27};
    QTest::newRow("bar at the left")
        << d << ScreenRect{60, 0, 1024, 768} << ScreenRect{880, 741, 1019, 763};
}

void TestPlacement::placeClearOfBars()
{
    QFETCH(ScreenRect, desktop);
    QFETCH(ScreenRect, usable);
    QFETCH(ScreenRect, strip);
    const ScreenRect got = PlaceClearOfBars(desktop, usable);
    QCOMPARE(got, strip);
    // Inside the free area, whatever the bars.
    QVERIFY(got.left >= usable.left && got.right <= usable.right);
    QVERIFY(got.top >= usable.top && got.bottom <= usable.bottom);
}

// Two outputs side by side as the compositor reports them; HDMI-A-1 has a
// 30-pixel bar along its bottom, eDP-1 none.
static const QByteArray kOutputs = R"([
  {"name": "HDMI-A-1", "active": true, "current_workspace": "2",
   "rect": {"x": 1920, "y": 0, "width": 1024, "height": 768}},
  {"name": "eDP-1", "active": true, "current_workspace": "1",
   "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
  {"name": "DP-2", "active": false, "current_workspace": null,
   "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}
])";
// Workspace 3 is on HDMI-A-1 too but is not current there, so its 700 height must not be used.
static const QByteArray kWorkspaces = R"([
  {"name": "1", "output": "eDP-1", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
  {"name": "3", "output": "HDMI-A-1", "rect": {"x": 1920, "y": 0, "width": 1024, "height": 700}},
  {"name": "2", "output": "HDMI-A-1", "rect": {"x": 1920, "y": 0, "width": 1024, "height": 738}}
])";

// The output is chosen by its origin. The result is the rect of the workspace named as its
// current_workspace, relative to the output. The inactive DP-2 at 0,0 must not win over eDP-1.
void TestPlacement::usableAreaFromReplies_data()
{
    QTest::addColumn<QByteArray>("outputs");
    QTest::addColumn<QByteArray>("workspaces");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QRect>("usable"); // null: none

    // The visible workspace of the output, relative to the output.
    QTest::newRow("second output, bar at the bottom")
        << kOutputs << kWorkspaces << QPoint(1920, 0) << QRect(0, 0, 1024, 738);
    QTest::newRow("first output, no bar")
        << kOutputs << kWorkspaces << QPoint(0, 0) << QRect(0, 0, 1920, 1080);
    QTest::newRow("no output there") << kOutputs << kWorkspaces << QPoint(5000, 0) << QRect();
    // Only eDP-1 has a workspace here, so HDMI-A-1 at 1920,0 gives none.
    QTest::newRow("no workspace on the output")
        << kOutputs << QByteArray(R"([{"name": "1", "output": "eDP-1", "rect": {}}])")
        << QPoint(1920, 0) << QRect();
    QTest::newRow("not JSON") << QByteArray("i3-ipc") << kWorkspaces << QPoint(0, 0) << QRect();
}

void TestPlacement::usableAreaFromReplies()
{
    QFETCH(QByteArray, outputs);
    QFETCH(QByteArray, workspaces);
    QFETCH(QPoint, origin);
    QFETCH(QRect, usable);
    const std::optional<QRect> got = UsableAreaFromReplies(outputs, workspaces, origin);
    // A null expected QRect means no value is expected.
    QCOMPARE(got.has_value(), !usable.isNull());
    if (got)
        QCOMPARE(*got, usable);
}

void TestPlacement::logicalUsableArea()
{
    // Rounded inwards: never onto a bar.
    QCOMPARE(LogicalUsableArea(QRect(0, 0, 2048, 1477), 2.0), (ScreenRect{0, 0, 1024, 738}));
    // 45 / 1.5 = 30 and 960 / 1.5 = 640, while 1280 / 1.5 = 853.33 is cut to 853; likewise 1477 /
    // 2 = 738.5 became 738 above.
    QCOMPARE(LogicalUsableArea(QRect(0, 45, 1280, 915), 1.5), (ScreenRect{0, 30, 853, 640}));
    QCOMPARE(LogicalUsableArea(QRect(0, 0, 1024, 738), 1.0), (ScreenRect{0, 0, 1024, 738}));
}

// TaskbarRect gives the part of the screen geometry outside the available area, relative to the
// screen's top-left, or 0,0,0,0 when there is none.
void TestPlacement::taskbarRect_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<ScreenRect>("taskbar");

    const QRect g(0, 0, 1024, 768);
    QTest::newRow("bottom") << g << QRect(0, 0, 1024, 738) << ScreenRect{0, 738, 1024, 768};
    QTest::newRow("top") << g << QRect(0, 30, 1024, 738) << ScreenRect{0, 0, 1024, 30};
    QTest::newRow("left") << g << QRect(60, 0, 964, 768) << ScreenRect{0, 0, 60, 768};
    QTest::newRow("right") << g << QRect(0, 0, 964, 768) << ScreenRect{964, 0, 1024, 768};
    QTest::newRow("none") << g << g << ScreenRect{0, 0, 0, 0};
    // With bars on two sides, one is reported: bottom over top, and right over left in the next
    // row.
    QTest::newRow("bottom and top: bottom wins")
        << g << QRect(0, 24, 1024, 714) << ScreenRect{0, 738, 1024, 768};
    QTest::newRow("right and left: right wins")
        << g << QRect(40, 0, 924, 768) << ScreenRect{964, 0, 1024, 768};
    // A primary screen that is not at the desktop's origin: results are relative to it.
    const QRect off(1920, 200, 1280, 1024);
    // For a screen at 1920,200, an available height of 984 gives a bar from 984 to 1024 in screen
    // terms.
    QTest::newRow("offset screen, bottom")
        << off << QRect(1920, 200, 1280, 984) << ScreenRect{0, 984, 1280, 1024};
    QTest::newRow("offset screen, left")
        << off << QRect(1968, 200, 1232, 1024) << ScreenRect{0, 0, 48, 1024};
    QTest::newRow("offset screen, none") << off << off << ScreenRect{0, 0, 0, 0};
    // An available area outside the screen, or an empty one, yields no bar.
    QTest::newRow("available outside the screen")
        << g << QRect(1024, 0, 100, 100) << ScreenRect{0, 0, 0, 0};
    QTest::newRow("empty available") << g << QRect() << ScreenRect{0, 0, 0, 0};
}

void TestPlacement::taskbarRect()
{
    QFETCH(QRect, geometry);
    QFETCH(QRect, available);
    QFETCH(ScreenRect, taskbar);
    QCOMPARE(TaskbarRect(geometry, available), taskbar);
}

void TestPlacement::placeBeside_data()
{
    QTest::addColumn<ScreenRect>("owner");
    QTest::addColumn<ScreenRect>("expected"); // a 300 x 100 box, gap 10, 1024 x 768 screen

    // Above the strip: bottom 741 - 10 = 731, top 631, right edges both at 1019, so the left is
    // 719.
    QTest::newRow("strip in the corner: above, right edges aligned")
        << ScreenRect{880, 741, 1019, 763} << ScreenRect{719, 631, 1019, 731};
    // Right-aligned, the box would start at 139 - 300 = -161, so it is moved to 0.
    QTest::newRow("strip at the left edge: above, kept on the screen")
        << ScreenRect{0, 500, 139, 522} << ScreenRect{0, 390, 300, 490};
    QTest::newRow("strip at the top: below")
        << ScreenRect{880, 5, 1019, 27} << ScreenRect{719, 37, 1019, 137};
    // The box needs 100 + 10 pixels above 110, which gives exactly 0 to 100.
    QTest::newRow("exactly room above")
        << ScreenRect{880, 110, 1019, 132} << ScreenRect{719, 0, 1019, 100};
    // Neither 110 pixels above 50 nor below 720 fits, so the box goes left: 700 - 10 = 690, with
    // tops aligned at 50.
    QTest::newRow("tall owner at the right: to its left")
        << ScreenRect{700, 50, 1024, 720} << ScreenRect{390, 50, 690, 150};
    QTest::newRow("tall owner at the left: to its right")
        << ScreenRect{0, 50, 300, 720} << ScreenRect{310, 50, 610, 150};
    // Centred: (1024 - 300) / 2 = 362 and (768 - 100) / 2 = 334.
    QTest::newRow("no room anywhere: centred")
        << ScreenRect{0, 0, 1024, 768} << ScreenRect{362, 334, 662, 434};
}

void TestPlacement::placeBeside()
{
    QFETCH(ScreenRect, owner);
    QFETCH(ScreenRect, expected);
    QCOMPARE(PlaceBeside(owner, 300, 100, ScreenRect{0, 0, 1024, 768}, 10), expected);
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "tst_placement.moc"
