/*
 * Maps each MeterCommand to its Win32 menu id through one constant table, which both lookups scan
 * from the start. The static_assert ties the table's length to the number of commands, so adding a
 * command without a row fails the build.
 */
#include "WinMenuIds.h"

#include "resource.h"

#include <iterator>

namespace {

constexpr CommandMenuId kIds[] = {
    {MeterCommand::ShowMeter, ID_TRAY_SHOWMETER}, {MeterCommand::Start, ID_TRAY_START},
    {MeterCommand::Pause, ID_TRAY_PAUSE},         {MeterCommand::Stop, ID_TRAY_STOP},
    {MeterCommand::SpeedSlow, ID_SPEED_SLOW},     {MeterCommand::SpeedNormal, ID_SPEED_NORMAL},
    {MeterCommand::SpeedFast, ID_SPEED_FAST},     {MeterCommand::Settings, ID_TRAY_SETTINGS},
    {MeterCommand::About, IDM_ABOUTBOX}, // only in the strip's system menu
    {MeterCommand::Exit, ID_TRAY_EXIT},           {MeterCommand::Usage, ID_TRAY_USAGE},
};
static_assert(std::size(kIds) == kMeterCommandCount, "every command has its row");

} // namespace

std::span<const CommandMenuId> CommandMenuIds()
{
    return kIds;
}

int MenuIdOf(MeterCommand command)
{
    for (const CommandMenuId& row : kIds)
        if (row.command == command)
            return row.id;
    // 0 stands for "no id" for a command that has no row.
    return 0;
}

std::optional<MeterCommand> CommandOfMenuId(int id)
{
    for (const CommandMenuId& row : kIds)
        if (row.id == id)
            return row.command;
    return std::nullopt;
}
