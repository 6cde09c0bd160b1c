#include "TrayMenu.h"

#include "MeterModel.h"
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

CTrayMenu::CTrayMenu(const CMeterModel& model) : m_model(model), m_menu(std::make_unique<QMenu>())
{
    QMenu* current = m_menu.get();
    for (const TrayMenuEntry& entry : TrayMenuTable(true)) {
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
            action->setData(int(entry.command));
            // Only the speeds carry a check mark. A click must not flip it on
            // its own: the marks come from the record alone.
            action->setCheckable(current != m_menu.get());
            const MeterCommand command = entry.command;
            connect(action, &QAction::triggered, this, [this, action, command] {
                if (action->isCheckable())
                    action->setChecked(!action->isChecked());
                emit commandChosen(command);
            });
            break;
        }
        }
    }
    // The show/hide item is the bold default.
    m_menu->setDefaultAction(ActionFor(MeterCommand::ShowMeter));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CTrayMenu::MarkFromModel);
    MarkFromModel();
}

CTrayMenu::~CTrayMenu() = default;

QAction* CTrayMenu::ActionFor(MeterCommand command) const
{
    const QList<QAction*> top = m_menu->actions();
    for (QAction* action : top) {
        if (QMenu* sub = action->menu()) {
            for (QAction* inner : sub->actions())
                if (inner->data().toInt() == int(command))
                    return inner;
        } else if (!action->isSeparator() && action->data().toInt() == int(command)) {
            return action;
        }
    }
    return nullptr;
}

void CTrayMenu::MarkFromModel()
{
    for (const TrayMenuEntry& entry : TrayMenuTable(true))
        if (entry.kind == TrayMenuEntry::Command)
            Modify(ActionFor(entry.command), QString::fromUtf8(entry.text), false, false);
    const MeterSettings& settings = m_model.Settings();
    for (const TrayMenuMark& mark :
         TrayMenuMarks(settings.bMeterVisible, settings.nSpeed, m_model.RunState()))
        Modify(ActionFor(mark.command), QString::fromUtf8(mark.text), mark.grayed, mark.checked);
}
