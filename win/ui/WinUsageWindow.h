#pragma once

#include "UsageChart.h"
#include "UsageView.h"

#include <windows.h>

#include <string>

// "사용량 보기" on Windows: the projection and allowance in words above four
// tabs ("이번 기간", "오늘", "지난 기간", "앱별") whose charts are drawn with GDI from
// the shared chart values, "앱별 CSV로 내보내기...", "CSV로 내보내기..." and
// "닫기". A window of its own
// (not modal): the strip goes on counting and hands it a new view at each
// update. Closed, it holds only its last view.
class CUsageWindow
{
public:
    explicit CUsageWindow(HINSTANCE hInstance);
    ~CUsageWindow();
    CUsageWindow(const CUsageWindow&) = delete;
    CUsageWindow& operator=(const CUsageWindow&) = delete;

    // Shows the window for view, made anew when closed, brought to the front
    // when open. False when it could not be made.
    bool Open(const UsageView& view, const AppUsageView& apps = {});
    bool IsOpen() const { return m_hWnd != nullptr; }
    void Close();
    HWND Handle() const { return m_hWnd; }
    HWND ChartHandle() const { return m_hChart; }

    // A new view: the words and the chart are drawn again when they changed.
    void SetView(const UsageView& view, const AppUsageView& apps = {});
    const UsageView& View() const { return m_view; }
    const AppUsageView& Apps() const { return m_apps; }

    UsageTab Tab() const { return m_tab; }
    void SelectTab(UsageTab tab);
    // What the open tab shows now, and the words above the tabs.
    const UsageChart& Chart() const { return m_chart; }
    const std::string& Summary() const { return m_summary; }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ChartProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool Create();
    void Layout();
    void Update(bool force);
    void PaintChart(HDC hdc);
    void OnExport();
    void OnExportApps();

    HINSTANCE m_hInstance;
    HWND m_hWnd = nullptr;
    HWND m_hSummary = nullptr;
    HWND m_hTabs = nullptr;
    HWND m_hChart = nullptr;
    HWND m_hExport = nullptr;
    HWND m_hExportApps = nullptr;
    HWND m_hClose = nullptr;
    HFONT m_hFont = nullptr;
    int m_dpi = 96;
    UsageView m_view;
    AppUsageView m_apps;
    UsageTab m_tab = UsageTab::Period;
    UsageChart m_chart;
    std::string m_summary;
};

// Writes the view's hourly rows as CSV to path (the file replaced whole, a
// folder or link in its place kept aside). An error text for the user when
// it failed.
bool ExportUsageCsv(const std::wstring& path, const UsageView& view, std::string& error);
// The same for the per-application table (AppUsageTable.h): the view's period
// and today, most won first.
bool ExportAppUsageCsv(const std::wstring& path, const UsageView& view, std::string& error);
