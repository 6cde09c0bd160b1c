#pragma once

#include "CapturePort.h"

// A capture that counts nothing, for windows tested on their own.
class NoCapture : public ICapturePort
{
public:
    bool Open(const CaptureChoice&) override { return true; }
    void Collect(CMeterModel&) override {}
    void SetChoice(const CaptureChoice&) override {}
    void Close() override {}
    std::vector<std::string> InterfaceNames() override { return {}; }
    std::string BoundName() const override { return {}; }
};
