/*
 * Adapts a QDialog's widgets to the shared dialog rules. Widgets are looked up by DialogControl in
 * a map filled through Add. Each operation casts the widget to the type it needs, and any lookup
 * or cast that fails stops the program through qFatal. Prompts and acceptance are passed to the
 * dialog itself.
 */
#include "QtDialogView.h"

#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

CQtDialogView::CQtDialogView(QDialog& dialog) : m_dialog(dialog) {}

void CQtDialogView::Add(DialogControl control, QWidget* pWidget)
{
    // Registering the same control twice keeps only the later widget.
    m_controls[control] = pWidget;
}

QWidget* CQtDialogView::Control(DialogControl control) const
{
    const auto found = m_controls.find(control);
    // qFatal ends the program, so callers never receive a null widget.
    if (found == m_controls.end())
        qFatal("dialog control %d was never registered", int(control));
    return found->second;
}

template <class T> T* CQtDialogView::As(DialogControl control) const
{
    // A mismatch between a registered widget's class and the operation asked of it ends the
    // program, naming both.
    T* pControl = qobject_cast<T*>(Control(control));
    if (!pControl)
        qFatal("dialog control %d is not a %s", int(control), T::staticMetaObject.className());
    return pControl;
}

std::u16string CQtDialogView::Text(DialogControl control) const
{
    QWidget* pWidget = Control(control);
    // Labels are read directly; anything else must be a line edit or As stops the program.
    const QString text = qobject_cast<QLabel*>(pWidget) ? static_cast<QLabel*>(pWidget)->text()
                                                        : As<QLineEdit>(control)->text();
    // QString stores UTF-16, so its code units are copied as they are. size() counts those units,
    // not characters.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

void CQtDialogView::SetText(DialogControl control, const std::string& text)
{
    const QString qtext = QString::fromStdString(text);
    if (auto* pLabel = qobject_cast<QLabel*>(Control(control)))
        pLabel->setText(qtext);
    else
        As<QLineEdit>(control)->setText(qtext);
}

void CQtDialogView::SetItems(DialogControl control, const std::vector<std::string>& items)
{
    QComboBox* pBox = As<QComboBox>(control);
    // The old items are removed first, so the list matches items in order. Indices from Selection
    // refer to this order.
    pBox->clear();
    for (const std::string& item : items)
        pBox->addItem(QString::fromStdString(item));
}

int CQtDialogView::ItemCount(DialogControl control) const
{
    return As<QComboBox>(control)->count();
}

int CQtDialogView::Selection(DialogControl control) const
{
    return As<QComboBox>(control)->currentIndex();
}

void CQtDialogView::Select(DialogControl control, int nIndex)
{
    As<QComboBox>(control)->setCurrentIndex(nIndex);
}

bool CQtDialogView::IsChecked(DialogControl control) const
{
    return As<QAbstractButton>(control)->isChecked();
}

void CQtDialogView::SetChecked(DialogControl control, bool bChecked)
{
    QAbstractButton* pButton = As<QAbstractButton>(control);
    QButtonGroup* pGroup = pButton->group();
    // Checking, or clearing a button outside an exclusive group, is done directly.
    if (bChecked || !pGroup || !pGroup->exclusive()) {
        pButton->setChecked(bChecked);
        return;
    }
    // An exclusive group refuses to clear its checked button; lift that briefly.
    pGroup->setExclusive(false);
    pButton->setChecked(false);
    pGroup->setExclusive(true);
}

void CQtDialogView::Enable(DialogControl control, bool bEnable)
{
    Control(control)->setEnabled(bEnable);
}

void CQtDialogView::SetRange(DialogControl control, int nMin, int nMax, int nPage)
{
    QSlider* pSlider = As<QSlider>(control);
    pSlider->setRange(nMin, nMax);
    pSlider->setPageStep(nPage);
}

int CQtDialogView::Position(DialogControl control) const
{
    return As<QSlider>(control)->value();
}

void CQtDialogView::SetPosition(DialogControl control, int nPosition)
{
    As<QSlider>(control)->setValue(nPosition);
}

void CQtDialogView::ShowPrompt(const std::string& text)
{
    // Shown until closed, each time: on "확인" both exchanges prompt.
    ShowAppPrompt(QString::fromStdString(text), &m_dialog);
}

void CQtDialogView::Focus(DialogControl control)
{
    QWidget* pWidget = Control(control);
    pWidget->setFocus();
    // The edit's whole text is selected, so typing replaces it.
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        pEdit->selectAll();
}

void CQtDialogView::Accept()
{
    m_dialog.accept();
}
