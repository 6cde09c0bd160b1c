/*
 * Measures how wide each child control's text needs to be and widens a hand-placed window evenly
 * so that the neediest child fits. TextWidthNeeded picks a measure by control type.
 * StretchToFitText first lets one-line labels, check boxes and radio buttons grow in height. It
 * then takes the largest ratio of needed to actual width over all children and scales every
 * child's left and right edges, and the window's width, by that ratio.
 */
#include "FitToText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

int TextWidthNeeded(const QWidget& control)
{
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->wordWrap() || label->text().isEmpty())
            return 0;
        return label->sizeHint().width();
    }
    // Tested before QAbstractButton because QPushButton is a subclass of it; swapping the two
    // tests would measure push buttons by their size hint, which includes the style's minimum
    // width.
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        // The text and the bevel around it; the style's preferred minimum
        // width of a button is not a need.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features =
            button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        const QStyle* style = button->style();
        return button->fontMetrics().horizontalAdvance(button->text()) +
               style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    if (const auto* group = qobject_cast<const QGroupBox*>(&control))
        return group->title().isEmpty() ? 0 : group->minimumSizeHint().width();
    if (const auto* box = qobject_cast<const QComboBox*>(&control)) {
        if (box->count() == 0)
            return 0;
        // The widest item with the box's frame and arrow around it.
        QComboBox probe;
        probe.setFont(box->font());
        probe.setEditable(box->isEditable());
        probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int i = 0; i < box->count(); ++i)
            probe.addItem(box->itemText(i));
        return probe.sizeHint().width();
    }
    return 0;
}

double StretchToFitText(QWidget& window)
{
    double factor = 1.0;
    const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // Push buttons are left out of the height growth; only labels and indicator buttons with
        // fitted text grow downwards.
        const bool oneLine =
            qobject_cast<const QAbstractButton*>(child) || qobject_cast<const QLabel*>(child);
        if (oneLine && !qobject_cast<const QPushButton*>(child) && TextWidthNeeded(*child) > 0 &&
            child->sizeHint().height() > child->height())
            child->resize(child->width(), child->sizeHint().height());
    }
    // Worked case: a label needing 130 px in a 100 px wide control gives a factor just over 1.3,
    // and the largest such ratio wins. Zero-width children are skipped so that the division cannot
    // be by zero.
    for (const QWidget* child : children) {
        const int needed = TextWidthNeeded(*child);
        // A hair more, so that rounding cannot take the last pixel.
        if (needed > child->width() && child->width() > 0)
            factor = std::max(factor, (needed + 1e-6) / child->width());
    }
    if (factor <= 1.0)
        return 1.0;
    // Both edges rounded alike: a width or a gap of w pixels becomes at least
    // floor(w * factor).
    for (QWidget* child : children) {
        // Child windows keep their own geometry; only widgets placed inside this window are
        // stretched.
        if (child->isWindow())
            continue;
        const QRect g = child->geometry();
        // Rounding the edges rather than the widths keeps neighbours that share an edge touching.
        // With x 10, width 20 and factor 1.3, left becomes 13 and right lround(39) is 39, so the
        // width is 26.
        const int left = int(std::lround(g.x() * factor));
        const int right = int(std::lround((g.x() + g.width()) * factor));
        child->setGeometry(left, g.y(), right - left, g.height());
    }
    const int width = int(std::lround(window.width() * factor));
    // Only the width scales; the height stays, since the rows themselves were never too short.
    window.setFixedSize(width, window.height());
    return factor;
}
