#include "TrayMenu.h"

#include "MeterRecord.h"

#include <QAction>
#include <QMenu>

namespace {

// One entry of the menu table: a command, a separator (id 0, no text) or the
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
    int id;
    const char* text;
};

// Top to bottom, as the user sees it. No item is checked or grayed here.
constexpr TableEntry kTrayMenuTable[] = {
    {TableEntry::Command, ID_TRAY_SHOWMETER, "계량기 보기 (&O)"},
    {TableEntry::Separator, 0, nullptr},
    {TableEntry::Command, ID_TRAY_START, "계측 시작하기 (&S)"},
    {TableEntry::Command, ID_TRAY_PAUSE, "계측 일시중지 ( &P)"},
    {TableEntry::Command, ID_TRAY_STOP, "계측 종료하기 (&E)"},
    {TableEntry::Separator, 0, nullptr},
    {TableEntry::SubmenuBegin, 0, "업데이트 속도 (&U)"},
    {TableEntry::Command, ID_SPEED_SLOW, "느림"},
    {TableEntry::Command, ID_SPEED_NORMAL, "보통"},
    {TableEntry::Command, ID_SPEED_FAST, "빠름"},
    {TableEntry::SubmenuEnd, 0, nullptr},
    {TableEntry::Command, ID_TRAY_USAGE, "사용량 보기"},
    {TableEntry::Command, ID_TRAY_SETTINGS, "설정하기"},
    {TableEntry::Separator, 0, nullptr},
    {TableEntry::Command, ID_TRAY_EXIT, "종료하기 (&X)"},
};

// The table's own text of a command.
QString TableText(int commandId)
{
    for (const TableEntry& entry : kTrayMenuTable)
        if (entry.kind == TableEntry::Command && entry.id == commandId)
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

CTrayMenu::CTrayMenu(const CMeterRecord& record)
    : m_record(record), m_menu(std::make_unique<QMenu>())
{
    QMenu* current = m_menu.get();
    for (const TableEntry& entry : kTrayMenuTable) {
        switch (entry.kind) {
        case TableEntry::Separator:
            current->addSeparator();
            break;
        case TableEntry::SubmenuBegin:
            current = current->addMenu(QString::fromUtf8(entry.text));
            break;
        case TableEntry::SubmenuEnd:
            current = m_menu.get();
            break;
        case TableEntry::Command: {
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
    for (const TableEntry& entry : kTrayMenuTable)
        if (entry.kind == TableEntry::Command)
            Modify(ActionFor(entry.id), QString::fromUtf8(entry.text), false, false);

    const CMeterRecord& r = m_record;
    if (r.m_bMeterVisible)
        Modify(ActionFor(ID_TRAY_SHOWMETER), QStringLiteral("계량기 감추기 (&H)"), false, false);

    switch (r.m_nSpeed) {
    case SPEED_SLOW:
        Modify(ActionFor(ID_SPEED_SLOW), QStringLiteral("느림"), false, true);
        break;
    case SPEED_NORMAL:
        Modify(ActionFor(ID_SPEED_NORMAL), QStringLiteral("중간"), false, true);
        break;
    case SPEED_FAST:
        Modify(ActionFor(ID_SPEED_FAST), QStringLiteral("빠름"), false, true);
        break;
    default:
        break;
    }

    const QString pauseText = QStringLiteral("계측 일시중지 (&P)");
    switch (r.m_nRunState) {
    case RUN_RUNNING:
        Modify(ActionFor(ID_TRAY_START), TableText(ID_TRAY_START), true, false);
        break;
    case RUN_PAUSED:
        Modify(ActionFor(ID_TRAY_PAUSE), pauseText, true, false);
        break;
    case RUN_STOPPED:
        Modify(ActionFor(ID_TRAY_STOP), TableText(ID_TRAY_STOP), true, false);
        Modify(ActionFor(ID_TRAY_PAUSE), pauseText, true, false);
        break;
    default:
        break;
    }
}
