// The Windows usage window: the words and the chart of the tab chosen on its
// tab row follow the view it is given; "닫기" and the close box close it and
// it opens again; the export writes the shared CSV or says why not.
#include "../TestFolder.h"
#include "DurableFile.h"
#include "UsageChartPaint.h"
#include "UsageCsv.h"
#include "UsageWords.h"
#include "WinText.h"
#include "WinUsageWindow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>

namespace {

constexpr uint64_t kMb = 1024 * 1024;

UsageView Fixture(uint64_t todayDown)
{
    UsageView v;
    v.today = DayFromDate(2026, 12, 3);
    v.now = LocalSeconds(v.today) * kSecondsPerDay + 15 * 3600;
    v.period = PeriodSpan{DayFromDate(2026, 12, 1), DayFromDate(2027, 1, 1)};
    UsageCounts day;
    day.nDownBytes = todayDown;
    day.nUpBytes = kMb;
    v.periodDays = {day, day, day};
    v.cumulativeFees = {100, 200, 300};
    v.nFee = 300;
    v.todayHours.assign(24, UsageCounts{});
    v.todayHours[9] = day;
    v.closedPeriods = {
        {DayFromDate(2026, 11, 1), DayFromDate(2026, 11, 30), 10, int64_t(kMb), 990}};
    UsageBucket row;
    row.firstHour = FirstHourOf(v.today) + 9;
    row.counts = day;
    v.rows = {row, row};
    v.rows[1].firstHour += 1;
    return v;
}

std::wstring WindowText(HWND h)
{
    wchar_t text[1024]{};
    GetWindowTextW(h, text, int(std::size(text)));
    return text;
}

HWND Child(HWND window, const wchar_t* cls, const wchar_t* text = nullptr)
{
    return FindWindowExW(window, nullptr, cls, text);
}

// The user picks a tab on the tab row: the control's selection and its notice.
void PickTab(HWND window, int index)
{
    HWND tabs = Child(window, WC_TABCONTROLW);
    SendMessageW(tabs, TCM_SETCURSEL, WPARAM(index), 0);
    NMHDR notice{tabs, UINT_PTR(GetDlgCtrlID(tabs)), UINT(TCN_SELCHANGE)};
    SendMessageW(window, WM_NOTIFY, notice.idFrom, reinterpret_cast<LPARAM>(&notice));
}

} // namespace

TEST(WinUsageWindow, ShowsTheViewInWordsAndTheChosenTab)
{
    CUsageWindow usage(GetModuleHandleW(nullptr));
    const UsageView view = Fixture(3 * kMb);
    ASSERT_TRUE(usage.Open(view));
    HWND window = usage.Handle();
    EXPECT_EQ(WindowText(window), L"사용량 보기");
    EXPECT_EQ(WindowText(Child(window, L"Static")), Widen(UsageSummary(view)));
    EXPECT_TRUE(Child(window, L"Button", L"CSV로 내보내기...") != nullptr);
    EXPECT_TRUE(Child(window, L"Button", L"닫기") != nullptr);

    HWND tabs = Child(window, WC_TABCONTROLW);
    ASSERT_TRUE(tabs != nullptr);
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i) {
        wchar_t name[64]{};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = name;
        item.cchTextMax = int(std::size(name));
        SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(std::wstring(name), Widen(UsageTabName(kUsageTabs[i])));
    }
    // The chart fills its logical size at the window's dots per inch.
    RECT chart{};
    GetClientRect(usage.ChartHandle(), &chart);
    EXPECT_EQ(chart.right, MulDiv(kUsageChartWidth, UsageWindowDpi(), 96));

    EXPECT_EQ(usage.Tab(), UsageTab::Period);
    EXPECT_EQ(usage.Chart(), PeriodUsageChart(view));
    PickTab(window, 1);
    EXPECT_EQ(usage.Tab(), UsageTab::Today);
    EXPECT_EQ(usage.Chart(), TodayUsageChart(view));
    PickTab(window, 2);
    EXPECT_EQ(usage.Chart(), ClosedUsageChart(view));
    PickTab(window, 3);
    EXPECT_EQ(usage.Tab(), UsageTab::Apps);
    EXPECT_EQ(usage.Chart(), AppsUsageChart(view, {}));
    // The applications given with a new view show on their tab.
    AppUsageView apps;
    apps.period["firefox.exe"] = view.periodDays[0];
    usage.SetView(view, apps);
    EXPECT_EQ(usage.Chart(), AppsUsageChart(view, apps));
    EXPECT_EQ(usage.Chart().categories, (std::vector<std::string>{"firefox.exe"}));

    // A new view while open: the open tab's chart and the words follow it.
    UsageView next = Fixture(9 * kMb);
    next.nFee = 4321;
    PickTab(window, 0);
    usage.SetView(next);
    EXPECT_EQ(usage.Chart(), PeriodUsageChart(next));
    EXPECT_NE(usage.Chart(), PeriodUsageChart(view));
    EXPECT_EQ(WindowText(Child(window, L"Static")), Widen(UsageSummary(next)));
}

TEST(WinUsageWindow, CloseButtonAndCloseBoxCloseItAndItOpensAgain)
{
    CUsageWindow usage(GetModuleHandleW(nullptr));
    const UsageView view = Fixture(kMb);
    ASSERT_TRUE(usage.Open(view));
    usage.SelectTab(UsageTab::Closed);
    HWND close = Child(usage.Handle(), L"Button", L"닫기");
    SendMessageW(usage.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(close), BN_CLICKED),
                 reinterpret_cast<LPARAM>(close));
    EXPECT_FALSE(usage.IsOpen());
    EXPECT_FALSE(IsWindow(close));

    // Opened again on the tab it was closed on, with the view it is given.
    ASSERT_TRUE(usage.Open(Fixture(2 * kMb)));
    EXPECT_EQ(usage.Tab(), UsageTab::Closed);
    EXPECT_EQ(SendMessageW(Child(usage.Handle(), WC_TABCONTROLW), TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(usage.View().periodDays, Fixture(2 * kMb).periodDays);
    // A second open brings the same window back.
    HWND first = usage.Handle();
    ASSERT_TRUE(usage.Open(view));
    EXPECT_EQ(usage.Handle(), first);
    SendMessageW(usage.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(usage.IsOpen());
}

TEST(WinUsageWindow, ExportWritesTheSharedCsv)
{
    TestFolder folder;
    const UsageView view = Fixture(kMb);
    std::string error;
    ASSERT_TRUE(ExportUsageCsv(folder / L"사용량.csv", view, error)) << error;
    const FileRead written = ReadWholeFile(folder / L"사용량.csv", 1 << 20);
    ASSERT_EQ(written.outcome, FileRead::Read);
    EXPECT_EQ(written.data, FormatUsageCsv(view.rows));
    EXPECT_NE(written.data.find('\n'), written.data.rfind('\n')); // header and rows

    // Written again over the old file: replaced whole.
    UsageView shorter = view;
    shorter.rows.pop_back();
    ASSERT_TRUE(ExportUsageCsv(folder / L"사용량.csv", shorter, error)) << error;
    EXPECT_EQ(ReadWholeFile(folder / L"사용량.csv", 1 << 20).data, FormatUsageCsv(shorter.rows));
}

// "앱별 CSV로 내보내기...": the period's and today's applications, most won
// first and "기타" last, each with its share of the period's fee.
TEST(WinUsageWindow, AppExportWritesThePerApplicationTable)
{
    TestFolder folder;
    UsageView view = Fixture(kMb);
    view.nFee = 300;
    view.periodApps = {{"firefox.exe", {2 * kMb, kMb, 20, 10, 2 * kMb}},
                       {"기타", {3 * kMb, 0, 30, 0, 3 * kMb}},
                       {"my,app", {kMb, 0, 10, 0, kMb}}};
    view.todayApps = {{"firefox.exe", {kMb, 0, 10, 0, kMb}}};
    std::string error;
    ASSERT_TRUE(ExportAppUsageCsv(folder / L"앱별.csv", view, error)) << error;
    const FileRead written = ReadWholeFile(folder / L"앱별.csv", 1 << 20);
    ASSERT_EQ(written.outcome, FileRead::Read);
    // 6 MiB charged in the period: 2 MiB is 100원 of 300원, 1 MiB 50원.
    EXPECT_EQ(written.data, "\xEF\xBB\xBF"
                            "범위,앱,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,"
                            "요금 바이트,요금(원)\n"
                            "이번 기간,firefox.exe,2097152,1048576,20,10,2097152,100\n"
                            "이번 기간,\"my,app\",1048576,0,10,0,1048576,50\n"
                            "이번 기간,기타,3145728,0,30,0,3145728,150\n"
                            "오늘,firefox.exe,1048576,0,10,0,1048576,50\n");
}

TEST(WinUsageWindow, AppExportThatCannotWriteSaysWhyAndTouchesNothing)
{
    TestFolder folder;
    ASSERT_TRUE(WriteFileDurably(folder / L"plain", "kept"));
    std::string error;
    EXPECT_FALSE(ExportAppUsageCsv(folder / L"plain\\apps.csv", Fixture(kMb), error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(folder / L"plain", 1 << 20).data, "kept");
}

TEST(WinUsageWindow, ExportThatCannotWriteSaysWhyAndTouchesNothing)
{
    TestFolder folder;
    // A file where the export's folder would be.
    ASSERT_TRUE(WriteFileDurably(folder / L"plain", "kept"));
    std::string error;
    EXPECT_FALSE(ExportUsageCsv(folder / L"plain\\usage.csv", Fixture(kMb), error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(folder / L"plain", 1 << 20).data, "kept");
}
