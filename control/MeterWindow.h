#pragma once

#include "MeterSettings.h"
#include "UsageView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the settings dialog is shown besides the settings.
struct SettingsContext
{
    std::vector<std::string> interfaceNames; // the interfaces present now
    std::string protocolNote;                // what the capture says about the IP versions
    // The settings in force when the dialog is confirmed (the speed may have
    // changed while it ran): the dialog's edits are made to these.
    std::function<MeterSettings()> current;
};

// The window a front end gives the controller: the strip with its tray icon,
// timers and dialogs. The controller decides what happens; the window only
// does it, in its toolkit.
class IMeterWindow
{
public:
    virtual ~IMeterWindow() = default;

    // The strip shown or hidden (not the setting: the controller keeps that).
    virtual void SetShown(bool bShown) = 0;
    // Put where the user last dropped it (clamped onto a screen), else by
    // the tray; at its size for the screen.
    virtual void Place() = 0;
    // The strip drawn again now (fee or run state changed).
    virtual void Redraw() = 0;
    virtual void SetOpacity(int nPercent) = 0;
    virtual void SetTopMost(bool bTopMost) = 0;
    // The update timer ticks with this period, or stops (0).
    virtual void SetUpdateTimer(int periodMs) = 0;
    // The tray icon's tip (UTF-8).
    virtual void SetTip(const std::string& text) = 0;
    // The tray menu's marks follow the model.
    virtual void MarkMenu() {}

    // A warning box that blocks nothing (the window writes its line to
    // stderr or the log as every box does).
    virtual void ShowBox(const std::string& text) = 0;
    // A notification from the tray icon; false when there is none to give it.
    virtual bool Notify(const std::string& title, const std::string& text) = 0;
    // A line on stderr or in the log (no prefix).
    virtual void Log(const std::string& line) = 0;

    // The settings dialog, modal, showing settings: the confirmed settings,
    // or nothing when cancelled (or when one was open already and is brought
    // to the front instead).
    virtual std::optional<MeterSettings> OpenSettings(const MeterSettings& settings,
                                                      const SettingsContext& context) = 0;
    // The About box, with a note on the capture (empty: none).
    virtual void OpenAbout(const std::string& note) = 0;

    // The usage window: brought to the front when open (true), made for
    // view, or given a new view while open.
    virtual bool RaiseUsage() = 0;
    virtual void OpenUsage(const UsageView& view) = 0;
    virtual bool IsUsageOpen() const = 0;
    virtual void SetUsageView(const UsageView& view) = 0;

    // The brake acts (see Brake.h): the window cuts the connection of the
    // interface counted on, without waiting, and says what came of it.
    virtual void ApplyBrake(int32_t nFee) { (void)nFee; }

    // The exit: open dialogs and menus end, the tray icon goes and the window
    // is destroyed, which ends the program.
    virtual void Close() = 0;
};
