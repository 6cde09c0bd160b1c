#pragma once

// What the user can ask of the meter from the popup menu and the strip's
// system menu.
enum class MeterCommand
{
    ShowMeter, // show or hide the strip
    Start,
    Pause,
    Stop,
    SpeedSlow,
    SpeedNormal,
    SpeedFast,
    Settings,
    About,
    Exit,
    Usage, // the usage window
};

// How many commands there are: the last one's value and one. Follows the
// enumeration's last entry.
inline constexpr int kMeterCommandCount = int(MeterCommand::Usage) + 1;
