#include "TrayMenu.h"

#include "MeterRecord.h"
#include "TrayMenuModel.h"

#include <QAction>
#include <QMenu>

namespace {

// Replaces an item's text and flags in one step; a checked item stays enabled.
void Modify(QAction* action, const QString& text, bool grayed, bool checked)
{
    if (!action)
        return;
    action->setText(text);
    action->setEnabled(!grayed);
    action->setChecked(checked);
}

} // namespace

CTrayMenu::CTrayMenu(const CMeterRecord& record)
    : m_record(record), m_menu(std::make_unique<QMenu>())
{
    QMenu* current = m_menu.get();
    for (const TrayMenuEntry& entry : TrayMenuTable()) {
        switch (entry.kind) {
        case TrayMenuEntry::Separator:
            current->addSeparator();
            break;
        case TrayMenuEntry::SubmenuBegin:
            current = current->addMenu(QString::fromUtf8(entry.text));
            break;
        case TrayMenuEntry::SubmenuEnd:
            current = m_menu.get();
            break;
        case TrayMenuEntry::Command: {
            QAction* action = current->addAction(QString::fromUtf8(entry.text));
            action->setData(entry.id);
            // Only the speeds carry a check mark. A click must not flip it on
            // its own: the marks come from the record alone.
            action->setCheckable(current != m_menu.get());
            const int id = entry.id;
            connect(action, &QAction::triggered, this, [this, action, id] {
                if (action->isCheckable())
                    action->setChecked(!action->isChecked());
                emit commandChosen(id);
            });
            break;
        }
        }
    }
    // The show/hide item is the bold default.
    m_menu->setDefaultAction(ActionFor(ID_TRAY_SHOWMETER));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CTrayMenu::MarkFromRecord);
    MarkFromRecord();
}

CTrayMenu::~CTrayMenu() = default;

QAction* CTrayMenu::ActionFor(int commandId) const
{
    const QList<QAction*> top = m_menu->actions();
    for (QAction* action : top) {
        if (QMenu* sub = action->menu()) {
            for (QAction* inner : sub->actions())
                if (inner->data().toInt() == commandId)
                    return inner;
        } else if (!action->isSeparator() && action->data().toInt() == commandId) {
            return action;
        }
    }
    return nullptr;
}

void CTrayMenu::MarkFromRecord()
{
    for (const TrayMenuEntry& entry : TrayMenuTable())
        if (entry.kind == TrayMenuEntry::Command)
            Modify(ActionFor(entry.id), QString::fromUtf8(entry.text), false, false);
    for (const TrayMenuMark& mark :
         TrayMenuMarks(m_record.m_bMeterVisible, m_record.m_nSpeed, m_record.m_nRunState))
        Modify(ActionFor(mark.id), QString::fromUtf8(mark.text), mark.grayed, mark.checked);
}
