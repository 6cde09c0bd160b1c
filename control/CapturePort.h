#pragma once

#include "CaptureChoice.h"

#include <string>
#include <vector>

class CMeterModel;

// What a capture says about itself, for the user (empty: nothing to say).
struct CaptureNotes
{
    std::string tip;      // an extra line for the tray tip
    std::string about;    // for the About box: why it counts as it does
    std::string protocol; // for the protocols dialog: the IP version choice
    std::string apps;     // for the usage window: why it shows no applications
};

// The capture as the controller uses it, on any system: opened on the user's
// choice, read on demand into the model, closed at the exit.
class ICapturePort
{
public:
    virtual ~ICapturePort() = default;
    // Opens on choice's interface (automatic when none); false when it could
    // not (the capture has said why already).
    virtual bool Open(const CaptureChoice& choice) = 0;
    // Hands everything counted so far to the model (and the breakdown by
    // application to its recorder).
    virtual void Collect(CMeterModel& model) = 0;
    // Another choice: what was counted under the old one is charged already.
    virtual void SetChoice(const CaptureChoice& choice) = 0;
    virtual void Close() = 0;
    // The interfaces present now, and the one counted on (empty: none).
    virtual std::vector<std::string> InterfaceNames() = 0;
    virtual std::string BoundName() const = 0;
    virtual CaptureNotes Notes() const { return {}; }
};
