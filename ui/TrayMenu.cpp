/*
 * Builds the popup menu from kTrayMenuTable and keeps its texts, check marks and gray states in
 * step with the meter model. The constructor walks the table once, placing the entries between
 * SubmenuBegin and SubmenuEnd in the speed submenu and storing each command's number in its
 * action's data. ActionFor finds actions again by that number. MarkFromModel runs before every
 * showing: it first puts every command back to its table text, enabled and unchecked, then applies
 * the model's visibility, speed and run state. A chosen item is only reported through
 * commandChosen; it changes no mark itself.
 */
#include "TrayMenu.h"

#include "MeterModel.h"

#include <QAction>
#include <QMenu>

namespace {

// One entry of the menu table: a command, a separator (no text) or the
// start/end of the speed submenu.
struct TableEntry
{
    enum Kind
    {
        Command,
        Separator,
        SubmenuBegin,
        SubmenuEnd,
    };
    Kind kind;
    MeterCommand command;
    const char* text;
};

// Top to bottom, as the user sees it. No item is checked or grayed here.
constexpr TableEntry kTrayMenuTable[] = {
    {TableEntry::Command, MeterCommand::ShowMeter, "계량기 보기 (&O)"},
    {TableEntry::Separator, {}, nullptr},
    {TableEntry::Command, MeterCommand::Start, "계측 시작하기 (&S)"},
    {TableEntry::Command, MeterCommand::Pause, "계측 일시중지 ( &P)"},
    {TableEntry::Command, MeterCommand::Stop, "계측 종료하기 (&E)"},
    {TableEntry::Separator, {}, nullptr},
    {TableEntry::SubmenuBegin, {}, "업데이트 속도 (&U)"},
    {TableEntry::Command, MeterCommand::SpeedSlow, "느림"},
    {TableEntry::Command, MeterCommand::SpeedNormal, "보통"},
    {TableEntry::Command, MeterCommand::SpeedFast, "빠름"},
    {TableEntry::SubmenuEnd, {}, nullptr},
    {TableEntry::Command, MeterCommand::Usage, "사용량 보기"},
    {TableEntry::Command, MeterCommand::Settings, "설정하기"},
    {TableEntry::Separator, {}, nullptr},
    {TableEntry::Command, MeterCommand::Exit, "종료하기 (&X)"},
};

// The table's own text of a command.
QString TableText(MeterCommand command)
{
    // A linear search of the table; a command with no entry there gets an empty string.
    for (const TableEntry& entry : kTrayMenuTable)
        if (entry.kind == TableEntry::Command && entry.command == command)
            return QString::fromUtf8(entry.text);
    return {};
}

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
    for (const TableEntry& entry : kTrayMenuTable) {
        switch (entry.kind) {
        case TableEntry::Separator:
            current->addSeparator();
            break;
        case TableEntry::SubmenuBegin:
            // Items that follow go into the new submenu, which its parent menu owns, until
            // SubmenuEnd points current back at the top menu.
            current = current->addMenu(QString::fromUtf8(entry.text));
            break;
        case TableEntry::SubmenuEnd:
            current = m_menu.get();
            break;
        case TableEntry::Command: {
            QAction* action = current->addAction(QString::fromUtf8(entry.text));
            // ActionFor later matches an action by this number, so each command needs its own
            // value.
            action->setData(int(entry.command));
            // Only the speeds carry a check mark. A click must not flip it on
            // its own: the marks come from the record alone.
            action->setCheckable(current != m_menu.get());
            const MeterCommand command = entry.command;
            connect(action, &QAction::triggered, this, [this, action, command] {
                // Qt has already toggled a checkable action by the time triggered is emitted, so
                // this flips it back. The mark stays as MarkFromModel last set it until the model
                // changes.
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
    // Called once here as well, so the marks are right before the first aboutToShow, for example
    // when a host reads the menu without opening it.
    MarkFromModel();
}

CTrayMenu::~CTrayMenu() = default;

QAction* CTrayMenu::ActionFor(MeterCommand command) const
{
    const QList<QAction*> top = m_menu->actions();
    for (QAction* action : top) {
        // A submenu's own action carries no data, so only the actions inside the submenu are
        // compared.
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
    for (const TableEntry& entry : kTrayMenuTable)
        if (entry.kind == TableEntry::Command)
            Modify(ActionFor(entry.command), QString::fromUtf8(entry.text), false, false);

    const MeterSettings& settings = m_model.Settings();
    // While the strip is shown, the same item offers to hide it.
    if (settings.bMeterVisible)
        Modify(ActionFor(MeterCommand::ShowMeter), QStringLiteral("계량기 감추기 (&H)"), false,
               false);

    switch (settings.nSpeed) {
    case SPEED_SLOW:
        Modify(ActionFor(MeterCommand::SpeedSlow), QStringLiteral("느림"), false, true);
        break;
    case SPEED_NORMAL:
        Modify(ActionFor(MeterCommand::SpeedNormal), QStringLiteral("중간"), false, true);
        break;
    case SPEED_FAST:
        Modify(ActionFor(MeterCommand::SpeedFast), QStringLiteral("빠름"), false, true);
        break;
    default:
        break;
    }

    const QString pauseText = QStringLiteral("계측 일시중지 (&P)");
    // Run-state example: RUN_RUNNING grays only Start, RUN_PAUSED grays Pause, and RUN_STOPPED
    // grays Stop and Pause, leaving Start enabled. Any other state leaves all three enabled.
    switch (m_model.RunState()) {
    case RUN_RUNNING:
        Modify(ActionFor(MeterCommand::Start), TableText(MeterCommand::Start), true, false);
        break;
    case RUN_PAUSED:
        Modify(ActionFor(MeterCommand::Pause), pauseText, true, false);
        break;
    case RUN_STOPPED:
        Modify(ActionFor(MeterCommand::Stop), TableText(MeterCommand::Stop), true, false);
        Modify(ActionFor(MeterCommand::Pause), pauseText, true, false);
        break;
    default:
        break;
    }
}
