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
