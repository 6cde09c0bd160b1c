/*
 * Shows usage in one top-level window that is created once and reused. Open either builds the
 * window and its controls, or refreshes and raises the window that exists. Layout sizes everything
 * from the DPI and the font's metrics, and Update redraws only the summary or chart that changed.
 * Both window procedures find the object through GWLP_USERDATA, filled at WM_NCCREATE from the
 * creation parameter; WM_NCDESTROY clears every handle, so the next Open creates the window again.
 * Two buttons export CSV files.
 */
#include "WinUsageWindow.h"

#include "AppUsageTable.h"
#include "DurableFile.h"
#include "UsageChartPaint.h"
#include "UsageCsv.h"
#include "UsageWords.h"
#include "WideText.h"
#include "WinMessageBox.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr wchar_t kWindowClass[] = L"GavelstrandUsage";
constexpr wchar_t kChartClass[] = L"GavelstrandUsageChart";
// Logical pixels scale as n * dpi / 96: kPad 10 becomes 15 at 144 dpi.
constexpr int kBaseDpi = 96;
constexpr int kIdSummary = 1001;
constexpr int kIdTabs = 1002;
constexpr int kIdChart = 1003;
constexpr int kIdExport = 1004;
constexpr int kIdExportApps = 1005;
// In logical pixels: the margin, the button row, the summary's lines.
constexpr int kPad = 10;
constexpr int kButtonWidth = 150;
constexpr int kWideButtonWidth = 190; // "앱별 CSV로 내보내기..."
constexpr int kButtonHeight = 26;
constexpr int kSummaryLines = 5;

void RegisterClasses(HINSTANCE hInstance, WNDPROC windowProc, WNDPROC chartProc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(128));
    RegisterClassExW(&wc); // found registered the second time
    // The same structure is reused for the chart class, which has no background brush because its
    // painting covers its whole area.
    wc.lpfnWndProc = chartProc;
    wc.hbrBackground = nullptr;
    wc.hIcon = nullptr;
    wc.lpszClassName = kChartClass;
    RegisterClassExW(&wc);
}

} // namespace

CUsageWindow::CUsageWindow(HINSTANCE hInstance) : m_hInstance(hInstance) {}

CUsageWindow::~CUsageWindow()
{
    // The window goes first, so no control still uses the font when it is deleted.
    Close();
    if (m_hFont)
        DeleteObject(m_hFont);
}

bool CUsageWindow::Open(const UsageView& view, const AppUsageView& apps)
{
    if (m_hWnd) {
        // Only what changed is redrawn in an existing window.
        SetView(view, apps);
        ShowWindow(m_hWnd, SW_RESTORE);
        SetForegroundWindow(m_hWnd);
        return true;
    }
    m_view = view;
    m_apps = apps;
    if (!Create())
        return false;
    // Forced because the fresh controls are empty even when the data equal what was stored before.
    Update(true);
    ShowWindow(m_hWnd, SW_SHOW);
    SetForegroundWindow(m_hWnd);
    return true;
}

void CUsageWindow::Close()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

bool CUsageWindow::Create()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterClasses(m_hInstance, WindowProc, ChartProc);
    m_dpi = UsageWindowDpi();
    // Recreated at each creation, since the DPI may have changed since the last window.
    if (m_hFont)
        DeleteObject(m_hFont);
    m_hFont = CreateUsageFont(m_dpi);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // The object pointer lets WindowProc set m_hWnd during WM_NCCREATE, before this call returns;
    // the 100 x 100 size is replaced by Layout.
    m_hWnd = CreateWindowExW(0, kWindowClass, L"사용량 보기", style, CW_USEDEFAULT, CW_USEDEFAULT,
                             100, 100, nullptr, nullptr, m_hInstance, this);
    if (!m_hWnd)
        return false;
    const auto child = [this](const wchar_t* cls, const wchar_t* text, DWORD childStyle, int id) {
        HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | childStyle, 0, 0, 10, 10,
                                 m_hWnd, reinterpret_cast<HMENU>(INT_PTR(id)), m_hInstance, this);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
        return h;
    };
    m_hSummary = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kIdSummary);
    m_hTabs = child(WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, kIdTabs);
    for (UsageTab tab : kUsageTabs) {
        std::wstring name = Widen(UsageTabName(tab));
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = name.data();
        // Each tab is inserted at the index WPARAM(tab); OnMessage maps a selected index back
        // through kUsageTabs.
        SendMessageW(m_hTabs, TCM_INSERTITEMW, WPARAM(tab), reinterpret_cast<LPARAM>(&item));
    }
    // Restores the tab remembered from an earlier window.
    SendMessageW(m_hTabs, TCM_SETCURSEL, WPARAM(m_tab), 0);
    m_hChart = child(kChartClass, L"", 0, kIdChart);
    m_hExportApps =
        child(L"BUTTON", L"앱별 CSV로 내보내기...", BS_PUSHBUTTON | WS_TABSTOP, kIdExportApps);
    m_hExport = child(L"BUTTON", L"CSV로 내보내기...", BS_PUSHBUTTON | WS_TABSTOP, kIdExport);
    m_hClose = child(L"BUTTON", L"닫기", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    Layout();
    return true;
}

void CUsageWindow::Layout()
{
    const auto px = [this](int n) { return MulDiv(n, m_dpi, kBaseDpi); };
    HDC hdc = GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(hdc, m_hFont);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(m_hWnd, hdc);
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;

    const int chartWidth = px(kUsageChartWidth), chartHeight = px(kUsageChartHeight);
    const int pad = px(kPad);
    const int summaryHeight = kSummaryLines * lineHeight;
    // The tab control around the chart: its own border and the tabs' row.
    RECT tabs{0, 0, chartWidth, chartHeight};
    // TRUE turns the chart's rectangle into the tab control's outer rectangle, so tabs.left and
    // tabs.top become negative offsets.
    SendMessageW(m_hTabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tabs));
    const int tabsWidth = tabs.right - tabs.left, tabsHeight = tabs.bottom - tabs.top;
    const int width = pad + tabsWidth + pad;
    const int tabsTop = pad + summaryHeight + pad;
    const int buttonsTop = tabsTop + tabsHeight + pad;
    const int height = buttonsTop + px(kButtonHeight) + pad;

    MoveWindow(m_hSummary, pad, pad, tabsWidth, summaryHeight, FALSE);
    MoveWindow(m_hTabs, pad, tabsTop, tabsWidth, tabsHeight, FALSE);
    // With pad 10, tabsTop 100, tabs.left -4 and tabs.top -24, the chart sits at (14, 124), inside
    // the tab control's frame.
    MoveWindow(m_hChart, pad - tabs.left, tabsTop - tabs.top, chartWidth, chartHeight, FALSE);
    // Keeps the chart above the tab control that overlaps it.
    SetWindowPos(m_hChart, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Buttons run right to left: close, export, then the wider per-app export. At 96 dpi and width
    // 600, close starts at 600 - 10 - 150 = 440.
    MoveWindow(m_hClose, width - pad - px(kButtonWidth), buttonsTop, px(kButtonWidth),
               px(kButtonHeight), FALSE);
    MoveWindow(m_hExport, width - 2 * (pad + px(kButtonWidth)) + pad, buttonsTop, px(kButtonWidth),
               px(kButtonHeight), FALSE);
    MoveWindow(m_hExportApps, width - 2 * (pad + px(kButtonWidth)) - px(kWideButtonWidth),
               buttonsTop, px(kWideButtonWidth), px(kButtonHeight), FALSE);

    RECT frame{0, 0, width, height};
    // Turns the client size into the outer window size for the window's own style, which has no
    // menu.
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(m_hWnd, GWL_STYLE)), FALSE, 0);
    SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CUsageWindow::SetView(const UsageView& view, const AppUsageView& apps)
{
    m_view = view;
    m_apps = apps;
    Update(false);
}

void CUsageWindow::SelectTab(UsageTab tab)
{
    m_tab = tab;
    if (m_hTabs)
        SendMessageW(m_hTabs, TCM_SETCURSEL, WPARAM(tab), 0);
    Update(false);
}

void CUsageWindow::Update(bool force)
{
    // Drawing costs more than comparing: only what changed is drawn.
    UsageChart chart = UsageChartOf(m_view, m_tab, m_apps);
    std::string summary = UsageSummary(m_view);
    const bool chartChanged = force || !(chart == m_chart);
    const bool summaryChanged = force || summary != m_summary;
    m_chart = std::move(chart);
    m_summary = std::move(summary);
    if (!m_hWnd)
        return;
    if (summaryChanged)
        SetWindowTextW(m_hSummary, Widen(m_summary).c_str());
    if (chartChanged)
        InvalidateRect(m_hChart, nullptr, FALSE);
}

void CUsageWindow::PaintChart(HDC hdc)
{
    RECT client{};
    GetClientRect(m_hChart, &client);
    // Into a bitmap first: the screen gets the finished picture at once.
    HDC memory = CreateCompatibleDC(hdc);
    // Compatible with the target DC, not the memory DC, whose default bitmap is monochrome; the
    // client rectangle starts at 0,0, so right and bottom are its size.
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PaintUsageChart(memory, client, m_chart, m_dpi);
    BitBlt(hdc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

namespace {

// The system's save dialog for a CSV file; empty when cancelled.
std::wstring AskCsvPath(HWND owner, const wchar_t* title, const wchar_t* name)
{
    wchar_t path[MAX_PATH] = L"";
    // The buffer is zero-filled and the copy stops one short, so the name stays terminated; the
    // same buffer receives the chosen path.
    wcsncpy(path, name, std::size(path) - 1);
    // Pairs of description and pattern separated by zeros; the literal's own terminator ends the
    // list.
    static const wchar_t kFilter[] = L"CSV 파일 (*.csv)\0*.csv\0모든 파일 (*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = DWORD(std::size(path));
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = L"csv";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // Cancelling and failures both give an empty path.
    if (!GetSaveFileNameW(&ofn))
        return {};
    return path;
}

bool WriteCsv(const std::wstring& path, const std::string& text, std::string& error)
{
    std::wstring why;
    if (WriteFileDurably(path, text, &why))
        return true;
    // Widened error text is narrowed for the UTF-8 message.
    error = Narrow(why);
    return false;
}

} // namespace

void CUsageWindow::OnExport()
{
    const std::wstring path = AskCsvPath(m_hWnd, L"사용량 내보내기", L"gavelstrand-usage.csv");
    // Cancelled: no file, no message.
    if (path.empty())
        return;
    std::string error;
    if (!ExportUsageCsv(path, m_view, error))
        ShowAppMessage(m_hWnd, "사용량을 저장하지 못했습니다.\n" + error);
}

void CUsageWindow::OnExportApps()
{
    const std::wstring path = AskCsvPath(m_hWnd, L"앱별 사용량 내보내기", L"gavelstrand-apps.csv");
    if (path.empty())
        return;
    std::string error;
    if (!ExportAppUsageCsv(path, m_view, error))
        ShowAppMessage(m_hWnd, "앱별 사용량을 저장하지 못했습니다.\n" + error);
}

bool ExportUsageCsv(const std::wstring& path, const UsageView& view, std::string& error)
{
    // Works on the view alone, without the window.
    return WriteCsv(path, FormatUsageCsv(view.rows), error);
}

bool ExportAppUsageCsv(const std::wstring& path, const UsageView& view, std::string& error)
{
    return WriteCsv(path,
                    FormatAppUsageCsv(AppUsageRows(view.periodApps, view, AppOrder::Fee),
                                      AppUsageRows(view.todayApps, view, AppOrder::Fee)),
                    error);
}

LRESULT CALLBACK CUsageWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<CUsageWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hWnd;
    }
    // Messages before WM_NCCREATE find no pointer and go to DefWindowProcW.
    auto* self = reinterpret_cast<CUsageWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK CUsageWindow::ChartProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            hWnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    // The pointer comes from the child lambda's creation parameter; without it painting falls back
    // to the default handling.
    auto* self = reinterpret_cast<CUsageWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT:
        if (self) {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hWnd, &ps);
            self->PaintChart(hdc);
            EndPaint(hWnd, &ps);
            return 0;
        }
        break;
    case WM_PRINTCLIENT:
        if (self) {
            // WM_PRINTCLIENT supplies its own DC in wParam and has no BeginPaint.
            self->PaintChart(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

LRESULT CUsageWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copied because WM_NCDESTROY clears m_hWnd before the final DefWindowProcW call.
    const HWND hWnd = m_hWnd;
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == m_hTabs && header->code == UINT(TCN_SELCHANGE)) {
            const LRESULT selected = SendMessageW(m_hTabs, TCM_GETCURSEL, 0, 0);
            // Skips -1, meaning no selection, and any index outside kUsageTabs.
            if (selected >= 0 && selected < LRESULT(std::size(kUsageTabs)))
                SelectTab(kUsageTabs[selected]);
        }
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kIdExport)
            OnExport();
        else if (LOWORD(wParam) == kIdExportApps)
            OnExportApps();
        else if (LOWORD(wParam) == IDCANCEL)
            Close();
        return 0;
    case WM_CTLCOLORSTATIC:
        // The words on the window's own face.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // A system brush from GetSysColorBrush, which is not deleted; transparent mode lets the
        // face show behind the text.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CLOSE:
        Close();
        return 0;
    case WM_NCDESTROY:
        // Cleared so that Update skips drawing and the next Open creates a new window; the message
        // still reaches DefWindowProcW.
        m_hWnd = m_hSummary = m_hTabs = m_hChart = m_hExport = m_hExportApps = m_hClose = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
