/*
 * Shows one UsageView in a dialog: a summary label, three charts (this period by day, today by
 * hour, closed periods by fee), two per-application tables, and CSV export of the day rows and of
 * the application rows. Draw rebuilds every part from m_view. SetView calls it only when
 * SameDrawing finds a visible difference, and a change of the order combo refills just the tables.
 * Each QChart is emptied and refilled in place, so the chart and its view stay while series and
 * axes are replaced. A reported carrier figure is parsed and sent out through usedReported; the
 * dialog applies nothing itself.
 */
#include "UsageDlg.h"

#include "Budget.h"
#include "MessageBoxes.h"
#include "UsageCsv.h"
#include "UsageWords.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// Every bar and byte axis here is in MiB, so a byte count is divided by this value.
constexpr double kBytesPerMb = kBytesPerMiB;

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString Day(DayNumber day)
{
    return QString::fromStdString(FormatDay(day));
}

// "14" for a day of the period chart.
QString DayOfMonth(DayNumber day)
{
    // Takes the two characters at index 8 of FormatDay's text, and toInt drops a leading zero, so
    // "07" becomes "7".
    return QString::number(Day(day).mid(8, 2).toInt());
}

// "12/14" for a day label.
QString MonthDay(DayNumber day)
{
    const QString text = Day(day);
    // Month from index 5 and day from index 8, each without a leading zero: "03" and "09" give
    // "3/9".
    return QStringLiteral("%1/%2").arg(text.mid(5, 2).toInt()).arg(text.mid(8, 2).toInt());
}

const QColor kDownColor(0x2b, 0x6c, 0xb0);
const QColor kUpColor(0xe0, 0x7b, 0x20);
const QColor kPale(0xc8, 0xc8, 0xc8);
// Text of a direction not charged: grey, still easy to read.
const QColor kPaleText(0x80, 0x80, 0x80);

// The direction the user pays for stands out; the other is pale.
void Emphasise(QBarSet* down, QBarSet* up, int nDirection)
{
    // DIR_UPLOAD pales the download bars and DIR_DOWNLOAD pales the upload bars; any other
    // direction keeps both in colour.
    down->setColor(nDirection == DIR_UPLOAD ? kPale : kDownColor);
    up->setColor(nDirection == DIR_DOWNLOAD ? kPale : kUpColor);
}

// Download and upload stacked, in MiB, one bar per entry and an empty bar
// for each of the slots after them.
QStackedBarSeries* DirectionBars(const std::vector<UsageCounts>& entries, int nDirection,
                                 int nSlots)
{
    auto* down = new QBarSet(QStringLiteral("받은 데이터 (MiB)"));
    auto* up = new QBarSet(QStringLiteral("보낸 데이터 (MiB)"));
    for (const UsageCounts& c : entries) {
        *down << double(c.nDownBytes) / kBytesPerMb;
        *up << double(c.nUpBytes) / kBytesPerMb;
    }
    // Pads with zero bars until the set has nSlots values, so each category gets a bar: 10 entries
    // in 30 slots add 20 empty bars. Entries beyond nSlots are not cut.
    for (int i = int(entries.size()); i < nSlots; ++i) {
        *down << 0.0;
        *up << 0.0;
    }
    Emphasise(down, up, nDirection);
    auto* series = new QStackedBarSeries;
    series->append(down);
    series->append(up);
    return series;
}

QChart* NewChart()
{
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    // Axis and bar labels with digit groups ("60,712"), whatever the
    // user's own locale.
    chart->setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    chart->setLocalizeNumbers(true);
    return chart;
}

// A chart emptied of its series and axes, with a new title, to be filled.
void Clear(QChart* chart, const QString& title)
{
    // removeAllSeries deletes the series. removeAxis only gives up the chart's ownership, so each
    // axis is deleted here, walking a copy of the list returned by axes().
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(title);
}

QValueAxis* ValueAxis(const QString& title, double max)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // Leaves 10% headroom above the tallest value; with nothing counted (max 0) the range is 0 to
    // 1, so the axis never collapses. For example, a max of 4 gives 4.4 before applyNiceNumbers,
    // which may widen it further.
    axis->setRange(0, max > 0 ? max * 1.1 : 1.0);
    axis->applyNiceNumbers();
    // Below 10 the labels keep one decimal, so a small range still shows distinct ticks.
    axis->setLabelFormat(axis->max() < 10 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    return axis;
}

// A won axis: the unit on each label ("10,000원"), so no title stands on
// its side.
QValueAxis* WonAxis(double max)
{
    QValueAxis* axis = ValueAxis(QString(), max);
    // Replaces ValueAxis's format; the chart's Korean locale adds digit groups to the number.
    axis->setLabelFormat(QStringLiteral("%.0f원"));
    return axis;
}

double StackedMax(const std::vector<UsageCounts>& entries)
{
    double max = 0;
    for (const UsageCounts& c : entries)
        max = std::max(max, double(c.nDownBytes + c.nUpBytes) / kBytesPerMb);
    return max;
}

// One table of the "앱별" tab.
QTableWidget* NewAppTable(QWidget* parent)
{
    // Five columns: name, received, sent, total and fee. Only the name column stretches; the
    // number columns size to their text.
    auto* table = new QTableWidget(0, 5, parent);
    table->setHorizontalHeaderLabels({QStringLiteral("앱"), QStringLiteral("받은 데이터"),
                                      QStringLiteral("보낸 데이터"), QStringLiteral("합계"),
                                      QStringLiteral("요금")});
    table->verticalHeader()->hide();
    // Rows as tall as their text, so a day's applications fit unscrolled.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    return table;
}

QChartView* ViewOf(QChart* chart)
{
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    // Wide enough for a label on each of a 31-day period's days.
    view->setMinimumSize(820, 320);
    return view;
}

// Whether two views draw the same window: its charts and its words.
bool SameDrawing(const UsageView& a, const UsageView& b)
{
    // The summary is compared as rendered text, so any field it reads counts without being listed.
    // The table rows and the fee used for export are not compared.
    return a.period == b.period && a.today == b.today && a.tariff == b.tariff &&
           a.periodDays == b.periodDays && a.cumulativeFees == b.cumulativeFees &&
           a.todayHours == b.todayHours && a.closedPeriods == b.closedPeriods &&
           a.periodApps == b.periodApps && a.todayApps == b.todayApps &&
           CUsageDlg::Summary(a) == CUsageDlg::Summary(b);
}

} // namespace

CUsageDlg::CUsageDlg(const UsageView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("사용량 보기"));
    // Closing deletes the dialog, so whoever opened it must not use the pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    m_pSummary = new QLabel(this);
    m_pSummary->setTextFormat(Qt::PlainText);
    m_pSummary->setWordWrap(true);

    // Each QChartView created by ViewOf takes ownership of its chart, so the m_p*Chart pointers
    // stay valid as long as the dialog.
    m_pPeriodChart = NewChart();
    m_pTodayChart = NewChart();
    m_pClosedChart = NewChart();
    auto* tabs = new QTabWidget(this);
    tabs->addTab(ViewOf(m_pPeriodChart), QStringLiteral("이번 기간"));
    tabs->addTab(ViewOf(m_pTodayChart), QStringLiteral("오늘"));
    tabs->addTab(ViewOf(m_pClosedChart), QStringLiteral("지난 기간"));

    auto* apps = new QWidget(tabs);
    m_pAppOrder = new QComboBox(apps);
    m_pAppOrder->addItem(QStringLiteral("데이터 많은 순"));
    m_pAppOrder->addItem(QStringLiteral("요금 많은 순"));
    m_pAppOrder->setObjectName(QStringLiteral("IDC_APP_ORDER"));
    // Reordering affects only the tables, so it refills them and leaves the charts alone.
    connect(m_pAppOrder, &QComboBox::currentIndexChanged, this, [this] { FillApps(); });
    auto* exportApps = new QPushButton(QStringLiteral("앱별 CSV로 내보내기..."), apps);
    exportApps->setObjectName(QStringLiteral("IDC_EXPORT_APPS"));
    connect(exportApps, &QPushButton::clicked, this, &CUsageDlg::OnExportApps);
    m_pPeriodAppsTitle = new QLabel(apps);
    m_pTodayAppsTitle = new QLabel(apps);
    m_pPeriodApps = NewAppTable(apps);
    m_pTodayApps = NewAppTable(apps);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel(QStringLiteral("정렬:"), apps));
    orderRow->addWidget(m_pAppOrder);
    orderRow->addStretch(1);
    orderRow->addWidget(exportApps);
    auto* appsLayout = new QVBoxLayout(apps);
    appsLayout->addLayout(orderRow);
    appsLayout->addWidget(m_pPeriodAppsTitle);
    appsLayout->addWidget(m_pPeriodApps, 1);
    appsLayout->addWidget(m_pTodayAppsTitle);
    appsLayout->addWidget(m_pTodayApps, 1);
    tabs->addTab(apps, QStringLiteral("앱별"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exportButton =
        buttons->addButton(QStringLiteral("CSV로 내보내기..."), QDialogButtonBox::ActionRole);
    exportButton->setObjectName(QStringLiteral("IDC_EXPORT"));
    QPushButton* setUsed =
        buttons->addButton(QStringLiteral("통신사 사용량 맞추기..."), QDialogButtonBox::ActionRole);
    setUsed->setObjectName(QStringLiteral("IDC_SET_USED"));
    connect(setUsed, &QPushButton::clicked, this, &CUsageDlg::OnSetUsed);
    QPushButton* close = buttons->addButton(QStringLiteral("닫기"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("IDCANCEL"));
    connect(exportButton, &QPushButton::clicked, this, &CUsageDlg::OnExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
    // Runs last, because Draw fills widgets that must all exist by now.
    Draw();
}

void CUsageDlg::SetView(const UsageView& view)
{
    // Drawing the charts costs far more than making a view: only a change
    // that shows is drawn (while nothing is counted, nothing is).
    const bool redraw = !SameDrawing(m_view, view);
    // Stored even when nothing is redrawn, so the exports and the next comparison use the newest
    // data.
    m_view = view;
    if (redraw)
        Draw();
}

void CUsageDlg::Draw()
{
    // The order does not matter here, since each Fill method reads only m_view and the combo.
    m_pSummary->setText(Summary(m_view));
    FillPeriodChart();
    FillTodayChart();
    FillClosedChart();
    FillApps();
}

void CUsageDlg::OnSetUsed()
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("통신사 사용량 맞추기"),
        QStringLiteral("통신사가 알려 준 이번 기간 사용량(바이트):"), QLineEdit::Normal, {}, &ok);
    // A cancelled input sends nothing. Accepted text, even empty, goes to SubmitUsed, which
    // rejects anything ParseByteCount does not accept.
    if (ok)
        SubmitUsed(text);
}

bool CUsageDlg::SubmitUsed(const QString& text)
{
    const std::optional<int64_t> bytes = ParseByteCount(text.toStdString());
    if (!bytes) {
        ShowAppMessage(
            QStringLiteral("사용량은 바이트 수로 적어 주세요: \"%1\"").arg(text.left(40)),
            MessageIcon::Exclamation, this);
        return false;
    }
    // The dialog changes nothing on its own; new figures reach it only through a later SetView.
    emit usedReported(*bytes);
    return true;
}

QString CUsageDlg::SummaryText() const
{
    // Reads back the label as shown, not a fresh Summary of m_view.
    return m_pSummary->text();
}

QString CUsageDlg::Summary(const UsageView& v)
{
    return Text(UsageSummary(v));
}

void CUsageDlg::FillPeriodChart() const
{
    QChart* chart = m_pPeriodChart;
    // ChartDays sets the number of day slots. The bars are padded to it, so days not yet counted
    // still get a label and an empty bar.
    const int nDays = ChartDays(m_view);
    // period.end is one past the last day, which is why end - 1 is the last day here, in FillApps
    // and in ExportCsv.
    Clear(chart,
          QStringLiteral("%1, 날마다 (%2 ~ %3)")
              .arg(m_view.bManual ? QStringLiteral("센 날부터") : QStringLiteral("이번 기간"),
                   MonthDay(m_view.period.first), MonthDay(m_view.period.end - 1)));
    QStackedBarSeries* bars = DirectionBars(m_view.periodDays, m_view.tariff.nDirection, nDays);
    chart->addSeries(bars);

    auto* days = new QBarCategoryAxis;
    for (int i = 0; i < nDays; ++i)
        days->append(DayOfMonth(m_view.period.first + DayNumber(i)));
    // A month of days: a size smaller, so each day keeps its number.
    if (nDays > 16) {
        QFont small = days->labelsFont();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        days->setLabelsFont(small);
    }
    chart->addAxis(days, Qt::AlignBottom);
    bars->attachAxis(days);
    QValueAxis* mb = ValueAxis(QStringLiteral("MiB"), StackedMax(m_view.periodDays));
    chart->addAxis(mb, Qt::AlignLeft);
    bars->attachAxis(mb);

    auto* fee = new QLineSeries;
    fee->setName(QStringLiteral("누적 요금 (원)"));
    double feeMax = 0;
    for (size_t i = 0; i < m_view.cumulativeFees.size(); ++i) {
        // Point i sits at x = i, which on the category axis is the i-th day from period.first.
        fee->append(double(i), m_view.cumulativeFees[i]);
        feeMax = std::max(feeMax, double(m_view.cumulativeFees[i]));
    }
    chart->addSeries(fee);
    fee->attachAxis(days);
    QLineSeries* base = nullptr;
    // In base-package mode, a dashed flat line at the base fee spans the first to the last slot,
    // and feeMax includes it so the line stays within the won axis.
    if (m_view.tariff.nFeeMode == FEE_BASE_PACKAGE) {
        base = new QLineSeries;
        base->setName(QStringLiteral("기본 요금 (원)"));
        const double last = double(nDays - 1);
        base->append(0, m_view.tariff.nBaseFee);
        base->append(last, m_view.tariff.nBaseFee);
        base->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        feeMax = std::max(feeMax, double(m_view.tariff.nBaseFee));
        chart->addSeries(base);
        base->attachAxis(days);
    }
    // The won axis stands on the right, while the days axis is shared with the bars' MiB axis on
    // the left.
    QValueAxis* won = WonAxis(feeMax);
    chart->addAxis(won, Qt::AlignRight);
    fee->attachAxis(won);
    if (base)
        base->attachAxis(won);
}

void CUsageDlg::FillTodayChart() const
{
    QChart* chart = m_pTodayChart;
    Clear(chart, QStringLiteral("오늘 (%1), 시간마다").arg(Day(m_view.today)));
    QStackedBarSeries* bars =
        DirectionBars(m_view.todayHours, m_view.tariff.nDirection, int(m_view.todayHours.size()));
    chart->addSeries(bars);
    auto* hours = new QBarCategoryAxis;
    for (int h = 0; h < int(m_view.todayHours.size()); ++h)
        hours->append(QString::number(h));
    chart->addAxis(hours, Qt::AlignBottom);
    bars->attachAxis(hours);
    QValueAxis* mb = ValueAxis(QStringLiteral("MiB"), StackedMax(m_view.todayHours));
    chart->addAxis(mb, Qt::AlignLeft);
    bars->attachAxis(mb);
}

void CUsageDlg::FillClosedChart() const
{
    QChart* chart = m_pClosedChart;
    // With no closed period, the chart keeps only a title taken from kNoClosedPeriodsText, with no
    // series or axes.
    if (m_view.closedPeriods.empty()) {
        // No chart of nothing: the words say why it is empty.
        Clear(chart, QString::fromUtf8(kNoClosedPeriodsText));
        return;
    }
    Clear(chart, QStringLiteral("지난 기간의 요금"));
    auto* fees = new QBarSet(QStringLiteral("요금 (원)"));
    auto* periods = new QBarCategoryAxis;
    double max = 0;
    for (const ClosedPeriod& p : m_view.closedPeriods) {
        *fees << double(p.nFee);
        max = std::max(max, double(p.nFee));
        // Each category has two lines: the period's first and last day, then its volume, for
        // example "3/1~3/31" over the MiB text.
        periods->append(
            QStringLiteral("%1~%2\n%3")
                .arg(MonthDay(p.firstDay), MonthDay(p.lastDay), Text(MiBText(double(p.nBytes)))));
    }
    // The fee over each bar, dark on the chart's light ground.
    fees->setLabelColor(QColor(0x30, 0x30, 0x30));
    auto* series = new QBarSeries;
    series->append(fees);
    series->setLabelsVisible(true);
    // Qt puts each bar's value in place of @value, so the label reads as the fee followed by 원.
    series->setLabelsFormat(QStringLiteral("@value원"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);
    chart->addAxis(periods, Qt::AlignBottom);
    series->attachAxis(periods);
    QValueAxis* won = WonAxis(max);
    chart->addAxis(won, Qt::AlignLeft);
    series->attachAxis(won);
}

AppOrder CUsageDlg::ChosenAppOrder() const
{
    // Index 1 is the fee order; any other index, including -1 for an empty combo, means the order
    // by data.
    return m_pAppOrder->currentIndex() == 1 ? AppOrder::Fee : AppOrder::Bytes;
}

void CUsageDlg::FillApps() const
{
    const AppOrder order = ChosenAppOrder();
    m_pPeriodAppsTitle->setText(
        QStringLiteral("%1 (%2 ~ %3)")
            .arg(m_view.bManual ? QStringLiteral("센 날부터") : QStringLiteral("이번 기간"),
                 MonthDay(m_view.period.first), MonthDay(m_view.period.end - 1)));
    m_pTodayAppsTitle->setText(QStringLiteral("오늘 (%1)").arg(MonthDay(m_view.today)));
    FillAppTable(m_pPeriodApps, AppUsageRows(m_view.periodApps, m_view, order));
    FillAppTable(m_pTodayApps, AppUsageRows(m_view.todayApps, m_view, order));
}

void CUsageDlg::FillAppTable(QTableWidget* table, const std::vector<AppUsageRow>& rows) const
{
    const int nDirection = m_view.tariff.nDirection;
    const QString otherTip = QString::fromUtf8(kOtherAppExplanation);
    // setRowCount grows or shrinks the table, and setItem below replaces the old items, so a
    // refill leaves no stale rows.
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const AppUsageRow& row = rows[size_t(r)];
        const UsageCounts& c = row.counts;
        const QString cells[] = {
            Text(row.name), Text(MiBText(double(c.nDownBytes))), Text(MiBText(double(c.nUpBytes))),
            Text(MiBText(double(c.nDownBytes + c.nUpBytes))), Text(AppFeeText(row.nFee))};
        for (int col = 0; col < 5; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            if (col > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The charged direction in its chart colour, the other grey.
            if (col == 1)
                item->setForeground(nDirection == DIR_UPLOAD ? kPaleText : kDownColor);
            if (col == 2)
                item->setForeground(nDirection == DIR_DOWNLOAD ? kPaleText : kUpColor);
            // Every cell of a bOther row carries the explanation, so hovering anywhere on the row
            // shows it.
            if (row.bOther)
                item->setToolTip(otherTip);
            table->setItem(r, col, item);
        }
    }
}

bool CUsageDlg::ExportCsv(const QString& path, QString* error) const
{
    // Each row's won from its own period: this one's fee so far, the closed
    // ones' from the history.
    std::vector<PeriodFee> periods = {
        {m_view.period.first, m_view.period.end - 1, int64_t(m_view.nFee)}};
    for (const ClosedPeriod& p : m_view.closedPeriods)
        periods.push_back({p.firstDay, p.lastDay, int64_t(p.nFee)});
    return SaveCsv(path, FormatUsageCsv(m_view.rows, periods), error);
}

bool CUsageDlg::ExportAppsCsv(const QString& path, QString* error) const
{
    const AppOrder order = ChosenAppOrder();
    // Uses the order chosen in the combo, so the file lists the rows as the tables show them.
    return SaveCsv(path,
                   FormatAppUsageCsv(AppUsageRows(m_view.periodApps, m_view, order),
                                     AppUsageRows(m_view.todayApps, m_view, order)),
                   error);
}

bool CUsageDlg::SaveCsv(const QString& path, const std::string& text, QString* error) const
{
    QSaveFile file(path);
    const QByteArray csv = QByteArray::fromStdString(text);
    // QSaveFile writes to a temporary file and replaces the target only on commit. An open
    // failure, a short write or a failed commit leaves any existing file as it was, and the
    // unsaved text is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        // The error text is optional; a null pointer only suppresses it.
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString CUsageDlg::AskCsvPath(const QString& title, const QString& name)
{
    // Suggests the file name in the home directory; a cancelled dialog returns an empty path.
    return QFileDialog::getSaveFileName(this, title, QDir::home().filePath(name),
                                        QStringLiteral("CSV 파일 (*.csv)"));
}

void CUsageDlg::OnExport()
{
    const QString path =
        AskCsvPath(QStringLiteral("사용량 내보내기"), QStringLiteral("gavelstrand-usage.csv"));
    // An empty path means the user cancelled, which is not an error and shows no message.
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportCsv(path, &error))
        ShowAppMessage(QStringLiteral("사용량을 저장하지 못했습니다.\n%1").arg(error),
                       MessageIcon::Exclamation, this);
}

void CUsageDlg::OnExportApps()
{
    const QString path =
        AskCsvPath(QStringLiteral("앱별 사용량 내보내기"), QStringLiteral("gavelstrand-apps.csv"));
    // As in OnExport, a cancel returns quietly and only a failed save is reported.
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportAppsCsv(path, &error))
        ShowAppMessage(QStringLiteral("앱별 사용량을 저장하지 못했습니다.\n%1").arg(error),
                       MessageIcon::Exclamation, this);
}
