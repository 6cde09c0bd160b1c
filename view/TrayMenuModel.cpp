/*
 * Holds the tray menu as one fixed table of commands, separators and a speed submenu. Callers get
 * the entries to build from, look up item texts, and get marks that override the text, grayed
 * state or check of single items for the current visibility, speed and run state.
 */
#include "TrayMenuModel.h"

#include "MeterTypes.h"

namespace {

// The entries appear in menu order, and SubmenuBegin and SubmenuEnd bracket the speed items.
constexpr TrayMenuEntry kTable[] = {
    {TrayMenuEntry::Command, MeterCommand::ShowMeter, "계량기 보기 (&O)"},
    {TrayMenuEntry::Separator, {}, nullptr},
    {TrayMenuEntry::Command, MeterCommand::Start, "계측 시작하기 (&S)"},
    {TrayMenuEntry::Command, MeterCommand::Pause, "계측 일시중지 ( &P)"},
    {TrayMenuEntry::Command, MeterCommand::Stop, "계측 종료하기 (&E)"},
    {TrayMenuEntry::Separator, {}, nullptr},
    {TrayMenuEntry::SubmenuBegin, {}, "업데이트 속도 (&U)"},
    {TrayMenuEntry::Command, MeterCommand::SpeedSlow, "느림"},
    {TrayMenuEntry::Command, MeterCommand::SpeedNormal, "보통"},
    {TrayMenuEntry::Command, MeterCommand::SpeedFast, "빠름"},
    {TrayMenuEntry::SubmenuEnd, {}, nullptr},
    {TrayMenuEntry::Command, MeterCommand::Usage, "사용량 보기"},
    {TrayMenuEntry::Command, MeterCommand::Settings, "설정하기"},
    {TrayMenuEntry::Separator, {}, nullptr},
    {TrayMenuEntry::Command, MeterCommand::Exit, "종료하기 (&X)"},
};

// The pause item's text once grayed: without the blank the table's text has.
constexpr const char* kPauseGrayed = "계측 일시중지 (&P)";

} // namespace

std::vector<TrayMenuEntry> TrayMenuTable(bool bUsageWindow)
{
    std::vector<TrayMenuEntry> table;
    // The usage item is dropped unless a usage window exists; every other entry is kept in table
    // order.
    for (const TrayMenuEntry& entry : kTable)
        if (bUsageWindow || entry.kind != TrayMenuEntry::Command ||
            entry.command != MeterCommand::Usage)
            table.push_back(entry);
    return table;
}

const char* TrayMenuText(MeterCommand command)
{
    // The first command entry with that command wins; a command absent from the table gives
    // nullptr.
    for (const TrayMenuEntry& entry : kTable)
        if (entry.kind == TrayMenuEntry::Command && entry.command == command)
            return entry.text;
    return nullptr;
}

std::vector<TrayMenuMark> TrayMenuMarks(int bMeterVisible, int nSpeed, int nRunState)
{
    std::vector<TrayMenuMark> marks;
    // A visible meter turns the show item into a hide item.
    if (bMeterVisible)
        marks.push_back({MeterCommand::ShowMeter, "계량기 감추기 (&H)", false, false});

    // Speed marks set the last flag on the item of the current speed, and each carries its own
    // text; an unknown speed marks nothing.
    switch (nSpeed) {
    case SPEED_SLOW:
        marks.push_back({MeterCommand::SpeedSlow, "느림", false, true});
        break;
    case SPEED_NORMAL:
        marks.push_back({MeterCommand::SpeedNormal, "중간", false, true});
        break;
    case SPEED_FAST:
        marks.push_back({MeterCommand::SpeedFast, "빠름", false, true});
        break;
    default:
        break;
    }

    // Run-state marks set the first flag: a running meter affects Start, a paused one Pause, and a
    // stopped one both Stop and Pause.
    switch (nRunState) {
    case RUN_RUNNING:
        marks.push_back({MeterCommand::Start, TrayMenuText(MeterCommand::Start), true, false});
        break;
    case RUN_PAUSED:
        marks.push_back({MeterCommand::Pause, kPauseGrayed, true, false});
        break;
    case RUN_STOPPED:
        marks.push_back({MeterCommand::Stop, TrayMenuText(MeterCommand::Stop), true, false});
        marks.push_back({MeterCommand::Pause, kPauseGrayed, true, false});
        break;
    default:
        break;
    }
    return marks;
}
