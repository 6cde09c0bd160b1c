#pragma once

#include "AppUsageTable.h"
#include "UsageView.h"

#include <QDialog>

class QChart;
class QComboBox;
class QLabel;
class QTabWidget;
class QTableWidget;

// "사용량 보기": the current period by day, today by the hour, the fee so far
// against the base package, the projection and allowance in words, the
// closed periods, and the period's and today's traffic by application. Built from a UsageView when
// opened, given a new one while it is open, and deleted when closed, so it costs nothing while it
// is not shown.
class CUsageDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CUsageDlg(const UsageView& view, QWidget* parent = nullptr);

    // Shows a new view in place: the charts and words are drawn anew when
    // they change; the export writes the new view's hours.
    void SetView(const UsageView& view);
    const UsageView& View() const { return m_view; }

    QChart* PeriodChart() const { return m_pPeriodChart; }
    QChart* TodayChart() const { return m_pTodayChart; }
    QChart* ClosedChart() const { return m_pClosedChart; }
    QString SummaryText() const;
    // The "앱별" tab's tables and its order.
    QTableWidget* PeriodApps() const { return m_pPeriodApps; }
    QTableWidget* TodayApps() const { return m_pTodayApps; }
    QComboBox* AppOrderBox() const { return m_pAppOrder; }

    // Writes the hourly table as CSV; a message for the user when it failed.
    bool ExportCsv(const QString& path, QString* error = nullptr) const;
    // Writes the per-application tables as CSV, in the order shown.
    bool ExportAppsCsv(const QString& path, QString* error = nullptr) const;

    // The carrier's figure as typed in "통신사 사용량 맞추기...": a count of
    // bytes is handed on through usedReported; anything else is said in a
    // box (and on stderr). True when it was handed on.
    bool SubmitUsed(const QString& text);

    // The projection and allowance in words (also the tray's wording).
    static QString Summary(const UsageView& view);

signals:
    // The user gave the period's count as the carrier reports it.
    void usedReported(qint64 bytes);

private:
    void OnExport();
    void OnExportApps();
    bool SaveCsv(const QString& path, const std::string& csv, QString* error) const;
    QString AskCsvPath(const QString& title, const QString& name);
    void OnSetUsed();
    void Draw();
    void FillPeriodChart() const;
    void FillTodayChart() const;
    void FillClosedChart() const;
    void FillApps() const;
    void FillAppTable(QTableWidget* table, const std::vector<AppUsageRow>& rows) const;
    AppOrder ChosenAppOrder() const;

    UsageView m_view;
    QLabel* m_pSummary = nullptr;
    QChart* m_pPeriodChart = nullptr;
    QChart* m_pTodayChart = nullptr;
    QChart* m_pClosedChart = nullptr;
    QComboBox* m_pAppOrder = nullptr;
    QTableWidget* m_pPeriodApps = nullptr;
    QTableWidget* m_pTodayApps = nullptr;
    QLabel* m_pPeriodAppsTitle = nullptr;
    QLabel* m_pTodayAppsTitle = nullptr;
};
