/*
 * Paints one usage chart into a device context with GDI, scaling every layout distance from 96-dpi
 * units to the given dpi. PaintUsageChart works from the top down: a white background, the bold
 * title and centred notes, then either the empty text alone or the full chart. The full chart has
 * a legend along the bottom, tick labels and grid, stacked bars with their labels, the axis lines,
 * and finally the line series drawn over the bars. The plot takes whatever height is left between
 * the notes and the category labels above the legend. The small helpers create and free a brush,
 * pen or font on each call.
 */
#include "UsageChartPaint.h"

#include "WideText.h"

#include <algorithm>
#include <cmath>

namespace {

// Layout distances are written at this dpi; px scales them by dpi/96, so px(8) at 144 dpi is 12.
// It is also the fallback when the screen reports no dpi.
constexpr int kBaseDpi = 96;
constexpr COLORREF kInk = RGB(0x20, 0x20, 0x20);
constexpr COLORREF kAxisInk = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kGridInk = RGB(0xe4, 0xe4, 0xe4);

COLORREF Rgb(ChartColor c)
{
    return RGB(c.r, c.g, c.b);
}

// GDI objects selected for the life of a scope.
class Selected
{
public:
    // Takes ownership of object. The destructor selects the previous object back before deleting
    // this one, because a GDI object should not be deleted while it is still selected into a DC.
    Selected(HDC hdc, HGDIOBJ object) : m_hdc(hdc), m_object(object)
    {
        m_old = SelectObject(hdc, object);
    }
    ~Selected()
    {
        SelectObject(m_hdc, m_old);
        DeleteObject(m_object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_object;
    HGDIOBJ m_old;
};

// DT_CALCRECT only measures: the extent of the text is returned in r and nothing is drawn.
SIZE TextSize(HDC hdc, const std::wstring& text)
{
    RECT r{0, 0, 0, 0};
    DrawTextW(hdc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// r is taken by value so DrawTextW cannot change the caller's rectangle. DT_NOCLIP lets text run
// past r instead of being cut.
void Text(HDC hdc, const std::wstring& text, RECT r, UINT format)
{
    DrawTextW(hdc, text.c_str(), int(text.size()), &r, format | DT_NOPREFIX | DT_NOCLIP);
}

void Fill(HDC hdc, int left, int top, int right, int bottom, COLORREF color)
{
    // Empty or inverted rectangles are skipped, so callers can pass computed bounds unchecked,
    // such as a zero-height bar segment.
    if (right <= left || bottom <= top)
        return;
    HBRUSH brush = CreateSolidBrush(color);
    const RECT r{left, top, right, bottom};
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color)
{
    Selected pen(hdc, CreatePen(PS_SOLID, 1, color));
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
}

// The widest tick label of an axis, or its title when wider.
int LabelWidth(HDC hdc, const ChartAxis& axis)
{
    int width = int(TextSize(hdc, Widen(axis.title)).cx);
    // The half-step slack keeps the top tick despite floating-point drift: top 10 and step 2.5
    // give 0, 2.5, 5, 7.5 and 10. The step must be above zero for the loop to end.
    for (double v = 0; v <= axis.top + axis.step / 2; v += axis.step)
        width = std::max(width, int(TextSize(hdc, Widen(AxisLabel(axis, v))).cx));
    return width;
}

} // namespace

int UsageWindowDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A screen that reports zero or less is treated as 96 dpi.
    return dpi > 0 ? dpi : kBaseDpi;
}

HFONT CreateUsageFont(int dpi, bool bold)
{
    LOGFONTW font{};
    // A negative height asks for the character height, here 9 points: at 96 dpi, MulDiv(9, 96, 72)
    // gives 12 pixels.
    font.lfHeight = -MulDiv(9, dpi, 72);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    wcscpy_s(font.lfFaceName, L"MS Shell Dlg");
    return CreateFontIndirectW(&font);
}

void PaintUsageChart(HDC hdc, const RECT& area, const UsageChart& chart, int dpi)
{
    const auto px = [dpi](int n) { return MulDiv(n, dpi, kBaseDpi); };
    Fill(hdc, area.left, area.top, area.right, area.bottom, RGB(0xff, 0xff, 0xff));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kInk);
    const int pad = px(8);

    // The title, bold, across the top.
    int top = area.top + pad;
    {
        Selected bold(hdc, CreateUsageFont(dpi, true));
        const std::wstring title = Widen(chart.title);
        const int h = TextSize(hdc, title).cy;
        Text(hdc, title, RECT{area.left, top, area.right, top + h}, DT_CENTER | DT_SINGLELINE);
        top += h + pad;
    }
    Selected font(hdc, CreateUsageFont(dpi));
    // The height of "0" serves as the row height for every single-line row: notes, legend, tick
    // labels and each category line.
    const int lineHeight = TextSize(hdc, L"0").cy;
    for (const std::string& note : chart.notes) {
        Text(hdc, Widen(note), RECT{area.left + pad, top, area.right - pad, top + lineHeight},
             DT_CENTER | DT_SINGLELINE);
        top += lineHeight;
    }
    if (!chart.notes.empty())
        top += px(4);

    // A non-empty empty text replaces the legend and the plot. It is centred vertically in the
    // space that remains.
    if (!chart.emptyText.empty()) {
        Text(hdc, Widen(chart.emptyText), RECT{area.left, top, area.right, area.bottom - pad},
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }

    // The legend along the bottom: a swatch and a name per series, centred.
    struct Key
    {
        const ChartSeries* series;
        bool line;
    };
    std::vector<Key> keys;
    for (const ChartSeries& s : chart.bars)
        keys.push_back({&s, false});
    for (const ChartSeries& s : chart.lines)
        keys.push_back({&s, true});
    const int swatch = px(12), keyGap = px(16), swatchGap = px(4);
    int legendWidth = 0;
    for (const Key& k : keys)
        legendWidth += swatch + swatchGap + int(TextSize(hdc, Widen(k.series->name)).cx) + keyGap;
    // Each key adds a trailing gap, and the last one is taken back here; with no keys the width
    // stays 0.
    legendWidth -= keys.empty() ? 0 : keyGap;
    const int legendHeight = std::max(lineHeight, swatch);
    const int legendTop = area.bottom - pad - legendHeight;
    // A legend wider than the area starts left of it and spills evenly on both sides.
    int x = area.left + (area.right - area.left - legendWidth) / 2;
    for (const Key& k : keys) {
        const int mid = legendTop + legendHeight / 2;
        const COLORREF color = Rgb(k.series->color);
        // Line series get a thin bar two logical pixels high, and bar series a full square.
        // Writing the bottom as mid - swatch / 2 + swatch keeps the full height even when swatch
        // is odd.
        if (k.line)
            Fill(hdc, x, mid - px(1), x + swatch, mid + px(1), color);
        else
            Fill(hdc, x, mid - swatch / 2, x + swatch, mid - swatch / 2 + swatch, color);
        x += swatch + swatchGap;
        const std::wstring name = Widen(k.series->name);
        const int w = TextSize(hdc, name).cx;
        Text(hdc, name, RECT{x, legendTop, x + w, legendTop + legendHeight},
             DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x += w + keyGap;
    }

    // The plot: axis titles above the tick labels, category labels beneath.
    size_t categoryLines = 1;
    // Counts the newline-separated lines of each category label, at least 1. The plot bottom
    // reserves room for the most lines any category has.
    for (const std::string& c : chart.categories)
        categoryLines =
            std::max<size_t>(categoryLines, 1 + size_t(std::count(c.begin(), c.end(), '\n')));
    const int leftLabels = LabelWidth(hdc, chart.left);
    const int rightLabels = chart.right ? LabelWidth(hdc, *chart.right) : 0;
    RECT plot{};
    plot.left = area.left + pad + leftLabels + px(6);
    // Without a right axis, only a px(8) margin is kept on the right.
    plot.right = area.right - pad - (chart.right ? rightLabels + px(6) : px(8));
    plot.top = top + lineHeight + px(6);
    plot.bottom = legendTop - pad - int(categoryLines) * lineHeight - px(4);
    // A plot under 20 logical pixels either way is left out entirely; the title, notes and legend
    // stay drawn.
    if (plot.right - plot.left < px(20) || plot.bottom - plot.top < px(20))
        return;
    const int plotHeight = plot.bottom - plot.top;
    const auto yOf = [&](double v, const ChartAxis& axis) {
        // Values above the axis top are clamped to the top, and axis.top must be nonzero. For
        // example, with top 100 and a plot height of 200, the value 25 maps to plot.bottom - 50.
        return plot.bottom - int(std::lround(std::min(v, axis.top) / axis.top * plotHeight));
    };

    // Grid and tick labels; the axis titles over their labels.
    for (double v = 0; v <= chart.left.top + chart.left.step / 2; v += chart.left.step) {
        const int y = yOf(v, chart.left);
        // No grid line is drawn at zero, because the bottom axis line is drawn there later.
        if (v > 0)
            Line(hdc, plot.left, y, plot.right, y, kGridInk);
        Text(
            hdc, Widen(AxisLabel(chart.left, v)),
            RECT{area.left, y - lineHeight / 2, plot.left - px(6), y - lineHeight / 2 + lineHeight},
            DT_RIGHT | DT_SINGLELINE);
    }
    Text(hdc, Widen(chart.left.title), RECT{area.left, top, plot.left - px(6), top + lineHeight},
         DT_RIGHT | DT_SINGLELINE);
    if (chart.right) {
        for (double v = 0; v <= chart.right->top + chart.right->step / 2; v += chart.right->step) {
            const int y = yOf(v, *chart.right);
            Text(hdc, Widen(AxisLabel(*chart.right, v)),
                 RECT{plot.right + px(6), y - lineHeight / 2, area.right,
                      y - lineHeight / 2 + lineHeight},
                 DT_LEFT | DT_SINGLELINE);
        }
        Text(hdc, Widen(chart.right->title),
             RECT{plot.right + px(6), top, area.right, top + lineHeight}, DT_LEFT | DT_SINGLELINE);
    }

    // The bars, stacked from the bottom; labels above and beneath them.
    const size_t n = chart.categories.size();
    // Each category gets an equal slot of the plot width; with no categories the slot is 0.
    const double slot = n ? double(plot.right - plot.left) / double(n) : 0;
    const auto slotLeft = [&](size_t i) { return plot.left + int(std::lround(slot * double(i))); };
    const auto centre = [&](size_t i) {
        return plot.left + int(std::lround(slot * (double(i) + 0.5)));
    };
    // A bar takes 60% of its slot and is at least one pixel wide.
    const int barWidth = std::max(1, int(slot * 0.6));
    int widest = 0;
    for (const std::string& c : chart.categories)
        widest = std::max(widest, int(TextSize(hdc, Widen(c)).cx));
    // Only every k-th category label is drawn, so that labels do not overlap. With a widest label
    // of 50, px(4) = 4 and a slot of 20, k = ceil(54 / 20) = 3, so categories 0, 3, 6 and so on
    // are labelled.
    const size_t every =
        slot > 0 ? std::max<size_t>(1, size_t(std::ceil((widest + px(4)) / slot))) : 1;
    for (size_t i = 0; i < n; ++i) {
        const int left = centre(i) - barWidth / 2;
        double sum = 0;
        int y = plot.bottom;
        for (const ChartSeries& s : chart.bars) {
            // A series with fewer values than categories adds nothing to the later categories. The
            // others stack cumulatively, each segment starting at the previous segment's top.
            if (i >= s.values.size())
                continue;
            sum += s.values[i];
            const int yTop = yOf(sum, chart.left);
            Fill(hdc, left, yTop, left + barWidth, y, Rgb(s.color));
            y = yTop;
        }
        // The bar label sits just above the top of the stack, centred within its slot.
        if (i < chart.barLabels.size())
            Text(hdc, Widen(chart.barLabels[i]),
                 RECT{slotLeft(i), y - lineHeight - px(2), slotLeft(i + 1), y - px(2)},
                 DT_CENTER | DT_SINGLELINE);
        if (i % every == 0) {
            // The label rectangle is as wide as the slot or the widest label, whichever is larger.
            // Without DT_SINGLELINE, multi-line categories wrap onto their reserved rows.
            const int half = int(std::max<double>(slot, widest)) / 2 + 1;
            Text(hdc, Widen(chart.categories[i]),
                 RECT{centre(i) - half, plot.bottom + px(4), centre(i) + half, legendTop - pad},
                 DT_CENTER);
        }
    }
    // The extra pixel makes the vertical axis reach the bottom row, because LineTo stops short of
    // its end point.
    Line(hdc, plot.left, plot.top, plot.left, plot.bottom + 1, kAxisInk);
    Line(hdc, plot.left, plot.bottom, plot.right, plot.bottom, kAxisInk);
    if (chart.right)
        Line(hdc, plot.right, plot.top, plot.right, plot.bottom + 1, kAxisInk);

    // The lines over the bars, through the middle of each slot, on the right
    // axis (the left one without it); a mark at each point.
    const ChartAxis& lineAxis = chart.right ? *chart.right : chart.left;
    for (const ChartSeries& s : chart.lines) {
        std::vector<POINT> points;
        // Points are limited to the number of categories. With no categories, a single point is
        // placed at the middle of the plot.
        for (size_t i = 0; i < s.values.size() && i < std::max<size_t>(n, 1); ++i)
            points.push_back(
                POINT{n ? centre(i) : (plot.left + plot.right) / 2, yOf(s.values[i], lineAxis)});
        // A dashed series with a single point becomes a horizontal line across the whole plot at
        // that value.
        if (s.dashed && points.size() == 1)
            points.push_back(POINT{plot.right, points[0].y}), points[0].x = plot.left;
        LOGBRUSH brush{BS_SOLID, Rgb(s.color), 0};
        Selected pen(hdc,
                     ExtCreatePen(PS_GEOMETRIC | (s.dashed ? PS_DASH : PS_SOLID) | PS_ENDCAP_FLAT,
                                  DWORD(px(2)), &brush, 0, nullptr));
        // Polyline needs at least two points. A single solid point shows only its mark.
        if (points.size() > 1)
            Polyline(hdc, points.data(), int(points.size()));
        // Marks are squares of px(2) * 2 + 1 pixels per side, which is 5 at 96 dpi, centred on
        // each point.
        if (!s.dashed)
            for (const POINT& p : points)
                Fill(hdc, p.x - px(2), p.y - px(2), p.x + px(2) + 1, p.y + px(2) + 1, Rgb(s.color));
    }
}
