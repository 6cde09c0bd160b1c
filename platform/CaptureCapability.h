#pragma once

#include "CaptureAlerts.h"

#include <QString>

#include <functional>
#include <string>

// Whether the program file at path carries CAP_NET_RAW among its permitted
// file capabilities (the "security.capability" attribute that setcap writes).
bool FileHasCaptureCapability(const std::string& path);

// The program's own file, as the kernel started it.
std::string ProgramPath();

// The line that tells the user how to let the program capture: empty unless
// the alert is the capture socket that could not be made and the program file
// lacks the capability (a program run by root needs none).
QString CaptureCapabilityHint(CaptureAlert alert);

// Whether the program may capture; the file's attribute and the user's id
// unless a test decides.
void SetCaptureCapabilityProbe(std::function<bool()> probe);
